// A company's volume in a bench's own account: bills of many lines in the tables a click reads by
// key, so that a statement that walks a table whole costs what it costs at a customer.
#pragma once

#include "tsql/Session.h"

#include <QString>
#include <QStringList>

#include <cstdio>

namespace bench {

// Bills and lines per bill of a filled line table (100 000 lines over 5 000 bills).
constexpr int VolumeBills = 5000;
constexpr int VolumeLinesPerBill = 20;

// Set BILL_BENCH_VOLUME to run a bench over the filled tables.
inline bool VolumeWanted()
{
    return qEnvironmentVariableIsSet("BILL_BENCH_VOLUME");
}

// A key of its own per filled row: `kind` tells tables and columns apart (0: the bills' own keys,
// which their lines' MASVKI name), a and b number the bill and the line.
inline QString VolumeKey(int kind, const QString &a, const QString &b)
{
    return QStringLiteral("'{E%1' + RIGHT('00000' + CONVERT(varchar(10), %2), 5) + '-0000-0000-0000-' + "
                          "RIGHT('000000000000' + CONVERT(varchar(12), %3), 12) + '}'")
        .arg(kind, 2, 16, QLatin1Char('0'))
        .arg(a, b);
}

// One value per column of a filled row: its keys its own, the bill's key in MASVKI, items spread
// over the demo's 1 200, other keys pointing nowhere, figures 1.
inline QString VolumeValue(const appserver::tsql::Column &c, int table, int column, bool lines)
{
    const QString bill = QStringLiteral("a.n"), line = lines ? QStringLiteral("b.n") : QStringLiteral("0");
    const QString name = c.name.toUpper();
    if (name == QLatin1String("VKI"))
        return VolumeKey(lines ? table : 0, bill, line);
    if (name == QLatin1String("MASVKI"))
        return VolumeKey(0, bill, QStringLiteral("0"));
    if (name == QLatin1String("FVERSION"))
        return QStringLiteral("'V1'");
    if (name == QLatin1String("FENTRYID"))
        return line;
    if (name == QLatin1String("FBILLNO"))
        return QStringLiteral("'VB%1-' + CONVERT(varchar(10), a.n)").arg(table);
    if (name == QLatin1String("FITEM") || name == QLatin1String("FMATERIALID"))
        return QStringLiteral("'I' + RIGHT('0000' + CONVERT(varchar(10), (a.n * 20 + ") + line +
               QStringLiteral(") % 1200 + 1), 4)");
    if (c.type.kind == appserver::tsql::FieldKind::Guid ||
        (c.type.isText() && (name.endsWith(QLatin1String("VKI")) || name.endsWith(QLatin1String("INTERID")))))
        return VolumeKey(10 + column % 6, bill, line);
    if (c.type.kind == appserver::tsql::FieldKind::DateTime)
        return QStringLiteral("GETDATE()");
    if (c.type.isNumeric())
        return QStringLiteral("1");
    if (c.type.isText())
        return c.nullable ? QStringLiteral("NULL") : QStringLiteral("'v'");
    return QStringLiteral("NULL");
}

// Fills each header table with VolumeBills bills and each line table with VolumeLinesPerBill lines
// for each of them (the lines' MASVKI names the bill). History tables take the same rows under one
// version. Tables the account lacks are passed by.
inline void FillVolume(const QString &dataDir, const QStringList &headers, const QStringList &lines)
{
    appserver::tsql::Session session(dataDir, QStringLiteral("DEMODATA"));
    session.execute(QStringLiteral("CREATE TABLE BenchNumbers (n int NOT NULL)\n"
                                   "DECLARE @i int SET @i = 1\n"
                                   "WHILE @i <= %1 BEGIN INSERT INTO BenchNumbers (n) VALUES (@i) SET @i = @i + 1 END")
                        .arg(VolumeBills),
                    QStringLiteral("DEMODATA"));
    int table = 0;
    const auto fill = [&](const QString &name, bool isLines) {
        ++table;
        const auto info = session.tableInfo(name);
        if (!info)
            return;
        QStringList columns, values;
        for (int i = 0; i < int(info->columns.size()); ++i) {
            if (!info->identity.empty() && info->identity[i])
                continue;
            columns << info->columns[i].name;
            values << VolumeValue(info->columns[i], table, i, isLines);
        }
        const QString sql =
            QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM BenchNumbers a%4")
                .arg(name, columns.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")),
                     isLines ? QStringLiteral(" CROSS JOIN BenchNumbers b WHERE b.n <= %1").arg(VolumeLinesPerBill)
                             : QString());
        const auto r = session.execute(sql, QStringLiteral("DEMODATA"));
        if (!r.ok)
            std::fprintf(stderr, "volume fill of %s: %s\n", qPrintable(name), qPrintable(r.error.text()));
    };
    for (const QString &h : headers)
        fill(h, false);
    for (const QString &l : lines)
        fill(l, true);
    session.execute(QStringLiteral("DROP TABLE BenchNumbers"), QStringLiteral("DEMODATA"));
}

// The bill tables the bill benches read: headers, lines and their history copies.
inline void FillBillVolume(const QString &dataDir)
{
    FillVolume(dataDir,
               {QStringLiteral("POOrder"), QStringLiteral("POInStock"), QStringLiteral("SOOrder"),
                QStringLiteral("SOOutStock"), QStringLiteral("POOrderVersion"), QStringLiteral("SOOrderVersion")},
               {QStringLiteral("POOrderEntry"), QStringLiteral("POOrderDelivery"), QStringLiteral("POInStockEntry"),
                QStringLiteral("SOOrderEntry"), QStringLiteral("SOOutStockEntry"), QStringLiteral("ReviewEntry"),
                QStringLiteral("FIFOLayer"), QStringLiteral("POOrderEntryVersion"),
                QStringLiteral("POOrderDeliveryVersion"), QStringLiteral("SOOrderEntryVersion")});
}

} // namespace bench
