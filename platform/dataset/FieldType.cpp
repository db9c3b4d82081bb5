// Field type names and value coercion (see FieldType.h).
#include "dataset/FieldType.h"

#include <cmath>

namespace vk {

QString fieldTypeName(FieldType type)
{
    static const char *const names[kFieldTypeCount] = {
        "Unknown", "String", "WideString", "FixedChar", "SmallInt", "Integer", "Word",
        "LargeInt", "AutoInc", "Float", "Currency", "BCD", "FMTBcd", "Boolean", "Date",
        "Time", "DateTime", "Memo", "Blob", "Graphic", "Guid"};
    int i = static_cast<int>(type);
    return QLatin1String(i >= 0 && i < kFieldTypeCount ? names[i] : "Unknown");
}

bool isTextFieldType(FieldType t)
{
    return t == FieldType::String || t == FieldType::WideString || t == FieldType::FixedChar
        || t == FieldType::Memo || t == FieldType::Guid;
}

bool isNumericFieldType(FieldType t)
{
    return t >= FieldType::SmallInt && t <= FieldType::FmtBcd;
}

bool isDateFieldType(FieldType t)
{
    return t == FieldType::Date || t == FieldType::Time || t == FieldType::DateTime;
}

bool isBlobFieldType(FieldType t) { return t == FieldType::Blob || t == FieldType::Graphic; }

namespace {
Variant checkedInt(const Variant &v, qint64 lo, qint64 hi, FieldType type)
{
    qint64 i = v.toInt64();
    if (i < lo || i > hi)
        throw VariantError(QStringLiteral("%1 is not a valid value for a %2 field").arg(i).arg(fieldTypeName(type)));
    return Variant(i);
}

double roundToMs(double ole)
{
    // Milliseconds are what every packet form keeps, so values are held at that precision.
    double whole = std::trunc(ole);
    double frac = std::round(std::fabs(ole - whole) * 86400000.0) / 86400000.0;
    return ole < 0 ? whole - frac : whole + frac;
}
} // namespace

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
            return Variant(QString::fromUtf8(value.toBytes()));
        return value.isString() ? value : Variant(value.toString());
    case FieldType::SmallInt: return checkedInt(value, -32768, 32767, type);
    case FieldType::Word: return checkedInt(value, 0, 65535, type);
    case FieldType::Integer:
    case FieldType::AutoInc: return checkedInt(value, -2147483648LL, 2147483647LL, type);
    case FieldType::LargeInt: return Variant(value.toInt64());
    case FieldType::Float: return Variant(value.toDouble());
    case FieldType::Currency: return Variant(value.toCurrency());
    case FieldType::Bcd:
    case FieldType::FmtBcd: {
        Bcd b = value.toBcd();
        return Variant(size > 0 ? b.rounded(size) : b);
    }
    case FieldType::Boolean: return Variant(value.toBool());
    case FieldType::Date: return Variant::fromOleDate(std::trunc(roundToMs(value.toOleDate())));
    case FieldType::Time: {
        double d = roundToMs(value.toOleDate());
        return Variant::fromOleDate(std::fabs(d - std::trunc(d)));
    }
    case FieldType::DateTime: return Variant::fromOleDate(roundToMs(value.toOleDate()));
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
