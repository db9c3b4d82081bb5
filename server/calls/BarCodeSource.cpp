// The source rows of a scanned code, read as the picker of the same list reads them.
#include "calls/BarCodeSource.h"

#include "calls/CallState.h"
#include "protocol/SqlQuote.h"
#include "tsql/Session.h"

#include <QRegularExpression>

namespace appserver::calls {

namespace {

bool Identifier(const QString &name)
{
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return identifier.match(name).hasMatch();
}

// The source list's columns: its flagged fields in the list's order, each name once
// (a derived table may not repeat one).
QString ListColumns(tsql::Session &session, const QString &systemDb, qint64 fid)
{
    const tsql::BatchResult rows = session.execute(
        QStringLiteral("SELECT FTableType, FFiled, FDataType, FDisplayFiled FROM TClassBillEntry WHERE FID = ") +
            QString::number(fid) +
            QStringLiteral(" AND FIsSrurceList = 1 ORDER BY CASE WHEN FTableType = 'FTableName' THEN 'FA' ELSE "
                           "FTableType END, FIndex"),
        systemDb);
    if (!rows.ok || rows.resultSets.empty())
        return {};
    QStringList names, columns;
    for (const auto &row : rows.resultSets.front().rows) {
        if (row.size() < 4)
            continue;
        const QString type = row[0].toString().trimmed(), field = row[1].toString().trimmed();
        const QString dataType = row[2].toString().trimmed(), shown = row[3].toString().trimmed();
        if (!Identifier(type) || !Identifier(field) || names.contains(field, Qt::CaseInsensitive))
            continue;
        const bool computed = dataType == QLatin1String("Select") || dataType == QLatin1String("SelectPrice");
        if (computed && shown.isEmpty())
            continue;
        names << field;
        columns << (computed ? shown + QStringLiteral(" AS ") + field : type + QLatin1Char('.') + field);
    }
    return columns.join(QLatin1Char(','));
}

} // namespace

BarCodeSourceSql BuildBarCodeSourceSql(tsql::Session &session, const QString &systemDb, qint64 fid, bool redList,
                                       const QString &where, const QString &field, const QString &code)
{
    if (!Identifier(field))
        return {{}, QStringLiteral("bad arguments")};
    const tsql::BatchResult module = session.execute(
        QStringLiteral("SELECT FTableName, FVTableListStr, FVTableRListStr FROM TClassBill WHERE FID = ") +
            QString::number(fid),
        systemDb);
    if (!module.ok || module.resultSets.empty() || module.resultSets.front().rows.empty())
        return {{}, module.ok ? QStringLiteral("no module %1").arg(fid) : ErrorOf(module)};
    const auto &row = module.resultSets.front().rows.front();
    if (row.size() < 3)
        return {{}, QStringLiteral("no module %1").arg(fid)};
    const QString table = row[0].toString().trimmed();
    const QString list = row[redList ? 2 : 1].toString().trimmed();
    QString from, columns;
    if (!list.isEmpty()) {
        from = list;
        columns = ListColumns(session, systemDb, fid);
    }
    if (columns.isEmpty()) {
        if (!Identifier(table))
            return {{}, QStringLiteral("bad table name")};
        from = table + QStringLiteral(" AS FTableName");
        columns = QStringLiteral("FTableName.*");
    }
    // The where text names the source's fields by the list's aliases, so it goes inside.
    return {QStringLiteral("SELECT *, NEWID() AS Newid FROM (SELECT ") + columns + QStringLiteral(" FROM ") + from +
                QLatin1Char(' ') + where + QStringLiteral(") AS L WHERE L.[") + field + QStringLiteral("] = ") +
                QuotedSql(code),
            {}};
}

} // namespace appserver::calls
