// Decimal digits of numbers (see DecimalDigits.h).
#include "format/DecimalDigits.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace vk {

namespace {
void normalise(DecimalDigits &d)
{
    qsizetype lead = 0;
    while (lead < d.digits.size() && d.digits[lead] == u'0')
        ++lead;
    d.digits.remove(0, lead);
    d.exponent -= static_cast<int>(lead);
    while (!d.digits.isEmpty() && d.digits.back() == u'0')
        d.digits.chop(1);
    if (d.digits.isEmpty()) {
        d.exponent = 0;
        d.negative = false; // no negative zero
    }
}
} // namespace

namespace {
// "d.ddde±x" as written by std::to_chars in scientific form.
void takeScientific(const char *buf, const char *end, bool negative, DecimalDigits &out)
{
    const char *e = std::find(buf, end, 'e');
    out.negative = negative;
    out.digits.reserve(e - buf);
    out.digits += QLatin1Char(buf[0]);
    if (e - buf > 2)
        out.digits += QLatin1StringView(buf + 2, e - (buf + 2));
    int exp = 0;
    std::from_chars(e + 1 + (e[1] == '+' ? 1 : 0), end, exp);
    out.exponent = exp + 1;
    normalise(out);
}
} // namespace

bool DecimalDigits::fromDouble(double value, DecimalDigits &out)
{
    if (!std::isfinite(value))
        return false;
    out = DecimalDigits();
    if (value == 0)
        return true;
    // "d.dddddddddddddde±x": 15 significant digits.
    char buf[40];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 14);
    takeScientific(buf, res.ptr, value < 0, out);
    return true;
}

bool DecimalDigits::fromDouble(double value, int decimals, DecimalDigits &out)
{
    if (!fromDouble(value, out))
        return false;
    if (out.isZero() || out.exponent + decimals <= 15)
        return true;
    char buf[40];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
    out = DecimalDigits();
    takeScientific(buf, res.ptr, value < 0, out);
    return true;
}

bool DecimalDigits::fromText(const QString &text, DecimalDigits &out)
{
    out = DecimalDigits();
    const QString t = text.trimmed();
    qsizetype i = 0;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+'))
        out.negative = t[i++] == u'-';
    bool anyDigit = false, point = false;
    int afterPoint = 0;
    for (; i < t.size(); ++i) {
        QChar c = t[i];
        if (c >= u'0' && c <= u'9') {
            out.digits += c;
            anyDigit = true;
            if (point)
                ++afterPoint;
        } else if (c == u'.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!anyDigit)
        return false;
    int exp = 0;
    if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
        bool ok = false;
        exp = t.mid(i + 1).toInt(&ok);
        if (!ok || std::abs(exp) > 100000)
            return false;
        i = t.size();
    }
    if (i != t.size())
        return false;
    out.exponent = static_cast<int>(out.digits.size()) - afterPoint + exp;
    normalise(out);
    return true;
}

void DecimalDigits::roundTo(int decimals)
{
    const qsizetype keep = static_cast<qsizetype>(exponent) + decimals; // digits that stay
    if (keep >= digits.size())
        return;
    if (keep < 0) {
        digits.clear();
        normalise(*this);
        return;
    }
    const bool up = digits[keep] >= u'5';
    digits.truncate(keep);
    if (up) {
        qsizetype i = keep - 1;
        for (; i >= 0 && digits[i] == u'9'; --i)
            digits[i] = u'0';
        if (i >= 0) {
            digits[i] = QChar(digits[i].unicode() + 1);
        } else {
            digits.prepend(u'1');
            ++exponent;
        }
    }
    normalise(*this);
}

QString DecimalDigits::integerDigits() const
{
    if (exponent <= 0)
        return QString();
    QString out = digits.left(exponent);
    if (out.size() < exponent)
        out += QString(exponent - out.size(), u'0');
    return out;
}

QString DecimalDigits::fractionDigits(int count) const
{
    QString out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        const qsizetype pos = static_cast<qsizetype>(exponent) + i;
        out += pos >= 0 && pos < digits.size() ? digits[pos] : QChar(u'0');
    }
    return out;
}

} // namespace vk
