// Upper-case money words (see ChineseUpperAmount.h).
#include "format/ChineseUpperAmount.h"

#include "format/DecimalDigits.h"

#include <array>
#include <utility>

namespace vk {

namespace {
// Digits 0-9, then the units from the highest to the lowest: the last fen digit takes "分",
// the sixteenth from the right "-".
constexpr QStringView kTable = u"零壹贰叁肆伍陆柒捌玖-万仟佰拾亿仟佰拾万仟佰拾元角分";
constexpr qsizetype kDigitCount = 10;
constexpr qsizetype kUnitCount = kTable.size() - kDigitCount; // 16: the most fen digits

// Applied in order, each over the whole text once: zeros before a unit drop the unit, runs of
// zeros collapse, zeros vanish before 亿/万/元, and a zero fen ends the amount with 整.
constexpr std::array<std::pair<QStringView, QStringView>, 12> kCleanUp{{
    {u"零仟", u"零"},
    {u"零佰", u"零"},
    {u"零拾", u"零"},
    {u"零零零", u"零"},
    {u"零零", u"零"},
    {u"零亿", u"亿"},
    {u"零万", u"万"},
    {u"零元", u"元"},
    {u"亿万", u"亿"},
    {u"零角", u"零"},
    {u"零分", u"整"},
    {u"零整", u"整"},
}};
} // namespace

bool isChineseUpperPattern(const QString &pattern)
{
    return pattern.contains(kChineseUpperPattern);
}

QString amountToChineseUpper(const DecimalDigits &amount)
{
    DecimalDigits fen = amount;
    fen.negative = false;
    fen.roundTo(2);
    if (fen.exponent + 2 > kUnitCount)
        return QString();
    QString digits = fen.integerDigits() + fen.fractionDigits(2);
    while (digits.size() > 1 && digits.front() == u'0')
        digits.remove(0, 1);
    const qsizetype n = digits.size();
    if (n > kUnitCount)
        return QString();
    QString words;
    words.reserve(2 * n);
    for (qsizetype p = 0; p < n; ++p) {
        words += kTable[digits[p].unicode() - u'0'];
        words += kTable[kTable.size() - n + p];
    }
    for (const auto &[find, replace] : kCleanUp)
        words.replace(find.toString(), replace.toString());
    return words;
}

QString amountToChineseUpper(double amount)
{
    DecimalDigits d;
    if (!DecimalDigits::fromDouble(amount, 2, d))
        return QString();
    return amountToChineseUpper(d);
}

QString formatChineseUpper(const DecimalDigits &value)
{
    QString words = amountToChineseUpper(value);
    if (words.isEmpty()) {
        DecimalDigits plain = value;
        plain.roundTo(2);
        const QString integer = plain.integerDigits();
        return (plain.negative ? QStringLiteral("-") : QString()) +
               (integer.isEmpty() ? QStringLiteral("0") : integer) + u'.' + plain.fractionDigits(2);
    }
    DecimalDigits rounded = value;
    rounded.roundTo(2);
    return rounded.negative ? QChar(u'负') + words : words;
}

QString formatChineseUpper(double value)
{
    DecimalDigits d;
    return DecimalDigits::fromDouble(value, 2, d) ? formatChineseUpper(d) : QString();
}

} // namespace vk
