// Exact numbers as scaled 128-bit integers.
#include "tsql/Decimal.h"

#include <QLocale>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <sqlite3.h>

namespace appserver::tsql {

namespace {

using UInt128 = unsigned __int128;

// 10^0 … 10^38: 10^39 is past what a 128-bit integer holds.
const std::array<Int128, kMaxPrecision + 1> &powers()
{
    // The table is built once, on the first call, and then shared; each entry is the one before
    // times ten.
    static const auto table = [] {
        std::array<Int128, kMaxPrecision + 1> t{};
        t[0] = 1;
        for (size_t i = 1; i < t.size(); ++i)
            t[i] = t[i - 1] * 10;
        return t;
    }();
    return table;
}

UInt128 magnitude(Int128 v)
{
    // Negating in unsigned arithmetic keeps the most negative value valid: its magnitude comes out
    // as 2^127, which a signed negation could not hold.
    return v < 0 ? UInt128(0) - UInt128(v) : UInt128(v);
}

// Digits of `text` with an optional exponent, scaled to `scale`, rounding half away from zero.
bool parseNumber(const QString &text, int scale, bool allowExponent, Int128 *out)
{
    // Example "12.345" at scale 2: digits "12345", point after 2, decimals 3, shift 2+0-3 = -1,
    // four digits kept give 1234, and the dropped '5' rounds it up to 1235, which is 12.35.
    const QString s = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
        negative = s[i++] == u'-';
    QString digits;
    int pointAt = -1;
    for (; i < s.size(); ++i) {
        const QChar c = s[i];
        // QChar::isDigit also accepts digits from other scripts, so the check is limited to ASCII.
        if (c.isDigit() && c.unicode() < 128)
            digits += c;
        else if (c == u'.' && pointAt < 0)
            pointAt = int(digits.size());
        else
            break;
    }
    // A lone sign, a lone point or an empty string has no digits and is rejected.
    if (digits.isEmpty())
        return false;
    int exponent = 0;
    if (i < s.size() && allowExponent && (s[i] == u'e' || s[i] == u'E')) {
        bool ok = false;
        // The exponent must run to the end of the text. Example "1.5e3" at scale 0: decimals 1,
        // shift 0+3-1 = 2, and 15 becomes 1500.
        exponent = s.mid(i + 1).toInt(&ok);
        if (!ok)
            return false;
        i = s.size();
    }
    if (i != s.size())
        return false;
    if (pointAt < 0)
        pointAt = int(digits.size());
    // value = digits × 10^(exponent - decimals); wanted: value × 10^scale
    const int decimals = int(digits.size()) - pointAt;
    int shift = scale + exponent - decimals;
    // Leading zeros can be dropped after the shift is known, because the shift counts from the
    // last digit.
    while (digits.size() > 1 && digits[0] == u'0')
        digits.remove(0, 1);
    // The kept count can be zero or negative when the cut passes every digit. "0.005" at scale 2
    // keeps 0 digits, and its first dropped digit '5' rounds to 1 (0.01). "0.0005" keeps -1, so it
    // gives 0 with no rounding.
    int kept = int(digits.size()) + std::min(shift, 0); // digits before the cut
    if (kept > kMaxPrecision + 1 || int(digits.size()) + shift > kMaxPrecision + 1)
        return false;
    Int128 v = 0;
    for (int k = 0; k < kept; ++k)
        v = v * 10 + (digits[k].unicode() - '0');
    // Only the first dropped digit decides the rounding. The magnitude is rounded before the sign
    // is applied, so a tie goes away from zero.
    if (shift < 0 && kept >= 0 && kept < digits.size() && digits[kept] >= u'5')
        v += 1; // half away from zero
    // A positive shift appends zeros, which scales the value up.
    for (int k = 0; k < shift; ++k)
        v *= 10;
    *out = negative ? -v : v;
    return true;
}

} // namespace

Int128 pow10i(int n)
{
    // An n outside 0..38 is clamped, so it gives 10^0 or 10^38 instead of reading past the table.
    return powers()[size_t(std::clamp(n, 0, kMaxPrecision))];
}

bool isExactKind(const SqlType &t)
{
    return t.kind == FieldKind::Bcd || t.kind == FieldKind::Currency;
}

DecimalShape shapeOf(const SqlType &t)
{
    // Integer kinds get the digit count of their range with scale 0; every other kind gets (38,0).
    switch (t.kind) {
    case FieldKind::Bcd: return {t.precision, t.scale};
    case FieldKind::Currency: return {19, 4};
    case FieldKind::Boolean: return {1, 0};
    case FieldKind::TinyInt: return {3, 0};
    case FieldKind::SmallInt: return {5, 0};
    case FieldKind::Integer: return {10, 0};
    case FieldKind::LargeInt: return {19, 0};
    default: return {kMaxPrecision, 0};
    }
}

bool isWide(const SqlType &t)
{
    // Up to 18 digits always fit a qint64, and 19 digits may not, so wider decimals take the BLOB
    // form.
    return t.kind == FieldKind::Bcd && t.precision > 18;
}

SqlType cappedDecimal(int precision, int scale)
{
    if (precision <= kMaxPrecision)
        return SqlType::of(FieldKind::Bcd, 0, std::max(precision, 1), scale);
    // Example: decimal(45,10) has 35 integral digits. The scale becomes max(38-35, min(10,6)) = 6,
    // giving decimal(38,6).
    const int integral = precision - scale;
    return SqlType::of(FieldKind::Bcd, 0, kMaxPrecision, std::max(kMaxPrecision - integral, std::min(scale, 6)));
}

SqlType exactResultType(QChar op, const SqlType &a, const SqlType &b)
{
    // When neither side is a decimal, the result is money(19,4).
    if (a.kind != FieldKind::Bcd && b.kind != FieldKind::Bcd)
        return SqlType::of(FieldKind::Currency, 0, 19, 4);
    const DecimalShape x = shapeOf(a), y = shapeOf(b);
    const int i1 = x.precision - x.scale, i2 = y.precision - y.scale;
    switch (op.unicode()) {
    case '+':
    case '-': {
        // Example: decimal(10,2) + decimal(5,4) gives s 4 and integral max(8,1)+1 = 9, so
        // decimal(13,4).
        const int s = std::max(x.scale, y.scale), integral = std::max(i1, i2) + 1;
        if (s + integral <= kMaxPrecision)
            return SqlType::of(FieldKind::Bcd, 0, s + integral, s);
        // Room for the integral digits first; the scale gives way.
        return SqlType::of(FieldKind::Bcd, 0, kMaxPrecision,
                           std::max(0, std::min(s, kMaxPrecision - std::max(i1, i2))));
    }
    case '*': return cappedDecimal(x.precision + y.precision + 1, x.scale + y.scale);
    case '/': {
        // Example: decimal(10,2) / decimal(5,1) gives s = max(6, 2+5+1) = 8 and precision 8+1+8 =
        // 17, so decimal(17,8).
        const int s = std::max(6, x.scale + y.precision + 1);
        return cappedDecimal(i1 + y.scale + s, s);
    }
    default: {
        // This branch takes the smaller integral part and the larger scale.
        const int s = std::max(x.scale, y.scale);
        return cappedDecimal(std::min(i1, i2) + s, s);
    }
    }
}

void putWideBytes(Int128 v, unsigned char *out)
{
    // Flipping the sign bit maps -1 to 0x7FFF… and 0 to 0x8000…. Written big-endian, byte order
    // then matches numeric order.
    const UInt128 u = UInt128(v) ^ (UInt128(1) << 127);
    const std::uint64_t high = qToBigEndian(std::uint64_t(u >> 64)), low = qToBigEndian(std::uint64_t(u));
    std::memcpy(out, &high, 8);
    std::memcpy(out + 8, &low, 8);
}

QByteArray wideBytes(Int128 v)
{
    QByteArray b(16, Qt::Uninitialized);
    putWideBytes(v, reinterpret_cast<unsigned char *>(b.data()));
    return b;
}

static Int128 fromWideBytes(const unsigned char *p)
{
    std::uint64_t high, low;
    std::memcpy(&high, p, 8);
    std::memcpy(&low, p + 8, 8);
    // This reverses putWideBytes: it joins the two halves and flips the sign bit back.
    const UInt128 u = (UInt128(qFromBigEndian(high)) << 64) | qFromBigEndian(low);
    return Int128(u ^ (UInt128(1) << 127));
}

Value encodeScaled(Int128 v, const SqlType &t)
{
    if (isWide(t))
        return Value(wideBytes(v));
    return Value(qint64(v));
}

bool decodeScaled(const Value &v, const SqlType &t, Int128 *out)
{
    const int scale = shapeOf(t).scale;
    // An integer is taken as the stored form, already scaled, and is not rescaled.
    if (v.isInt()) {
        *out = v.toInt();
        return true;
    }
    if (v.isExact()) {
        // Raising the scale multiplies by 10^(scale - exactScale). Example: going from scale 2 to
        // scale 4, the value must be under 10^36.
        if (v.exactScale() < scale && !fitsPrecision(v.exactScaled(), kMaxPrecision - (scale - v.exactScale())))
            return false;
        *out = rescale(v.exactScaled(), v.exactScale(), scale);
        return true;
    }
    if (v.isBlob()) {
        const QByteArray b = v.toBlob();
        if (b.size() != 16)
            return false;
        *out = fromWideBytes(reinterpret_cast<const unsigned char *>(b.constData()));
        return true;
    }
    // A double is read through its shortest decimal text.
    if (v.isFloat())
        return scaledFromDouble(v.toDouble(), scale, out);
    return parseScaled(v.toString(), scale, out);
}

bool decodeScaled(sqlite3_value *v, const SqlType &t, Int128 *out)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: *out = sqlite3_value_int64(v); return true;
    case SQLITE_BLOB:
        if (sqlite3_value_bytes(v) != 16)
            return false;
        *out = fromWideBytes(static_cast<const unsigned char *>(sqlite3_value_blob(v)));
        return true;
    case SQLITE_FLOAT: return scaledFromDouble(sqlite3_value_double(v), shapeOf(t).scale, out);
    case SQLITE_TEXT: {
        const char *p = reinterpret_cast<const char *>(sqlite3_value_text(v));
        return parseScaled(QString::fromUtf8(p, sqlite3_value_bytes(v)), shapeOf(t).scale, out);
    }
    default: return false;
    }
}

Int128 rescale(Int128 v, int from, int to, bool truncate)
{
    // Raising the scale multiplies without an overflow check.
    if (to >= from)
        return v * pow10i(to - from);
    const int cut = from - to;
    // Any Int128 is below 10^39 / 2, so a larger cut would round to 0 anyway.
    if (cut > kMaxPrecision)
        return 0;
    const Int128 f = pow10i(cut);
    Int128 q = v / f;
    const Int128 r = v % f;
    // Division truncates toward zero and the remainder keeps v's sign. Example: -125 from scale 2
    // to 1 gives q -12 and r -5; since 10 >= 10, q becomes -13.
    if (!truncate && magnitude(r) * 2 >= UInt128(f))
        q += v < 0 ? -1 : 1;
    return q;
}

bool fitsPrecision(Int128 v, int precision)
{
    // pow10i clamps, so a precision above 38 is compared against 10^38.
    return magnitude(v) < UInt128(pow10i(precision));
}

QString scaledText(Int128 v, int scale)
{
    UInt128 m = magnitude(v);
    char buf[48];
    int n = 0;
    do {
        buf[n++] = char('0' + int(m % 10));
        m /= 10;
    } while (m);
    // Zeros are padded so there is at least one digit before the point. Example: 5 at scale 2
    // becomes buf "500", which prints as "0.05".
    while (n < scale + 1)
        buf[n++] = '0';
    QString s;
    s.reserve(n + 2);
    if (v < 0)
        s += u'-';
    for (int i = n - 1; i >= 0; --i) {
        s += QLatin1Char(buf[i]);
        if (i == scale && scale > 0)
            s += u'.';
    }
    return s;
}

bool parseScaled(const QString &text, int scale, Int128 *out)
{
    return parseNumber(text, scale, false, out);
}

double scaledToDouble(Int128 v, int scale)
{
    // Below 2^53 the value is exact as a double, and 10^22 is the largest power of ten a double
    // holds exactly, so one division rounds only once. Other values go through text.
    if (magnitude(v) < (UInt128(1) << 53) && scale <= 22)
        return double(qint64(v)) / std::pow(10.0, scale);
    return scaledText(v, scale).toDouble();
}

bool scaledFromDouble(double d, int scale, Int128 *out)
{
    if (!std::isfinite(d))
        return false;
    // The shortest text of 0.1 is "0.1", so it parses to an exact 0.10 and not to the binary
    // expansion. 'g' may write an exponent, so one is allowed.
    return parseNumber(QString::number(d, 'g', QLocale::FloatingPointShortest), scale, true, out);
}

Value clientValue(Int128 v, int scale)
{
    return Value::exact(v, scale);
}

namespace {

bool mulChecked(Int128 a, Int128 b, Int128 *out)
{
    return !__builtin_mul_overflow(a, b, out);
}

bool upscale(Int128 v, int by, Int128 *out)
{
    if (by <= 0) {
        *out = v;
        return true;
    }
    // 10^by past 38 does not fit, so only zero can be upscaled that far.
    if (by > kMaxPrecision)
        return v == 0 ? (*out = 0, true) : false;
    return mulChecked(v, pow10i(by), out);
}

// trunc(n × 10^k / d) for n ≥ 0, d > 0: long division, one decimal at a time, without overflow.
bool divideScaled(UInt128 n, UInt128 d, int k, UInt128 *out)
{
    const UInt128 limit = UInt128(pow10i(kMaxPrecision));
    if (k < 0) {
        UInt128 dd = d;
        // When dd exceeds 10^38 with a factor still to apply, the divisor exceeds any magnitude,
        // so the quotient is 0.
        for (int i = 0; i < -k; ++i) {
            if (dd > limit) {
                *out = 0;
                return true;
            }
            dd *= 10;
        }
        *out = n / dd;
        return true;
    }
    UInt128 q = n / d, r = n % d;
    for (int i = 0; i < k; ++i) {
        // If q already has 39 digits, appending another exceeds 38 digits, and this is reported as
        // overflow.
        if (q >= limit)
            return false;
        int digit = 0;
        // This gets the digit and the new remainder without forming 10·r, which could overflow
        // when d is near 2^127; acc stays below d. Example: r 3, d 7 gives digit 4 and remainder
        // 2, since 30 = 4·7 + 2.
        UInt128 acc = 0; // 10·r mod d, built by adding r ten times
        for (int j = 0; j < 10; ++j) {
            if (acc >= d - r) {
                acc -= d - r;
                ++digit;
            } else
                acc += r;
        }
        q = q * 10 + UInt128(digit);
        r = acc;
    }
    *out = q;
    return true;
}

} // namespace

bool exactArithmetic(QChar op, Int128 a, int sa, Int128 b, int sb, const SqlType &result, Int128 *out, bool *divByZero)
{
    const DecimalShape rs = shapeOf(result);
    *divByZero = false;
    Int128 r = 0;
    switch (op.unicode()) {
    case '+':
    case '-':
    case '%': {
        // The scales are aligned first. Example: 1.5 (15, scale 1) plus 0.25 (25, scale 2) gives
        // 150 + 25 = 175 at scale 2, then this is rescaled to the result.
        const int s = std::max(sa, sb);
        Int128 x, y;
        if (!upscale(a, s - sa, &x) || !upscale(b, s - sb, &y))
            return false;
        if (op == u'%') {
            if (y == 0) {
                *divByZero = true;
                return false;
            }
            r = x % y;
        } else if (__builtin_add_overflow(x, op == u'+' ? y : -y, &r)) {
            return false;
        }
        r = rescale(r, s, rs.scale);
        break;
    }
    case '*':
        if (!mulChecked(a, b, &r))
            return false;
        // The product carries scale sa+sb. Example: 15 × 25 = 375 at scale 3 rounds to 38 at scale
        // 2, which is 0.38.
        r = rescale(r, sa + sb, rs.scale);
        break;
    case '/': {
        if (b == 0) {
            *divByZero = true;
            return false;
        }
        UInt128 q;
        // a/10^sa ÷ b/10^sb × 10^rs needs 10^(rs-sa+sb), and the quotient truncates. Example: 1.00
        // / 3 at scale 6 gives k = 4, so 1000000/3 = 333333.
        if (!divideScaled(magnitude(a), magnitude(b), rs.scale - sa + sb, &q))
            return false;
        r = Int128(q);
        if ((a < 0) != (b < 0))
            r = -r;
        break;
    }
    default: return false;
    }
    // Money is stored as an INTEGER, so it is bounded by qint64. A decimal is bounded by its
    // precision.
    if (result.kind == FieldKind::Currency) {
        if (r > INT64_MAX || r < INT64_MIN)
            return false;
    } else if (!fitsPrecision(r, rs.precision)) {
        return false;
    }
    *out = r;
    return true;
}

} // namespace appserver::tsql
