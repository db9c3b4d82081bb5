#include "protocol/SqlQuote.h"

#include "dataset/Variant.h"

#include <QLocale>

QString SqlQuotesDoubled(const QString &value)
{
    QString quoted = value;
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return quoted;
}

QString QuotedSql(const QString &value)
{
    return QLatin1Char('\'') + SqlQuotesDoubled(value) + QLatin1Char('\'');
}

QString BracketName(const QString &name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char(']'), QLatin1String("]]"));
    return QLatin1Char('[') + quoted + QLatin1Char(']');
}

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
