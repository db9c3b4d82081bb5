// Field type names and value coercion (see FieldType.h).
#include "dataset/FieldType.h"

#include <QStringDecoder>

#include <cmath>
#include <cstring>
#include <limits>

namespace vk {

QString fieldTypeName(FieldType type)
{
    static const char *const names[kFieldTypeCount] = {
        "Unknown",  "String",  "WideString", "FixedChar", "SmallInt", "Integer", "Word",
        "LargeInt", "AutoInc", "Float",      "Currency",  "BCD",      "FMTBcd",  "Boolean",
        "Date",     "Time",    "DateTime",   "Memo",      "Blob",     "Graphic", "Guid"};
    int i = static_cast<int>(type);
    return QLatin1String(i >= 0 && i < kFieldTypeCount ? names[i] : "Unknown");
}

bool isTextFieldType(FieldType t)
{
    return t == FieldType::String || t == FieldType::WideString || t == FieldType::FixedChar || t == FieldType::Memo ||
           t == FieldType::Guid;
}

bool isNumericFieldType(FieldType t)
{
    return t >= FieldType::SmallInt && t <= FieldType::FmtBcd;
}

bool isDateFieldType(FieldType t)
{
    return t == FieldType::Date || t == FieldType::Time || t == FieldType::DateTime;
}

bool isXmlSafeText(const QString &text, bool lineBreaks)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char16_t c = text[i].unicode();
        if ((c < 0x20 && !(lineBreaks && (c == u'\t' || c == u'\n'))) || c == 0xFFFE || c == 0xFFFF)
            return false;
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= text.size() || !QChar::isLowSurrogate(text[i + 1].unicode()))
                return false;
            ++i;
        } else if (QChar::isLowSurrogate(c)) {
            return false;
        }
    }
    return true;
}

bool isAscii(const char *data, qsizetype size)
{
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 word;
        std::memcpy(&word, data + i, 8);
        if (word & 0x8080808080808080ull)
            return false;
    }
    for (; i < size; ++i)
        if (static_cast<unsigned char>(data[i]) & 0x80)
            return false;
    return true;
}

QString decodeUtf8(const char *data, qsizetype size)
{
    // Most stored texts (keys, codes, decimals) are ASCII, which reads alike as Latin-1, quicker.
    if (isAscii(data, size))
        return QString::fromLatin1(data, size);
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(data, size));
}

bool validFieldName(const QString &name)
{
    return !name.trimmed().isEmpty() && isXmlSafeText(name, false);
}

bool isBlobFieldType(FieldType t)
{
    return t == FieldType::Blob || t == FieldType::Graphic;
}

namespace {
Variant checkedInt(const Variant &v, qint64 lo, qint64 hi, FieldType type)
{
    qint64 i = v.toInt64();
    if (i < lo || i > hi)
        throw VariantError(QStringLiteral("%1 is not a valid value for a %2 field").arg(i).arg(fieldTypeName(type)));
    return Variant(i);
}

// Milliseconds are what every packet form keeps, so values are held at that precision. The
// value is rebuilt from whole days and milliseconds, so that doing it again changes no bit.
void splitMs(double ole, double &whole, qint64 &ms)
{
    whole = std::trunc(ole);
    ms = std::llround(std::fabs(ole - whole) * 86400000.0);
}

double roundToMs(double ole)
{
    double whole;
    qint64 ms;
    splitMs(ole, whole, ms);
    double frac = static_cast<double>(ms) / 86400000.0;
    // On day zero a negative value means the same time as the positive one; "+ 0.0" turns a
    // negative zero into zero.
    return (whole < 0 ? whole - frac : whole + frac) + 0.0;
}
} // namespace

double coerceOleDate(FieldType type, double ole)
{
    switch (type) {
    case FieldType::Date: return std::trunc(roundToMs(ole)) + 0.0;
    case FieldType::Time: {
        double whole;
        qint64 ms;
        splitMs(ole, whole, ms);
        return static_cast<double>(ms % 86400000) / 86400000.0;
    }
    default: return roundToMs(ole);
    }
}

Variant coerceToFieldType(FieldType type, const Variant &value, int size)
{
    if (value.isNullOrUnassigned())
        return Variant::null();
    switch (type) {
    case FieldType::String:
    case FieldType::WideString:
    case FieldType::FixedChar:
    case FieldType::Memo:
    case FieldType::Guid:
        if (value.isBytes())
            return Variant(decodeUtf8(value.toBytes()));
        return value.isString() ? value : Variant(value.toString());
    case FieldType::SmallInt: return checkedInt(value, -32768, 32767, type);
    case FieldType::Word: return checkedInt(value, 0, 65535, type);
    case FieldType::Integer:
    case FieldType::AutoInc: return checkedInt(value, -2147483648LL, 2147483647LL, type);
    case FieldType::LargeInt: return Variant(value.toInt64());
    case FieldType::Float: {
        // One NaN: sign and payload bits are not kept by every form.
        double d = value.toDouble();
        return Variant(std::isnan(d) ? std::numeric_limits<double>::quiet_NaN() : d);
    }
    case FieldType::Currency: return Variant(value.toCurrency());
    case FieldType::Bcd:
    case FieldType::FmtBcd: {
        // A decimal within the field's scale stands as it is; others are rounded once, moved.
        if (const Bcd *held = value.heldBcd(); held && (size <= 0 || held->scale() <= size))
            return value;
        Bcd b = value.toBcd();
        if (size > 0 && b.scale() > size)
            b = b.rounded(size);
        return Variant(std::move(b));
    }
    case FieldType::Boolean: return Variant(value.toBool());
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime: return Variant::fromOleDate(coerceOleDate(type, value.toOleDate()));
    case FieldType::Blob:
    case FieldType::Graphic:
        if (value.isString())
            return Variant::fromBytes(value.toString().toUtf8());
        return Variant::fromBytes(value.toBytes());
    case FieldType::Unknown: break;
    }
    throw VariantError(QStringLiteral("Unknown field type"));
}

} // namespace vk
