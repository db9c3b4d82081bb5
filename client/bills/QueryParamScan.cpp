// The ":name" scanner of query texts (see QueryParamScan.h).
#include "bills/QueryParamScan.h"

#include "protocol/SqlPlaceholders.h"

// Names are kept in the spelling of their first use and a later name that differs only in case is
// skipped, so ":a and :A and :b" gives "a" and "b".
QStringList QueryParamNames(const QString &sql)
{
    QStringList names;
    ForEachSqlParam(sql, SqlMarks::QuotesOnly, [&](qsizetype, QStringView name) {
        if (!names.contains(name, Qt::CaseInsensitive))
            names << name.toString();
    });
    return names;
}

QString ReplaceQueryParams(const QString &sql, const QMap<QString, QString> &values)
{
    QString out;
    qsizetype done = 0;
    ForEachSqlParam(sql, SqlMarks::QuotesOnly, [&](qsizetype start, QStringView name) {
        const auto it = values.constFind(name.toString());
        if (it == values.constEnd())
            return;
        out += QStringView(sql).sliced(done, start - done);
        out += *it;
        // The scanner's start is the colon's position, so the next copy begins past colon and
        // name: ":id" at 7 sets done to 10.
        done = start + 1 + name.size();
    });
    return out + sql.mid(done);
}
