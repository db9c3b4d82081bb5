// The demo's bills read their rows by key without walking a table whole: a company's volume of
// lines makes every such walk a wait on each open, save and audit. Publishing a class again keeps
// those indexes.
#include "definitions/ClassPublisher.h"
#include "demo/DemoAccount.h"
#include "demo/SessionDefinitionServer.h"
#include "tsql/ChineseCollation.h"
#include "tsql/Session.h"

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

// The company database of a fresh demo, read-only, with the server's collation.
sqlite3 *OpenCompany(const QTemporaryDir &folder)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QDir(folder.path()).filePath("DEMODATA.db").toUtf8().constData(), &db, SQLITE_OPEN_READONLY,
                        nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_create_collation_v2(db, "TSQL_CI", SQLITE_UTF8, nullptr, CollateCi, nullptr);
    return db;
}

// Every index of the company database: its table and its creation text.
QStringList Indexes(const QTemporaryDir &folder)
{
    sqlite3 *db = OpenCompany(folder);
    QStringList out;
    sqlite3_stmt *st = nullptr;
    if (db && sqlite3_prepare_v2(db,
                                 "SELECT tbl_name || ': ' || sql FROM sqlite_master WHERE type = 'index' AND sql IS "
                                 "NOT NULL ORDER BY name",
                                 -1, &st, nullptr) == SQLITE_OK)
        while (sqlite3_step(st) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

TEST(DemoKeyLookup, BillStatementsSearchAnIndex)
{
    QTemporaryDir folder;
    QString message;
    ASSERT_TRUE(appserver::demo::PrepareDemoData(folder.path(), false, &message)) << message.toStdString();
    sqlite3 *db = OpenCompany(folder);
    ASSERT_NE(db, nullptr);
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
        // A number used twice, guarded at the save.
        {"POInStock", "SELECT count(*) FROM POInStock WHERE (FBillNo = ('RK1') COLLATE TSQL_CI) AND NOT (VKI = '{A}')"},
        {"SOOrder", "SELECT count(*) FROM SOOrder WHERE (FBillNo = ('XS1') COLLATE TSQL_CI) AND NOT (VKI = '{A}')"},
        {"SOOutStock",
         "SELECT count(*) FROM SOOutStock WHERE (FBillNo = ('CK1') COLLATE TSQL_CI) AND NOT (VKI = '{A}')"},
        // Names shown beside a bill's numbers, and a sales order's audit counting the customer's orders.
        {"Stock", "SELECT POInStock.VKI, Stock.FName FROM POInStock LEFT JOIN Stock ON (POInStock.FStock = "
                  "(Stock.FNumber) COLLATE TSQL_CI) WHERE POInStock.VKI = '{A}'"},
        {"Customer", "UPDATE Customer SET FOpenOrders = FOpenOrders + 1 FROM SOOrder WHERE (Customer.FNumber = "
                     "(SOOrder.FCustomer) COLLATE TSQL_CI) AND (SOOrder.VKI = '{A}')"},
        // The pick lists of a delivery from orders and of a return from deliveries: lines not yet taken.
        {"SOOutStockEntry",
         "SELECT SOOrderEntry.VKI FROM SOOrderEntry WHERE SOOrderEntry.MASVKI = '{A}' AND NOT EXISTS "
         "(SELECT 1 FROM SOOutStockEntry WHERE SOOutStockEntry.FOrderInterID = SOOrderEntry.VKI)"},
        {"SOReturnEntry",
         "SELECT SOOutStockEntry.VKI FROM SOOutStockEntry WHERE SOOutStockEntry.MASVKI = '{A}' AND NOT "
         "EXISTS (SELECT 1 FROM SOReturnEntry WHERE SOReturnEntry.FOrderInterID = SOOutStockEntry.VKI)"},
        {"SOOrderParam", "SELECT * FROM SOOrderParam WHERE MASVKI = '{A}'"},
        // The sales order's audit rule: the delivery made from it.
        {"SOOutStock", "SELECT VKI FROM SOOutStock WHERE FSrurceVKI = '{A}'"},
        {"FIFOCost", "SELECT FLayer, FQty FROM FIFOCost WHERE FBillVKI = '{A}'"},
        // The MRP run and its plan.
        {"MRPPlanEntry", "SELECT count(*) FROM MRPPlanEntry WHERE (MASVKI = ('{A}') COLLATE TSQL_CI)"},
        {"MRPPlanResult", "SELECT * FROM MRPPlanResult WHERE (MASVKI = ('{A}') COLLATE TSQL_CI)"},
        {"PRODCDCSEntry", "SELECT MINQTY, MAXQTY, MUQTY FROM PRODCDCSEntry WHERE MASVKI = '{A}'"},
        {"Bom", "SELECT BomEntry.FItem FROM Bom JOIN BomEntry ON (BomEntry.MASVKI = Bom.VKI) WHERE (Bom.FItem = "
                "('I0001') COLLATE TSQL_CI)"},
        {"BomEntry", "SELECT BomEntry.FItem FROM Bom JOIN BomEntry ON (BomEntry.MASVKI = Bom.VKI) WHERE (Bom.FItem = "
                     "('I0001') COLLATE TSQL_CI)"},
        // A user's grid layout and the module list's saved filters.
        {"GridSeting", "SELECT * FROM GridSeting WHERE UserID = 'AD' AND Moduleid = 'Zelvo0201' AND FromType = 'Bill'"},
        {"TModCase", "SELECT ID, CaseName FROM TModCase WHERE (Module = ('Zelvo0201') COLLATE TSQL_CI) AND (UserID = "
                     "('AD') COLLATE TSQL_CI)"},
        {"TModCaseEntry", "SELECT * FROM TModCaseEntry WHERE ID = 1"},
    };
    for (const auto &l : lookups) {
        const QStringList plan = Plan(db, l.sql);
        const bool searched = !plan.filter(QStringLiteral("SEARCH %1 USING").arg(QLatin1String(l.table))).isEmpty();
        // An index SQLite builds for the one statement walks the table as a scan does.
        EXPECT_TRUE(searched && plan.filter(QRegularExpression(QStringLiteral("^SCAN (?!CONSTANT ROW)"))).isEmpty() &&
                    plan.filter(QStringLiteral("AUTOMATIC")).isEmpty())
            << l.sql << "\n  " << plan.join(QStringLiteral("\n  ")).toStdString();
    }
    sqlite3_close(db);
}

// Publishing rebuilds a table whose column it alters; every class published again over the demo
// leaves each index as it was.
TEST(DemoKeyLookup, PublishingEveryClassAgainKeepsTheIndexes)
{
    QTemporaryDir folder;
    QString message;
    ASSERT_TRUE(appserver::demo::PrepareDemoData(folder.path(), false, &message)) << message.toStdString();
    const QStringList before = Indexes(folder);
    ASSERT_FALSE(before.isEmpty());
    {
        appserver::tsql::Session session(folder.path(), QStringLiteral("DEMODATA"));
        appserver::demo::SessionDefinitionServer server(session);
        zelvo::defs::ClassPublisher publisher(server, QStringLiteral("DEMOSYS"), QStringLiteral("DEMODATA"));
        zelvo::defs::DefRows classes;
        ASSERT_TRUE(server.Rows(QStringLiteral("DEMOSYS"), QStringLiteral("select FID from DTClassBill order by FID"),
                                &classes, &message))
            << message.toStdString();
        for (const zelvo::defs::DefRow &c : classes)
            publisher.PublishClass(c.integer(QStringLiteral("FID")));
        EXPECT_EQ(publisher.Counts().classesPublished, int(classes.size()));
        EXPECT_GT(publisher.Counts().columnsAltered, 0) << "no table was rebuilt";
    }
    EXPECT_EQ(Indexes(folder), before);
}

} // namespace
