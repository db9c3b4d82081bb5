// A number as decimal digits, the form the patterns round and lay out. Doubles are taken at 15
// significant digits (what the user typed and sees, so 1.005 stays 1.005, not 1.00499…);
// exact decimal texts (currency, BCD, 64-bit integers) are taken as they are.
#pragma once

#include <QString>

namespace vk {

struct DecimalDigits {
    bool negative = false;
    QString digits;   // significant digits, no leading or trailing zeros; "" for zero
    int exponent = 0; // value = 0.digits × 10^exponent

    // False for NaN and infinities.
    static bool fromDouble(double value, DecimalDigits &out);
    // As fromDouble, but when 15 significant digits end before the given place after the point
    // (large amounts in fen), the shortest digits that read back as the same double.
    static bool fromDouble(double value, int decimals, DecimalDigits &out);
    // "-123.450", "+7", ".5", "1e-3"; false when the text is not a plain decimal number.
    static bool fromText(const QString &text, DecimalDigits &out);

    bool isZero() const { return digits.isEmpty(); }
    // Rounds half away from zero to the given digits after the point.
    void roundTo(int decimals);
    // The digits before the point ("" for a value below one) and the given count after it.
    QString integerDigits() const;
    QString fractionDigits(int count) const;
};

} // namespace vk
