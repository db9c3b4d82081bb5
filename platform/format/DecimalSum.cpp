// Decimal running totals (see DecimalSum.h).
#include "format/DecimalSum.h"

#include "format/FormatCache.h"

#include <cmath>

namespace vk {

// Only what billionths hold exactly is added in decimal; the rest (tiny or huge measures, never
// money) goes to a double as before.
bool DecimalSum::fits(const DecimalDigits &value)
{
    return value.exponent <= kMaxIntegerDigits && value.digits.size() - value.exponent <= kDecimals;
}

void DecimalSum::add(double value)
{
    DecimalDigits d;
    if (!DecimalDigits::fromDouble(value, kDecimals, d))
        return;
    if (fits(d))
        addUnits(d);
    else
        beyond_ += value;
}

void DecimalSum::add(const DecimalDigits &value)
{
    if (fits(value))
        addUnits(value);
    else
        beyond_ += (value.negative ? -1 : 1) * (QStringLiteral("0.") + value.digits).toDouble() *
                   std::pow(10.0, value.exponent);
}

void DecimalSum::addUnits(const DecimalDigits &value)
{
    __int128 n = 0;
    for (const QChar c : value.integerDigits() + value.fractionDigits(kDecimals))
        n = n * 10 + (c.unicode() - u'0');
    units_ += value.negative ? -n : n;
}

DecimalSum &DecimalSum::operator+=(const DecimalSum &other)
{
    units_ += other.units_;
    beyond_ += other.beyond_;
    return *this;
}

QString DecimalSum::text() const
{
    __int128 magnitude = units_ < 0 ? -units_ : units_;
    QString digits;
    do {
        digits.prepend(QChar(u'0' + static_cast<int>(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude > 0);
    digits = digits.rightJustified(kDecimals + 1, u'0');
    return (units_ < 0 ? QStringLiteral("-") : QString()) + digits.chopped(kDecimals) + u'.' + digits.right(kDecimals);
}

double DecimalSum::toDouble() const
{
    return text().toDouble() + beyond_;
}

QString DecimalSum::format(const QString &pattern) const
{
    const NumberFormat &f = cachedNumberFormat(pattern);
    // Without a pattern a number shows its general form, which only a double has.
    if (beyond_ != 0 || pattern.isEmpty())
        return f.format(toDouble());
    return f.formatDecimal(text());
}

} // namespace vk
