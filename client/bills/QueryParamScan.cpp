// The ":name" scanner of query texts (see QueryParamScan.h).
#include "bills/QueryParamScan.h"

#include <functional>

namespace {

bool NameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Calls found(start, length, name) for each parameter; start is at its ":".
void Scan(const QString &sql, const std::function<void(qsizetype, qsizetype, const QString &)> &found)
{
    QChar quote;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            continue;
        }
        if (c != QLatin1Char(':'))
            continue;
        if (i + 1 < sql.size() && sql[i + 1] == QLatin1Char(':')) {
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        while (end < sql.size() && NameChar(sql[end]))
            ++end;
        if (end > i + 1) {
            found(i, end - i, sql.mid(i + 1, end - i - 1));
            i = end - 1;
        }
    }
}

} // namespace

QStringList QueryParamNames(const QString &sql)
{
    QStringList names;
    Scan(sql, [&](qsizetype, qsizetype, const QString &name) {
        if (!names.contains(name, Qt::CaseInsensitive))
            names << name;
    });
    return names;
}

QString ReplaceQueryParams(const QString &sql, const QMap<QString, QString> &values)
{
    QString out;
    qsizetype done = 0;
    Scan(sql, [&](qsizetype start, qsizetype length, const QString &name) {
        const auto it = values.constFind(name);
        if (it == values.constEnd())
            return;
        out += sql.mid(done, start - done) + *it;
        done = start + length;
    });
    return out + sql.mid(done);
}
