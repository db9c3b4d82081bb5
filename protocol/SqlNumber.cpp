#include "protocol/SqlNumber.h"

#include "dataset/Variant.h"

#include <QLocale>

QString SqlNumber(double value)
{
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

QString SqlNumber(const vk::Variant &value)
{
    switch (value.type()) {
    case vk::VariantType::Int:
    case vk::VariantType::Currency:
    case vk::VariantType::Bcd: return value.toString();
    default: return SqlNumber(value.toDouble());
    }
}
