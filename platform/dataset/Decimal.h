// Exact decimal values held in variants and fields: Currency (a 64-bit integer scaled by 10 000,
// four decimals) and Bcd (a normalised decimal text of up to 64 digits with its scale).
#pragma once

#include <QString>
#include <QtGlobal>

#include <compare>

namespace vk {

struct Currency {
    qint64 scaled = 0; // the value times 10 000

    static constexpr qint64 kScale = 10000;
    static Currency fromScaled(qint64 scaled) { return Currency{scaled}; }
    // Rounds half away from zero to four decimals; throws VariantError when out of range.
    static Currency fromDouble(double value);
    // Parses "-123.4567" (at most four decimals are kept, the rest rounded); throws VariantError.
    static Currency fromString(const QString &text);

    double toDouble() const { return static_cast<double>(scaled) / kScale; }
    // Shortest exact text: "12.5", "-0.0001", "3".
    QString toString() const;

    friend auto operator<=>(const Currency &, const Currency &) = default;
};

class Bcd {
public:
    Bcd()
        : text_(QStringLiteral("0"))
    {}
    // Parses a decimal text ("-12.500", "+3", ".5"); throws VariantError on anything else.
    static Bcd fromString(const QString &text);
    // value / 10^scale, for example fromScaled(12345, 2) is 123.45; scale is 0..32.
    static Bcd fromScaled(qint64 value, int scale);
    // The normalised text of fromScaled(value, scale) written into out (at least
    // ScaledTextMax chars) without building a string; returns its length.
    static constexpr int ScaledTextMax = 40;
    static qsizetype scaledText(qint64 value, int scale, char *out);
    static Bcd fromDouble(double value);

    // Normalised text: no leading zeros, no trailing zeros after the point, "0" for zero.
    const QString &toString() const { return text_; }
    double toDouble() const;
    // Digits after the point in the normalised text.
    int scale() const;
    // Rounds (half away from zero) to the given number of decimals.
    Bcd rounded(int decimals) const;

    friend bool operator==(const Bcd &a, const Bcd &b) { return a.text_ == b.text_; }
    friend std::strong_ordering operator<=>(const Bcd &a, const Bcd &b);

private:
    static Bcd convertDouble(double value);
    QString text_;
};

} // namespace vk
