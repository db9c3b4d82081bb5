// The demo's bills read their rows by key without walking a table whole: a company's volume of
// lines makes every such walk a wait on each open, save and audit.
#include "demo/DemoAccount.h"
#include "tsql/ChineseCollation.h"

#include <QDir>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sqlite3.h>

namespace {

int CollateCi(void *, int n1, const void *p1, int n2, const void *p2)
{
    return appserver::tsql::compareCiTrimmed(static_cast<const char *>(p1), n1, static_cast<const char *>(p2), n2);
}

// The plan's steps, one line each.
QStringList Plan(sqlite3 *db, const QByteArray &sql)
{
    QStringList out;
    sqlite3_stmt *st = nullptr;
    const QByteArray eqp = "EXPLAIN QUERY PLAN " + sql;
    if (sqlite3_prepare_v2(db, eqp.constData(), -1, &st, nullptr) != SQLITE_OK)
        return {QStringLiteral("cannot plan: ") + QString::fromUtf8(sqlite3_errmsg(db))};
    while (sqlite3_step(st) == SQLITE_ROW)
        out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 3)));
    sqlite3_finalize(st);
    return out;
}

TEST(DemoKeyLookup, BillStatementsSearchAnIndex)
{
    QTemporaryDir folder;
    QString message;
    ASSERT_TRUE(appserver::demo::PrepareDemoData(folder.path(), false, &message)) << message.toStdString();
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QDir(folder.path()).filePath("DEMODATA.db").toUtf8().constData(), &db,
                              SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_create_collation_v2(db, "TSQL_CI", SQLITE_UTF8, nullptr, CollateCi, nullptr);
    // The statements as the server hands them to SQLite, with the table each must search.
    const struct {
        const char *table;
        const char *sql;
    } lookups[] = {
        {"POOrderDelivery", "select * from POOrderDelivery where MASVKI='{A}' Order By MASVKI,DMASVKI,FEntryID"},
        {"SOOrderEntry", "select * from SOOrderEntry where MASVKI='{A}'"},
        {"SOOutStockEntry", "select * from SOOutStockEntry where MASVKI='{A}'"},
        {"SOReturnEntry", "select * from SOReturnEntry where MASVKI='{A}'"},
        {"POInStock", "SELECT COUNT(1) FROM POInStock WHERE VKI<>'{A}' and FSupplier='S001' and FDeliveryNo='SH1'"},
        {"FIFOCost", "SELECT IFNULL((SELECT SUM(FQty) FROM FIFOCost WHERE FLayer = '{A}'),0)"},
        {"SOOrderVersion", "SELECT FVersion FROM SOOrderVersion WHERE VKI='{A}' ORDER BY FVersion"},
    };
    for (const auto &l : lookups) {
        const QStringList plan = Plan(db, l.sql);
        const bool searched = !plan.filter(QStringLiteral("SEARCH %1 USING").arg(QLatin1String(l.table))).isEmpty();
        EXPECT_TRUE(searched && plan.filter(QRegularExpression(QStringLiteral("^SCAN (?!CONSTANT ROW)"))).isEmpty())
            << l.sql << "\n  " << plan.join(QStringLiteral("\n  ")).toStdString();
    }
    sqlite3_close(db);
}

} // namespace
