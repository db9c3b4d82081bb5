#include "protocol/SqlQuote.h"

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
