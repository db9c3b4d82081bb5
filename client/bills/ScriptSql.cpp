// Placeholders of script SQL texts (see ScriptSql.h).
#include "bills/ScriptSql.h"

#include "protocol/SqlQuote.h"

#include <QRegularExpression>

#include <algorithm>

namespace fieldscript {

namespace {

bool NameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

QString AsSqlValue(const QString &value, bool insideLiteral)
{
    if (insideLiteral)
        return SqlQuotesDoubled(value);
    static const QRegularExpression number(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    return number.match(value).hasMatch() ? value : QuotedSql(value);
}

} // namespace

QString ScriptSqlText(const QString &scriptValue)
{
    QString sql = scriptValue;
    sql.replace(QLatin1Char('/'), QLatin1Char(','));
    sql.replace(QLatin1String(",,"), QLatin1String("/"));
    return sql;
}

QString FillPlaceholders(const QString &sql, const QList<QPair<QString, QString>> &values)
{
    QString out;
    out.reserve(sql.size());
    bool inLiteral = false;
    for (qsizetype i = 0; i < sql.size();) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'')) {
            inLiteral = !inLiteral;
            out += c;
            ++i;
            continue;
        }
        if (c != QLatin1Char(':')) {
            out += c;
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        while (end < sql.size() && NameChar(sql[end]))
            ++end;
        const QString name = sql.mid(i + 1, end - i - 1);
        const auto it = std::find_if(values.begin(), values.end(), [&](const auto &v) { return v.first == name; });
        if (name.isEmpty() || it == values.end()) {
            out += sql.mid(i, end - i);
        } else {
            out += AsSqlValue(it->second, inLiteral);
        }
        i = end;
    }
    return out;
}

} // namespace fieldscript
