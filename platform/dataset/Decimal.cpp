// Currency and Bcd (see Decimal.h): exact decimal arithmetic on texts and scaled integers.
#include "dataset/Decimal.h"

#include "dataset/Variant.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace vk {

namespace {
constexpr int kMaxBcdDigits = 64;
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// floor(log10(a)) for a > 0. Inside a decade of the table it is found by comparisons (a log10
// per value was seen in imports of thousands of prices); next to the decade's upper end, where
// the logarithm may round up to it, and outside the table the logarithm decides as before.
int decimalMagnitude(double a)
{
    if (a >= 1 && a < kPow10[22]) {
        int m = 0;
        while (kPow10[m + 1] <= a)
            ++m;
        if (a * (1 + 1e-15) < kPow10[m + 1])
            return m;
    }
    return static_cast<int>(std::floor(std::log10(a)));
}

[[noreturn]] void badText(const QString &text, const char *to)
{
    throw VariantError(QStringLiteral("'%1' is not a valid %2 value").arg(text.left(80), QLatin1String(to)));
}

// Splits a decimal text into sign, integer digits and fraction digits; false when not a number.
bool parseDecimal(const QString &text, bool &negative, QString &intPart, QString &fracPart)
{
    QString t = text.trimmed();
    negative = false;
    qsizetype i = 0;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) {
        negative = t[i] == u'-';
        ++i;
    }
    intPart.clear();
    fracPart.clear();
    bool point = false, digits = false;
    for (; i < t.size(); ++i) {
        QChar c = t[i];
        if (c == u'.' && !point) {
            point = true;
        } else if (c >= u'0' && c <= u'9') {
            digits = true;
            (point ? fracPart : intPart).append(c);
        } else {
            return false;
        }
    }
    if (!digits)
        return false;
    while (intPart.size() > 1 && intPart[0] == u'0')
        intPart.remove(0, 1);
    if (intPart.isEmpty())
        intPart = QStringLiteral("0");
    while (!fracPart.isEmpty() && fracPart.back() == u'0')
        fracPart.chop(1);
    if (intPart == u"0" && fracPart.isEmpty())
        negative = false;
    return true;
}

QString join(bool negative, const QString &intPart, const QString &fracPart)
{
    QString s = negative ? QStringLiteral("-") : QString();
    s += intPart;
    if (!fracPart.isEmpty())
        s += u'.' + fracPart;
    return s;
}

// Adds one unit in the last place to a string of digits ("199" -> "200", "99" -> "100").
QString incrementDigits(QString digits)
{
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        if (digits[i] == u'9') {
            digits[i] = u'0';
        } else {
            digits[i] = QChar(digits[i].unicode() + 1);
            return digits;
        }
    }
    return u'1' + digits;
}
} // namespace

Currency Currency::fromDouble(double value)
{
    double scaled = std::round(value * kScale);
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.2e18)
        throw VariantError(QStringLiteral("Currency value out of range: %1").arg(value));
    return Currency{static_cast<qint64>(scaled)};
}

Currency Currency::fromString(const QString &text)
{
    Bcd b = Bcd::fromString(text).rounded(4);
    bool negative = b.toString().startsWith(u'-');
    QString t = b.toString().mid(negative ? 1 : 0);
    qsizetype dot = t.indexOf(u'.');
    QString intPart = dot < 0 ? t : t.left(dot);
    QString frac = dot < 0 ? QString() : t.mid(dot + 1);
    frac = frac.leftJustified(4, u'0');
    bool ok = false;
    quint64 mag = (intPart + frac).toULongLong(&ok);
    const quint64 limit = negative ? quint64(1) << 63 : (quint64(1) << 63) - 1;
    if (!ok || mag > limit)
        badText(text, "currency");
    return Currency{negative ? static_cast<qint64>(0 - mag) : static_cast<qint64>(mag)};
}

QString Currency::toString() const
{
    // Work on the magnitude as unsigned so that the lowest value does not overflow.
    quint64 mag = scaled < 0 ? 0 - static_cast<quint64>(scaled) : static_cast<quint64>(scaled);
    QString frac = QString::number(mag % kScale).rightJustified(4, u'0');
    while (!frac.isEmpty() && frac.back() == u'0')
        frac.chop(1);
    return join(scaled < 0, QString::number(mag / kScale), frac);
}

namespace {
// Whether text is already as fromString would write it ("-12.5", "0", "3"): what a store or a
// packet gives back is, and it is taken as it is, without being taken apart and joined again.
bool isNormalised(const QString &text)
{
    const QChar *p = text.constData(), *end = p + text.size();
    const bool negative = p < end && *p == u'-';
    p += negative;
    const QChar *digits = p;
    while (p < end && p->unicode() >= u'0' && p->unicode() <= u'9')
        ++p;
    const qsizetype whole = p - digits;
    if (whole == 0 || (whole > 1 && *digits == u'0'))
        return false;
    qsizetype fraction = 0;
    if (p < end) {
        if (*p != u'.')
            return false;
        const QChar *start = ++p;
        while (p < end && p->unicode() >= u'0' && p->unicode() <= u'9')
            ++p;
        fraction = p - start;
        if (p != end || fraction == 0 || *(p - 1) == u'0')
            return false;
    }
    if (negative && whole == 1 && *digits == u'0' && fraction == 0)
        return false; // "-0" is written "0"
    return whole + fraction <= kMaxBcdDigits;
}
} // namespace

Bcd Bcd::fromString(const QString &text)
{
    if (isNormalised(text)) {
        Bcd b;
        b.text_ = text;
        return b;
    }
    bool negative;
    QString i, f;
    if (!parseDecimal(text, negative, i, f) || i.size() + f.size() > kMaxBcdDigits)
        badText(text, "BCD");
    Bcd b;
    b.text_ = join(negative, i, f);
    return b;
}

Bcd Bcd::fromScaled(qint64 value, int scale)
{
    if (scale < 0 || scale > 32)
        throw VariantError(QStringLiteral("BCD scale out of range: %1").arg(scale));
    char text[ScaledTextMax];
    Bcd b;
    b.text_ = QString::fromLatin1(text, scaledText(value, scale, text));
    return b;
}

qsizetype Bcd::scaledText(qint64 value, int scale, char *out)
{
    Q_ASSERT(scale >= 0 && scale <= 32);
    // 19 digits of the magnitude or scale + 1 with the padding, a sign and a point.
    static_assert(ScaledTextMax >= 33 + 2);
    quint64 mag = value < 0 ? 0 - static_cast<quint64>(value) : static_cast<quint64>(value);
    char digits[ScaledTextMax];
    int n = 0;
    do {
        digits[n++] = char('0' + mag % 10);
        mag /= 10;
    } while (mag);
    while (n < scale + 1)
        digits[n++] = '0'; // digits[] holds the number backwards, padded to one whole digit
    int firstFrac = 0;     // trailing zeros of the fraction are dropped
    while (firstFrac < scale && digits[firstFrac] == '0')
        ++firstFrac;
    qsizetype len = 0;
    if (value < 0)
        out[len++] = '-';
    for (int i = n - 1; i >= scale; --i)
        out[len++] = digits[i];
    if (firstFrac < scale) {
        out[len++] = '.';
        for (int i = scale - 1; i >= firstFrac; --i)
            out[len++] = digits[i];
    }
    return len;
}

Bcd Bcd::fromDouble(double value)
{
    // A formula run writes the same few numbers into the decimal fields of a line again and again
    // (an amount once per handler of a fill), and a fill's lines bring a few dozen quantities,
    // prices and amounts: a text made is given again, shared, from a slot chosen by the bits.
    struct Made {
        quint64 bits = 0;
        Bcd bcd;
        bool set = false;
    };
    constexpr int kSlotBits = 6;
    thread_local std::array<Made, size_t(1) << kSlotBits> made;
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    Made &slot = made[size_t((bits * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits))];
    if (slot.set && slot.bits == bits)
        return slot.bcd;
    Bcd b = convertDouble(value);
    slot = Made{bits, b, true};
    return b;
}

Bcd Bcd::convertDouble(double value)
{
    if (!std::isfinite(value))
        throw VariantError(QStringLiteral("BCD value out of range: %1").arg(value));
    // 15 significant digits: what a double holds exactly in decimal.
    const int magnitude = value == 0 ? 0 : decimalMagnitude(std::fabs(value));
    const int decimals = std::clamp(14 - magnitude, 0, 30);
    // Most values are short decimals (whole, halves, cents). When the value is the double nearest
    // n / 10^k, and that close to it that the text below rounds to it, that text is n / 10^k: it is
    // written from n without formatting and parsing a text.
    constexpr double HalfUlp = 1.12e-16; // at most half a unit in the last place, relative
    if (decimals <= 22 && std::fabs(value) * HalfUlp * kPow10[decimals] < 0.4) {
        for (int k = 0; k <= 6 && k <= decimals; ++k) {
            const double scale = kPow10[k];
            const double n = std::nearbyint(value * scale);
            if (std::fabs(n) >= 1e15)
                break;
            if (n / scale == value) {
                char text[ScaledTextMax];
                Bcd b;
                b.text_ = QString::fromLatin1(text, scaledText(static_cast<qint64>(n), k, text));
                return b;
            }
        }
    }
    return fromString(QString::number(value, 'f', decimals));
}

double Bcd::toDouble() const
{
    // Up to 15 digits make an exact integer; over an exact power of ten the one division rounds
    // correctly, as the text's own conversion does.
    const QChar *c = text_.constData(), *end = c + text_.size();
    const bool negative = c != end && *c == u'-';
    if (negative)
        ++c;
    qint64 n = 0;
    int digits = 0, scale = -1;
    for (; c != end; ++c) {
        if (*c == u'.' && scale < 0) {
            scale = 0;
            continue;
        }
        if (*c < u'0' || *c > u'9' || ++digits > 15)
            return text_.toDouble();
        n = n * 10 + (c->unicode() - u'0');
        if (scale >= 0)
            ++scale;
    }
    if (digits == 0)
        return text_.toDouble();
    const double v = scale > 0 ? static_cast<double>(n) / kPow10[scale] : static_cast<double>(n);
    return negative ? -v : v;
}

int Bcd::scale() const
{
    // The text is short and has one point at most: a walk back from its end is cheaper than a
    // search (a field write asks on every decimal).
    const QChar *d = text_.constData();
    for (qsizetype i = text_.size() - 1; i >= 0; --i)
        if (d[i] == u'.')
            return static_cast<int>(text_.size() - 1 - i);
    return 0;
}

Bcd Bcd::rounded(int decimals) const
{
    if (decimals < 0 || scale() <= decimals)
        return *this;
    bool negative = text_.startsWith(u'-');
    QString t = text_.mid(negative ? 1 : 0);
    qsizetype dot = t.indexOf(u'.');
    QString intPart = t.left(dot);
    QString frac = t.mid(dot + 1);
    bool up = frac[decimals] >= u'5';
    QString digits = intPart + frac.left(decimals);
    if (up)
        digits = incrementDigits(digits);
    QString i = digits.left(digits.size() - decimals);
    QString f = digits.right(decimals);
    return fromString(join(negative, i.isEmpty() ? QStringLiteral("0") : i, f));
}

std::strong_ordering operator<=>(const Bcd &a, const Bcd &b)
{
    bool na = a.text_.startsWith(u'-'), nb = b.text_.startsWith(u'-');
    if (na != nb)
        return na ? std::strong_ordering::less : std::strong_ordering::greater;
    // Views into the texts: editors compare a shown value on every change of their row.
    struct Magnitude {
        QStringView whole, fraction;
    };
    auto magnitude = [](const QString &t) {
        const QStringView s = t.startsWith(u'-') ? QStringView(t).sliced(1) : QStringView(t);
        const qsizetype dot = s.indexOf(u'.');
        return dot < 0 ? Magnitude{s, {}} : Magnitude{s.first(dot), s.sliced(dot + 1)};
    };
    const Magnitude ma = magnitude(a.text_), mb = magnitude(b.text_);
    std::strong_ordering r = ma.whole.size() <=> mb.whole.size();
    if (r == 0) {
        int c = ma.whole.compare(mb.whole);
        // Fractions compare as if padded with zeros to the same length.
        for (qsizetype i = 0, n = std::max(ma.fraction.size(), mb.fraction.size()); c == 0 && i < n; ++i) {
            const char16_t da = i < ma.fraction.size() ? ma.fraction[i].unicode() : u'0';
            const char16_t db = i < mb.fraction.size() ? mb.fraction[i].unicode() : u'0';
            c = da == db ? 0 : (da < db ? -1 : 1);
        }
        r = c <=> 0;
    }
    return na ? 0 <=> r : r;
}

} // namespace vk
