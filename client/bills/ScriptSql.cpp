// Placeholders of script SQL texts (see ScriptSql.h).
#include "bills/ScriptSql.h"

#include "protocol/SqlPlaceholders.h"

namespace fieldscript {

QString ScriptSqlText(const QString &scriptValue)
{
    QString sql = scriptValue;
    // Every "/" becomes "," first, then each ",," turns back into one "/": "a//b" gives "a,,b" and
    // then "a/b", while "x/y" ends as "x,y".
    sql.replace(QLatin1Char('/'), QLatin1Char(','));
    sql.replace(QLatin1String(",,"), QLatin1String("/"));
    return sql;
}

QString FillPlaceholders(const QString &sql, const QList<QPair<QString, QString>> &values)
{
    QList<SqlPlaceholderValue> fills;
    for (const auto &[name, value] : values)
        fills.append({name, {value}, false, false, true});
    return FillSqlPlaceholders(sql, fills, {true, Qt::CaseSensitive});
}

} // namespace fieldscript
