// Decimal running totals (see DecimalSum.h).
#include "format/DecimalSum.h"

#include "format/FormatCache.h"

#include <cmath>

namespace vk {

void DecimalSum::add(double value)
{
    DecimalDigits d;
    if (!DecimalDigits::fromDouble(value, kDecimals, d))
        return;
    if (d.exponent > kMaxIntegerDigits) {
        beyond_ += value;
        return;
    }
    add(d);
}

void DecimalSum::add(const DecimalDigits &value)
{
    if (value.exponent > kMaxIntegerDigits) {
        beyond_ += (value.negative ? -1 : 1) * (QStringLiteral("0.") + value.digits).toDouble() *
                   std::pow(10.0, value.exponent);
        return;
    }
    DecimalDigits rounded = value;
    rounded.roundTo(kDecimals);
    __int128 n = 0;
    for (const QChar c : rounded.integerDigits() + rounded.fractionDigits(kDecimals))
        n = n * 10 + (c.unicode() - u'0');
    units_ += rounded.negative ? -n : n;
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
