// Variant conversions and ordering (see Variant.h for the rules).
#include "dataset/Variant.h"

#include <cmath>
#include <limits>

namespace vk {

VariantError::VariantError(const QString &message)
    : std::runtime_error(message.toStdString())
{}

QString variantTypeName(VariantType type)
{
    switch (type) {
    case VariantType::Unassigned: return QStringLiteral("Empty");
    case VariantType::Null: return QStringLiteral("Null");
    case VariantType::Bool: return QStringLiteral("Boolean");
    case VariantType::Int: return QStringLiteral("Int64");
    case VariantType::Double: return QStringLiteral("Double");
    case VariantType::Currency: return QStringLiteral("Currency");
    case VariantType::Bcd: return QStringLiteral("FMTBcdVariantType");
    case VariantType::DateTime: return QStringLiteral("Date");
    case VariantType::String: return QStringLiteral("String");
    case VariantType::Bytes: return QStringLiteral("Array Byte");
    case VariantType::Array: return QStringLiteral("Array Variant");
    }
    return QStringLiteral("Unknown");
}

Variant::Variant(const VariantList &items)
    : d_(std::make_shared<const VariantList>(items))
{}

// Every conversion ends in a call to this on its failure path, so it must always throw. The
// functions that end with fail() rely on it never returning.
void Variant::fail(VariantType to) const
{
    throw VariantError(
        QStringLiteral("Could not convert variant of type (%1) into type (%2)").arg(typeName(), variantTypeName(to)));
}

// Relies on the enum declaring Bool, Int, Double, Currency and Bcd one after another. A type added
// between them would count as numeric.
bool Variant::isNumeric() const
{
    VariantType t = type();
    return t >= VariantType::Bool && t <= VariantType::Bcd;
}

namespace {
// Half-to-even rounding of a double to a 64-bit integer; false when out of range.
bool roundToInt64(double v, qint64 &out)
{
    // Under the default rounding mode nearbyint rounds ties to even, so 2.5 gives 2 and 3.5 gives
    // 4. The range check keeps -2^63, which fits, and rejects 2^63, which does not fit in qint64.
    double r = std::nearbyint(v);
    if (!std::isfinite(r) || r < -9223372036854775808.0 || r >= 9223372036854775808.0)
        return false;
    out = static_cast<qint64>(r);
    return true;
}

bool parseNumber(const QString &text, double &out)
{
    bool ok = false;
    // Surrounding blanks are dropped first, so " 12.5 " parses.
    out = text.trimmed().toDouble(&ok);
    // "inf" and "nan" read as numbers, but no field or statement can hold them.
    return ok && std::isfinite(out);
}
// The text of QString::number(d, 'g', 15) for a number of at most 15 digits and at most 15
// decimals between 0.0001 and 10^15, without the general conversion: N / 10^k that gives d back
// is d's 15-digit rounding, since d lies within half a unit of its last bit of it and the
// 15-digit steps are wider than that. False for any other number.
bool shortDecimalText(double d, QString &out)
{
    // The loop tries k decimals, from 0 to 15, until N / 10^k gives the magnitude back exactly.
    // For 0.125, k = 0, 1 and 2 give 0, 1 and 12, which miss, and k = 3 gives 125, which matches
    // and becomes "0.125".
    constexpr double kLimit = 1e15;
    const double magnitude = std::fabs(d);
    if (!(magnitude >= 1e-4 && magnitude < kLimit))
        return false;
    double scale = 1;
    for (int k = 0; k <= 15; ++k, scale *= 10) {
        const double n = std::nearbyint(magnitude * scale);
        // Once N reaches 10^15 the number needs more than 15 digits at this scale, so the caller
        // falls back to the general conversion.
        if (n >= kLimit)
            return false;
        if (n / scale != magnitude)
            continue;
        char buf[40];
        char *end = buf + sizeof buf;
        char *p = end;
        auto digits = static_cast<quint64>(n);
        // Digits are written backwards from the end of buf: first the k decimals, then the point.
        for (int i = 0; i < k; ++i, digits /= 10)
            *--p = char('0' + digits % 10);
        if (k > 0)
            *--p = '.';
        // A do-while, so an integer part of zero still writes its "0", as in 0.125.
        do {
            *--p = char('0' + digits % 10);
            digits /= 10;
        } while (digits != 0);
        // The digits come from the magnitude, so the sign is taken from d itself.
        if (d < 0)
            *--p = '-';
        out = QString::fromLatin1(p, end - p);
        return true;
    }
    return false;
}

} // namespace

QString Variant::toString() const
{
    switch (type()) {
    case VariantType::Unassigned:
    case VariantType::Null: return QString();
    case VariantType::Bool: return std::get<bool>(d_) ? QStringLiteral("True") : QStringLiteral("False");
    case VariantType::Int: return QString::number(std::get<qint64>(d_));
    case VariantType::Double: {
        const double d = std::get<double>(d_);
        QString text;
        return shortDecimalText(d, text) ? text : QString::number(d, 'g', 15);
    }
    case VariantType::Currency: return std::get<Currency>(d_).toString();
    case VariantType::Bcd: return std::get<Bcd>(d_).toString();
    case VariantType::DateTime: return formatOleDate(std::get<OleDate>(d_).value);
    case VariantType::String: return std::get<QString>(d_);
    case VariantType::Bytes:
    case VariantType::Array: break;
    }
    // Bytes and Arrays have no text form and land here.
    fail(VariantType::String);
}

qint64 Variant::toInt64() const
{
    qint64 r = 0;
    double d = 0;
    switch (type()) {
    case VariantType::Unassigned: return 0;
    case VariantType::Bool: return std::get<bool>(d_) ? -1 : 0;
    case VariantType::Int: return std::get<qint64>(d_);
    case VariantType::Double:
        if (roundToInt64(std::get<double>(d_), r))
            return r;
        break;
    case VariantType::Currency: {
        qint64 s = std::get<Currency>(d_).scaled;
        // C++ division truncates toward zero and the remainder takes the sign of s. For that
        // reason the halfway test uses the absolute remainder and the adjustment follows the sign.
        // An amount of 2.5 stays 2, 3.5 becomes 4, and -3.5 becomes -4.
        qint64 q = s / Currency::kScale, rem = s % Currency::kScale;
        // Half to even, on exact integers.
        if (2 * std::llabs(rem) > Currency::kScale || (2 * std::llabs(rem) == Currency::kScale && (q & 1)))
            q += s < 0 ? -1 : 1;
        return q;
    }
    case VariantType::Bcd:
    case VariantType::DateTime:
        // Bcd and dates pass through a double and are then rounded half to even like Double.
        if (roundToInt64(toDouble(), r))
            return r;
        break;
    case VariantType::String: {
        bool ok = false;
        // The integer parse comes first so that texts beyond 2^53 stay exact. A decimal text such
        // as "2.5" falls through to the double parse and gives 2.
        QString t = std::get<QString>(d_).trimmed();
        r = t.toLongLong(&ok);
        if (ok)
            return r;
        if (parseNumber(t, d) && roundToInt64(d, r))
            return r;
        break;
    }
    // Null and the other types are not converted and fail. Unassigned alone reads as zero.
    default: break;
    }
    fail(VariantType::Int);
}

int Variant::toInt() const
{
    qint64 v = toInt64();
    // The range is checked on the 64-bit result, so a Currency or text that rounds outside int
    // fails here. The message carries the value.
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        throw VariantError(
            QStringLiteral("Could not convert variant of type (%1) into type (Integer): %2 is out of range")
                .arg(typeName())
                .arg(v));
    return static_cast<int>(v);
}

double Variant::toDouble() const
{
    double d = 0;
    switch (type()) {
    case VariantType::Unassigned: return 0.0;
    case VariantType::Bool: return std::get<bool>(d_) ? -1.0 : 0.0;
    case VariantType::Int: return static_cast<double>(std::get<qint64>(d_));
    case VariantType::Double: return std::get<double>(d_);
    case VariantType::Currency: return std::get<Currency>(d_).toDouble();
    case VariantType::Bcd: return std::get<Bcd>(d_).toDouble();
    case VariantType::DateTime: return std::get<OleDate>(d_).value;
    case VariantType::String:
        // parseNumber turns "inf" and "nan" away, so such texts fail instead of giving a
        // non-finite double.
        if (parseNumber(std::get<QString>(d_), d))
            return d;
        break;
    default: break;
    }
    fail(VariantType::Double);
}

bool Variant::toBool() const
{
    switch (type()) {
    case VariantType::Unassigned: return false;
    case VariantType::Bool: return std::get<bool>(d_);
    case VariantType::Int: return std::get<qint64>(d_) != 0;
    case VariantType::Double:
    case VariantType::Bcd:
    case VariantType::DateTime: return toDouble() != 0.0;
    case VariantType::Currency: return std::get<Currency>(d_).scaled != 0;
    case VariantType::String: {
        QString t = std::get<QString>(d_).trimmed();
        // Only "true" and "false" in any case, or a number, are accepted after trimming. Any
        // nonzero number is true, and a word such as "yes" fails.
        if (t.compare(u"true", Qt::CaseInsensitive) == 0)
            return true;
        if (t.compare(u"false", Qt::CaseInsensitive) == 0)
            return false;
        double d;
        if (parseNumber(t, d))
            return d != 0.0;
        break;
    }
    default: break;
    }
    fail(VariantType::Bool);
}

Currency Variant::toCurrency() const
{
    // Any VariantError raised while converting is swallowed so that the caller sees the uniform
    // message from fail(), naming the source type.
    try {
        switch (type()) {
        case VariantType::Unassigned: return Currency{};
        case VariantType::Currency: return std::get<Currency>(d_);
        case VariantType::Int: {
            qint64 v = std::get<qint64>(d_);
            // Guards v * kScale against overflowing qint64. Larger integers fall through to
            // fail().
            if (std::llabs(v) <= std::numeric_limits<qint64>::max() / Currency::kScale)
                return Currency{v * Currency::kScale};
            break;
        }
        // Goes through the Bcd's text so that its decimal digits reach the Currency without a
        // double rounding them.
        case VariantType::Bcd: return Currency::fromString(std::get<Bcd>(d_).toString());
        case VariantType::String: return Currency::fromString(std::get<QString>(d_));
        case VariantType::Bool:
        case VariantType::Double:
        case VariantType::DateTime: return Currency::fromDouble(toDouble());
        default: break;
        }
    } catch (const VariantError &) {
    }
    fail(VariantType::Currency);
}

Bcd Variant::toBcd() const
{
    try {
        switch (type()) {
        case VariantType::Unassigned: return Bcd{};
        case VariantType::Bcd: return std::get<Bcd>(d_);
        case VariantType::Int: return Bcd::fromScaled(std::get<qint64>(d_), 0);
        // The scaled value is passed with 4 decimals.
        case VariantType::Currency: return Bcd::fromScaled(std::get<Currency>(d_).scaled, 4);
        case VariantType::String: return Bcd::fromString(std::get<QString>(d_));
        case VariantType::Bool:
        case VariantType::Double:
        case VariantType::DateTime: return Bcd::fromDouble(toDouble());
        default: break;
        }
    } catch (const VariantError &) {
    }
    fail(VariantType::Bcd);
}

double Variant::toOleDate() const
{
    double d = 0;
    switch (type()) {
    case VariantType::Unassigned: return 0.0;
    case VariantType::DateTime: return std::get<OleDate>(d_).value;
    case VariantType::Bool:
    case VariantType::Int:
    case VariantType::Double:
    case VariantType::Currency:
    case VariantType::Bcd:
        d = toDouble();
        // A number is accepted as a date only when isValidOleDate holds for it. Otherwise it
        // fails.
        if (isValidOleDate(d))
            return d;
        break;
    case VariantType::String:
        if (parseOleDateText(std::get<QString>(d_), d))
            return d;
        break;
    default: break;
    }
    fail(VariantType::DateTime);
}

QDateTime Variant::toDateTime() const
{
    // Fails also when the OLE value converts but gives an invalid QDateTime.
    QDateTime dt = vk::fromOleDate(toOleDate());
    if (!dt.isValid())
        fail(VariantType::DateTime);
    return dt;
}

QByteArray Variant::toBytes() const
{
    switch (type()) {
    case VariantType::Unassigned: return QByteArray();
    case VariantType::Bytes: return std::get<QByteArray>(d_);
    case VariantType::Array: {
        // Each item must be an Int from 0 to 255. For example, [1, 256] fails at its second item,
        // and no partial result is returned.
        const VariantList &items = *std::get<Items>(d_);
        QByteArray out;
        out.reserve(items.size());
        for (const Variant &v : items) {
            if (v.type() != VariantType::Int || std::get<qint64>(v.d_) < 0 || std::get<qint64>(v.d_) > 255)
                fail(VariantType::Bytes);
            out.append(static_cast<char>(std::get<qint64>(v.d_)));
        }
        return out;
    }
    default: break;
    }
    fail(VariantType::Bytes);
}

VariantList Variant::toArray() const
{
    switch (type()) {
    case VariantType::Unassigned: return {};
    case VariantType::Array: return *std::get<Items>(d_);
    case VariantType::Bytes: {
        VariantList out;
        const QByteArray &b = std::get<QByteArray>(d_);
        out.reserve(b.size());
        // Cast through unsigned char so that bytes 0x80 to 0xFF come back as 128 to 255 rather
        // than negative numbers.
        for (char c : b)
            out.append(Variant(static_cast<int>(static_cast<unsigned char>(c))));
        return out;
    }
    default: break;
    }
    fail(VariantType::Array);
}

qsizetype Variant::arrayCount() const
{
    if (type() != VariantType::Array)
        fail(VariantType::Array);
    return std::get<Items>(d_)->size();
}

const Variant &Variant::at(qsizetype index) const
{
    if (type() != VariantType::Array)
        fail(VariantType::Array);
    const VariantList &items = *std::get<Items>(d_);
    // Negative indexes are caught as well as those past the end. For an empty array the message
    // shows the range 0..-1.
    if (index < 0 || index >= items.size())
        throw VariantError(
            QStringLiteral("Variant array index %1 out of bounds (0..%2)").arg(index).arg(items.size() - 1));
    return items[index];
}

namespace {
// Types of different ranks order as Unassigned, Null, numbers, dates, texts, bytes, arrays. All
// numeric types share one rank, so they are compared by value with each other.
int rank(VariantType t)
{
    switch (t) {
    case VariantType::Unassigned: return 0;
    case VariantType::Null: return 1;
    case VariantType::DateTime: return 3;
    case VariantType::String: return 4;
    case VariantType::Bytes: return 5;
    case VariantType::Array: return 6;
    default: return 2; // numbers
    }
}

template <typename T>
int cmp(const T &a, const T &b)
{
    // Needs only operator< on T, and yields -1, 0 or 1.
    return a < b ? -1 : (b < a ? 1 : 0);
}

// NaN sorts after every number and equals only NaN, so that the order stays total.
int cmpDouble(double a, double b)
{
    bool na = std::isnan(a), nb = std::isnan(b);
    if (na || nb)
        return na == nb ? 0 : (na ? 1 : -1);
    return cmp(a, b);
}
} // namespace

int Variant::compare(const Variant &a, const Variant &b, bool caseInsensitive)
{
    VariantType ta = a.type(), tb = b.type();
    int ra = rank(ta), rb = rank(tb);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    switch (ra) {
    case 0:
    case 1: return 0;
    case 2:
        // Two Ints, or two Currencies, compare directly without conversion.
        if (ta == tb && ta == VariantType::Int)
            return cmp(std::get<qint64>(a.d_), std::get<qint64>(b.d_));
        if (ta == tb && ta == VariantType::Currency)
            return cmp(std::get<Currency>(a.d_), std::get<Currency>(b.d_));
        // Mixes of Int, Currency and Bcd compare exactly through Bcd. Anything with a Double or
        // Bool goes through double, so Int 1 equals Double 1.0. Bool true, being -1.0, sorts below
        // Int 0.
        if (ta != VariantType::Double && tb != VariantType::Double && ta != VariantType::Bool &&
            tb != VariantType::Bool) {
            auto r = a.toBcd() <=> b.toBcd(); // exact across Int, Currency and Bcd
            return r < 0 ? -1 : (r > 0 ? 1 : 0);
        }
        return cmpDouble(a.toDouble(), b.toDouble());
    // Dates compare by their OLE day value, with NaN placed last as for numbers.
    case 3: return cmpDouble(std::get<OleDate>(a.d_).value, std::get<OleDate>(b.d_).value);
    case 4: {
        // The QString compare result is folded to -1, 0 or 1, like every other branch.
        int c = std::get<QString>(a.d_).compare(std::get<QString>(b.d_),
                                                caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    // QByteArray's operator< orders bytes lexicographically.
    case 5: return cmp(std::get<QByteArray>(a.d_), std::get<QByteArray>(b.d_));
    // Arrays compare item by item with the same case rule. When one is a prefix of the other, the
    // shorter comes first.
    default: {
        const VariantList &la = *std::get<Items>(a.d_), &lb = *std::get<Items>(b.d_);
        for (qsizetype i = 0; i < la.size() && i < lb.size(); ++i)
            if (int c = compare(la[i], lb[i], caseInsensitive))
                return c;
        return cmp(la.size(), lb.size());
    }
    }
}

bool operator==(const Variant &a, const Variant &b)
{
    // Equality is ordering equality with compare's default case rule. This makes Int 1 == Double
    // 1.0 hold, and two NaNs are equal.
    return Variant::compare(a, b) == 0;
}

std::ostream &operator<<(std::ostream &os, const Variant &v)
{
    os << v.typeName().toStdString() << '(';
    // Bytes and arrays print only their size, since toString would fail for them.
    if (v.isBytes())
        os << v.toBytes().size() << " bytes";
    else if (v.isArray())
        os << v.arrayCount() << " items";
    else
        os << v.toString().toStdString();
    return os << ')';
}

// googletest looks up this overload to print a Variant in failed assertions. It writes the same
// text as operator<<.
void PrintTo(const Variant &v, std::ostream *os)
{
    *os << v;
}

} // namespace vk
