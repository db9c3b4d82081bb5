// Variant <-> QVariant (see QtValue.h).
#include "dataset/models/QtValue.h"

#include <QDateTime>

namespace vk {

QVariant toQVariant(const Variant &v)
{
    switch (v.type()) {
    case VariantType::Unassigned:
    case VariantType::Null: return QVariant();
    case VariantType::Bool: return v.toBool();
    case VariantType::Int: return v.toInt64();
    case VariantType::Double:
    case VariantType::Currency:
    case VariantType::Bcd: return v.toDouble();
    case VariantType::DateTime: return v.toDateTime();
    case VariantType::String: return v.toString();
    case VariantType::Bytes: return v.toBytes();
    case VariantType::Array: {
        QVariantList out;
        for (const Variant &item : v.toArray())
            out.append(toQVariant(item));
        return out;
    }
    }
    return QVariant();
}

Variant fromQVariant(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return Variant::null();
    switch (v.metaType().id()) {
    case QMetaType::Bool: return Variant(v.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort: return Variant(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: return Variant(v.toDouble());
    case QMetaType::QDateTime: return Variant(v.toDateTime());
    case QMetaType::QDate: return Variant(v.toDate());
    case QMetaType::QTime: return Variant::fromOleDate(toOleTime(v.toTime()));
    case QMetaType::QByteArray: return Variant::fromBytes(v.toByteArray());
    default: return Variant(v.toString());
    }
}

} // namespace vk
