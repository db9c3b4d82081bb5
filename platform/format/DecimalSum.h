// A running total of numbers kept in decimal, as the numbers are shown: 0.1 + 0.2 is 0.3, and two
// hundred lines of 99 999 999 999.99 come to 19 999 999 999 998.00, where a total in doubles
// drifts by a fen once it passes 10^13.
#pragma once

#include "format/DecimalDigits.h"

#include <QString>

namespace vk {

class DecimalSum {
public:
    // A double counts with its shown digits (DecimalDigits::fromDouble); NaN and infinities do not
    // count. A total that takes a number billionths do not hold shows as a double total would.
    void add(double value);
    // Exact decimal digits (currency, BCD, 64-bit integers).
    void add(const DecimalDigits &value);
    DecimalSum &operator+=(const DecimalSum &other);

    double toDouble() const;
    // The total in the pattern; a pattern that holds "大写" gives its upper-case money words.
    QString format(const QString &pattern) const;

private:
    // Billionths: far below any shown decimal, and room for totals up to 10^29.
    static constexpr int kDecimals = 9;
    static constexpr int kMaxIntegerDigits = 20;
    QString text() const;
    static bool fits(const DecimalDigits &value);
    void addUnits(const DecimalDigits &value);

    __int128 units_ = 0;
    double beyond_ = 0; // numbers billionths do not hold, which money never is
};

} // namespace vk
