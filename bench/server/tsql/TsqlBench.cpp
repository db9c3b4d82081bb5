// Parse-and-translate time of the client's texts beside SQLite's own prepare of the translated
// SQL, and the run time of a 200-statement batch.
#include "tsql/ChineseCollation.h"
#include "tsql/Engine.h"
#include "tsql/Parser.h"
#include "tsql/Session.h"
#include "tsql/Translator.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace appserver::tsql;

namespace {

const char *kDefinitionQuery =
    " SELECT t.FNumber, t.FName, t.FTableName, c.FID, c.FIndex, c.FFiled, c.FFiledDesc, c.FDataType, c.FFormatStr, c.FVFieldName,"
    " c.FDisplayFiled, c.FDataLong, c.FIsList, c.FKeyFiled, c.FRequired, c.FIsSetFiled, c.Fdefault, c.FLookUpTableID, T2.FLookUpFags,"
    " CASE WHEN T2.FLookUpFags=1 THEN T2.FTableName+'_V' ELSE T2.FTableName END AS FLookUpTableName, T2.FNumber AS FLookUpFNumber,"
    " c.FComboBoxKey, c.FComboBoxStr FROM [SYS].dbo.TClassBill AS t INNER JOIN [SYS].dbo.TClassBillEntry AS c ON t.FID = c.FID"
    " LEFT OUTER JOIN [SYS].dbo.TClassBill AS T2 ON c.FLookUpTableID = T2.FID where c.FTableType='FTableName' and t.FNumber= N'X0101'"
    " ORDER BY CASE WHEN c.FTableType='FTableName' THEN 'FA' ELSE c.FTableType END, FIndex";

struct Fixture {
    Fixture()
    {
        // Both databases are created in the temporary directory before the engine opens, and the
        // engine starts in CO. The setup batch then switches with "use SYS" to create the two
        // definition tables and back with "use CO" to create ICBal, all in one runBatch.
        Session::createDatabase(dir.path(), QStringLiteral("SYS"));
        Session::createDatabase(dir.path(), QStringLiteral("CO"));
        engine = std::make_unique<Engine>(dir.path(), QStringLiteral("CO"));
        BatchResult r = engine->runBatch(QStringLiteral(
            "use SYS create table TClassBill (FID int primary key, FNumber varchar(20), FName nvarchar(50), FTableName varchar(50), FLookUpFags bit)"
            " create table TClassBillEntry (FID int, FIndex int, FTableType varchar(20), FFiled varchar(50), FFiledDesc nvarchar(50),"
            " FDataType varchar(20), FFormatStr varchar(50), FVFieldName varchar(50), FDisplayFiled varchar(200), FDataLong int, FIsList bit,"
            " FKeyFiled varchar(50), FRequired bit, FIsSetFiled bit, Fdefault nvarchar(100), FLookUpTableID int, FComboBoxKey ntext, FComboBoxStr ntext)"
            " use CO create table ICBal (VKI uniqueidentifier, FStock int, FMaterialID int, FQty decimal(18,2), FName nvarchar(50))"));
        // Without the schema, every later benchmark would time failing statements, so a setup
        // error aborts the run with the engine's error text.
        if (!r.ok)
            qFatal("%s", qPrintable(r.error.text()));
        QStringList stmts;
        // The 200 statements cycle through four select shapes by i % 4, so there are 50 of each.
        // For example, i = 5 takes case 1 and i = 7 takes the default case.
        for (int i = 0; i < 200; ++i) {
            switch (i % 4) {
            case 0:
                // QString::arg replaces every %1 with i, and the "%" in 'a%' stays because no
                // digit follows it. For example, i = 0 gives "isnull(FQty,0)+0 AS Q ... where
                // FStock=0".
                stmts
                    << QStringLiteral(
                           "select FStock, FMaterialID, isnull(FQty,0)+%1 AS Q from ICBal where FStock=%1 and FName like 'a%' order by FMaterialID")
                           .arg(i);
                break;
            case 1:
                stmts
                    << QStringLiteral(
                           "SELECT I.FName + ':' + CONVERT(varchar(10), I.FQty) FROM ICBal I LEFT JOIN (SELECT FStock, SUM(FQty) AS FQty FROM ICBal GROUP BY FStock) AS A ON I.FStock = A.FStock WHERE A.FQty > %1")
                           .arg(i);
                break;
            case 2:
                // Two chained arg calls fill %1 and then %2. For example, i = 2 gives "in (2, 3,
                // 3)", so the list can repeat a value.
                stmts
                    << QStringLiteral(
                           "select count(0) from ICBal where VKI='{6F9619FF-8B86-D011-B42D-00C04FC964FF}' and FMaterialID in (%1, %2, 3)")
                           .arg(i)
                           .arg(i + 1);
                break;
            default:
                // Only i % 4 == 3 reaches this case. For example, i = 3 gives FName = N'x3'.
                stmts
                    << QStringLiteral(
                           "select top 5 CASE WHEN FQty > 0 THEN 'in' ELSE 'out' END, FName from ICBal where FName = N'x%1' order by FName desc")
                           .arg(i);
                break;
            }
        }
        // The statements are joined by CRLF with no semicolons, so the parser has to find where
        // each statement ends across line breaks.
        batch = stmts.join(QStringLiteral("\r\n"));
        // The texts are parsed and translated once here, so the SqlitePrepare benchmarks time only
        // SQLite's prepare of the resulting SQL.
        std::vector<StmtP> parsed;
        ParseError pe;
        parseBatch(QString::fromUtf8(kDefinitionQuery), &parsed, &pe);
        // The cast to SelectStmt relies on the definition query parsing to one SELECT as its first
        // statement.
        definitionSql = Translator(*engine).select(*static_cast<SelectStmt &>(*parsed[0]).select, nullptr).sql;
        parseBatch(batch, &parsed, &pe);
        // All four batch shapes are selects, so each parsed statement can be cast to SelectStmt.
        // batchSql keeps the translated texts in batch order.
        for (const StmtP &s : parsed)
            batchSql << Translator(*engine).select(*static_cast<SelectStmt &>(*s).select, nullptr).sql;
    }
    // The directory is declared before the engine, so it exists when the constructor body uses its
    // path, and it is destroyed only after the engine.
    QTemporaryDir dir;
    std::unique_ptr<Engine> engine;
    QString batch;
    QString definitionSql;
    QStringList batchSql;
};

// The fixture is a function-local static, so it is built on the first call from whichever
// benchmark runs first. That call comes before the timing loop, so setup is never timed, and the
// fixture lives until exit.
Fixture &fixture()
{
    static Fixture f;
    return f;
}

// Parses the whole text and then translates each statement with a fresh Translator. DoNotOptimize
// keeps the result from being discarded. A parse failure aborts with the parser's message instead
// of timing an empty run.
void translateAll(const QString &text, Engine &e)
{
    std::vector<StmtP> parsed;
    ParseError pe;
    if (!parseBatch(text, &parsed, &pe))
        qFatal("%s", qPrintable(pe.message));
    for (const StmtP &s : parsed)
        benchmark::DoNotOptimize(Translator(e).select(*static_cast<SelectStmt &>(*s).select, nullptr));
}

// Compiles each SQL text and discards it without stepping, so only SQLite's prepare cost is
// measured. The length passed is the UTF-8 byte count, so no terminator is needed. Any prepare
// error aborts with SQLite's message.
void prepareAll(const QStringList &sqls, sqlite3 *db)
{
    for (const QString &sql : sqls) {
        const QByteArray b = sql.toUtf8();
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, b.constData(), int(b.size()), &st, nullptr) != SQLITE_OK)
            qFatal("%s", sqlite3_errmsg(db));
        sqlite3_finalize(st);
    }
}

void BM_DefinitionQuery_ParseTranslate(benchmark::State &state)
{
    Fixture &f = fixture();
    // The text is converted once outside the loop, so the UTF-16 conversion is not timed.
    const QString text = QString::fromUtf8(kDefinitionQuery);
    for (auto _ : state)
        translateAll(text, *f.engine);
}
BENCHMARK(BM_DefinitionQuery_ParseTranslate)->Unit(benchmark::kMicrosecond);

// No fixture is needed here because parsing alone uses no engine. Subtracting this from the
// ParseTranslate time leaves roughly the translation share.
void BM_DefinitionQuery_ParseOnly(benchmark::State &state)
{
    const QString text = QString::fromUtf8(kDefinitionQuery);
    for (auto _ : state) {
        std::vector<StmtP> parsed;
        ParseError pe;
        benchmark::DoNotOptimize(parseBatch(text, &parsed, &pe));
    }
}
BENCHMARK(BM_DefinitionQuery_ParseOnly)->Unit(benchmark::kMicrosecond);

void BM_DefinitionQuery_TranslateOnly(benchmark::State &state)
{
    Fixture &f = fixture();
    // The parsed vector must outlive the loop, because s refers into the statement it owns.
    std::vector<StmtP> parsed;
    ParseError pe;
    parseBatch(QString::fromUtf8(kDefinitionQuery), &parsed, &pe);
    const Select &s = *static_cast<SelectStmt &>(*parsed[0]).select;
    for (auto _ : state)
        benchmark::DoNotOptimize(Translator(*f.engine).select(s, nullptr));
}
BENCHMARK(BM_DefinitionQuery_TranslateOnly)->Unit(benchmark::kMicrosecond);

void BM_DefinitionQuery_SqlitePrepare(benchmark::State &state)
{
    Fixture &f = fixture();
    // The one-element list is built inside the loop, so its small construction cost is part of
    // each timed round.
    for (auto _ : state)
        prepareAll({f.definitionSql}, f.engine->db);
}
BENCHMARK(BM_DefinitionQuery_SqlitePrepare)->Unit(benchmark::kMicrosecond);

void BM_Batch200_ParseTranslate(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state)
        translateAll(f.batch, *f.engine);
}
BENCHMARK(BM_Batch200_ParseTranslate)->Unit(benchmark::kMicrosecond);

void BM_Batch200_SqlitePrepare(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state)
        prepareAll(f.batchSql, f.engine->db);
}
BENCHMARK(BM_Batch200_SqlitePrepare)->Unit(benchmark::kMicrosecond);

// This times the full path: parse, translate, prepare and run for all 200 statements. No benchmark
// in this file inserts into ICBal, so the statements run against an empty table.
void BM_Batch200_Execute(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        BatchResult r = f.engine->runBatch(f.batch);
        if (!r.ok)
            qFatal("%s", qPrintable(r.error.text()));
    }
}
BENCHMARK(BM_Batch200_Execute)->Unit(benchmark::kMicrosecond);

// The statements of a save, each run with a new key as a new bill's save sends them: with the
// literals lifted (argument 1, the server's way) and parsed and translated as written (0).
void BM_KeyedStatements_Execute(benchmark::State &state)
{
    Fixture &f = fixture();
    f.engine->liftLiterals = state.range(0) != 0;
    // Each text takes the key through %1. In the fourth text, the "%" of 'a%' is left alone
    // because no digit follows it.
    const QString texts[] = {
        QStringLiteral(
            "UPDATE ICBal SET FQty = ICBal.FQty - A.FQty FROM ICBal INNER JOIN (SELECT FStock, SUM(FQty) AS FQty "
            "FROM ICBal WHERE (VKI ='%1') GROUP BY FStock) AS A ON ICBal.FStock = A.FStock"),
        QStringLiteral(
            "UPDATE ICBal SET FQty = CASE WHEN ICBal.FQty IS NULL THEN 0 ELSE ICBal.FQty END WHERE (VKI = '%1')"),
        QStringLiteral("select * from ICBal where VKI='%1'"),
        QStringLiteral(
            "select FStock, FMaterialID, isnull(FQty,0) AS Q from ICBal where VKI = '%1' and FName like 'a%' order by FMaterialID"),
        QStringLiteral("Delete from ICBal where VKI='%1' and FName='AD'"),
    };
    // n increases every round, so no two rounds send the same key. The last GUID group becomes n
    // as twelve zero-padded digits, for example 000000000001 for n = 1.
    int n = 0;
    // One transaction, as a bill's save runs them: SQLite's file locks are taken once.
    f.engine->beginTran(1);
    for (auto _ : state) {
        const QString key = QStringLiteral("{6F9619FF-8B86-D011-B42D-%1}").arg(++n, 12, 10, QLatin1Char('0'));
        for (const QString &text : texts) {
            // Each of the five statements runs as its own batch, and a failed one aborts the run.
            BatchResult r = f.engine->runBatch(text.arg(key));
            if (!r.ok)
                qFatal("%s", qPrintable(r.error.text()));
        }
    }
    f.engine->commitTran(1);
    f.engine->liftLiterals = true;
    // The value 5 times the iteration count over the elapsed time is statements per second.
    // kInvert turns that into time per statement, so a 100 µs round gives 20 µs.
    state.counters["us_per_statement"] = benchmark::Counter(
        double(std::size(texts)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// Registers two runs, argument 0 (literals as written) and then argument 1 (literals lifted).
BENCHMARK(BM_KeyedStatements_Execute)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The guard a stored bill's save puts before its changes: the bill's 200 lines must be those the
// window read. Argument 0: their number and keys; 1: their number alone.
void BM_LinesGuard_Execute(benchmark::State &state)
{
    Fixture &f = fixture();
    // Both argument runs share the fixture's database, so Lines is created and filled only once. A
    // second "create table" would fail.
    static bool made = false;
    const QString bill = QStringLiteral("{11111111-2222-3333-4444-555555555555}");
    QStringList keys;
    for (int i = 0; i < 200; ++i)
        keys << QStringLiteral("'{6F9619FF-8B86-D011-B42D-%1}'").arg(i, 12, 10, QLatin1Char('0'));
    if (!made) {
        QString sql = QStringLiteral("create table Lines (VKI varchar(40) primary key, MASVKI varchar(40), FQty int)");
        for (const QString &k : keys)
            sql += QStringLiteral(" insert into Lines values (%1, '%2', 1)").arg(k, bill);
        BatchResult r = f.engine->runBatch(sql);
        if (!r.ok)
            qFatal("%s", qPrintable(r.error.text()));
        made = true;
    }
    const QString where = QStringLiteral(" FROM Lines WHERE (MASVKI='") + bill + QStringLiteral("')");
    // Lines holds exactly the 200 rows of this bill, so the count test is false. With argument 0,
    // every row's key is in the NOT IN list, so EXISTS is false too. RAISERROR therefore never
    // fires, and r.ok is expected every round.
    QString text = QStringLiteral("IF (SELECT COUNT(*)") + where + QStringLiteral(")<>200");
    if (state.range(0) == 0)
        text += QStringLiteral(" OR EXISTS (SELECT 1") + where + QStringLiteral(" AND VKI NOT IN (") +
                keys.join(QLatin1Char(',')) + QStringLiteral("))");
    text += QStringLiteral(" RAISERROR(N'changed',16,1)");
    for (auto _ : state) {
        BatchResult r = f.engine->runBatch(text);
        if (!r.ok)
            qFatal("%s", qPrintable(r.error.text()));
    }
}
BENCHMARK(BM_LinesGuard_Execute)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A 20 000 × 20 result through Session::execute, the path a large grid's query takes.
void BM_LargeSelect_Execute(benchmark::State &state)
{
    // The directory and session are statics built on the first call by the immediately invoked
    // lambda. The 20 000-row table is therefore filled once and kept for every round.
    static QTemporaryDir dir;
    static Session *session = [] {
        Session::createDatabase(dir.path(), QStringLiteral("BIG"));
        auto *s = new Session(dir.path(), QStringLiteral("BIG"));
        QString cols, vals;
        // Column types cycle every five columns: c0 int, c1 varchar(40), c2 decimal(18,2), c3
        // datetime, c4 nvarchar(50), then c5 int again. Only c0 gets no leading ", ".
        for (int c = 0; c < 20; ++c) {
            static const char *types[] = {"int", "varchar(40)", "decimal(18,2)", "datetime", "nvarchar(50)"};
            cols += QStringLiteral("%1c%2 %3")
                        .arg(c ? QStringLiteral(", ") : QString())
                        .arg(c)
                        .arg(QLatin1String(types[c % 5]));
        }
        BatchResult r = s->execute(QStringLiteral("create table B (%1)").arg(cols));
        if (!r.ok)
            qFatal("%s", qPrintable(r.error.text()));
        // All 20 000 inserts run inside one begin/commit pair.
        s->begin();
        for (int i = 0; i < 20000; ++i) {
            QStringList v;
            for (int c = 0; c < 20; ++c) {
                // Values follow the column type. For i = 3, c0 is 60, c1 is 'text 3', and c2 is
                // 3.25. The day field is 1 + i % 28, zero-padded to two digits, so it stays
                // between 01 and 28. The last kind is an N'' Unicode literal.
                switch (c % 5) {
                case 0: v << QString::number(i * 20 + c); break;
                case 1: v << QStringLiteral("'text %1'").arg(i); break;
                case 2: v << QStringLiteral("%1.25").arg(i); break;
                case 3: v << QStringLiteral("'2024-01-%1 08:00:00'").arg(1 + i % 28, 2, 10, QLatin1Char('0')); break;
                default: v << QStringLiteral("N'名称 %1'").arg(i); break;
                }
            }
            vals = QStringLiteral("insert into B values (%1)").arg(v.join(u','));
            r = s->execute(vals);
            if (!r.ok)
                qFatal("%s", qPrintable(r.error.text()));
        }
        s->commit();
        return s;
    }();
    for (auto _ : state) {
        BatchResult r = session->execute(QStringLiteral("select * from B"));
        // Checking the first result set's row count makes sure all 20 000 rows were fetched. A
        // short or failed result aborts the run.
        if (!r.ok || r.resultSets.front().rows.size() != 20000)
            qFatal("large select failed");
    }
}
BENCHMARK(BM_LargeSelect_Execute)->Unit(benchmark::kMillisecond);

// A stock bill's audit over 500 lines: first-in-first-out layers written by INSERT … SELECT with
// summing subqueries, and the stock raised by UPDATE … FROM a grouped subquery; decimal columns
// throughout, as the bills' tables hold them. Each round is rolled back.
void BM_StockAudit_Execute(benchmark::State &state)
{
    static QTemporaryDir dir;
    static Session *session = [] {
        Session::createDatabase(dir.path(), QStringLiteral("STOCK"));
        auto *s = new Session(dir.path(), QStringLiteral("STOCK"));
        QString sql = QStringLiteral(
            "create table Lines (VKI varchar(38) primary key, MASVKI varchar(38), FItem varchar(30), "
            "FQty decimal(18,2), FAmount decimal(18,2)) "
            "create table Used (FLayer varchar(38), FQty decimal(18,2)) "
            "create table Layers (VKI varchar(38), FItem varchar(30), FQty decimal(18,2), FOutQty decimal(18,2), "
            "FLeftQty decimal(18,2)) "
            "create table Stock (FItem varchar(30) primary key, FQty decimal(18,2), FAmount decimal(18,2)) ");
        // Each of the 500 lines gets its own item, and each item gets one Stock row with quantity
        // 10 and amount 15.
        for (int i = 0; i < 500; ++i)
            sql += QStringLiteral("insert into Lines values ('L%1', 'B1', 'I%1', 2, 3) insert into Stock values "
                                  "('I%1', 10, 15) ")
                       .arg(i);
        const BatchResult r = s->execute(sql);
        if (!r.ok)
            qFatal("%s", qPrintable(r.error.text()));
        return s;
    }();
    // Used stays empty, so both subqueries return NULL and ISNULL makes them 0. Each line
    // therefore yields a layer with FOutQty 0 and FLeftQty 2. Each item's stock goes from 10 to 12
    // and from 15 to 18.
    const QString audit = QStringLiteral(
        "INSERT INTO Layers (VKI, FItem, FQty, FOutQty, FLeftQty) SELECT E.VKI, E.FItem, E.FQty, "
        "ISNULL((SELECT SUM(C.FQty) FROM Used C WHERE C.FLayer = E.VKI), 0), "
        "E.FQty - ISNULL((SELECT SUM(C.FQty) FROM Used C WHERE C.FLayer = E.VKI), 0) FROM Lines E WHERE E.MASVKI = 'B1' "
        "UPDATE Stock SET FQty = Stock.FQty + L.FQty, FAmount = Stock.FAmount + L.FAmount FROM Stock INNER JOIN "
        "(SELECT FItem, SUM(FQty) AS FQty, SUM(FAmount) AS FAmount FROM Lines WHERE MASVKI = 'B1' GROUP BY FItem) AS L "
        "ON Stock.FItem = L.FItem");
    for (auto _ : state) {
        session->begin();
        const BatchResult r = session->execute(audit);
        if (!r.ok)
            qFatal("%s", qPrintable(r.error.text()));
        // Rolling back removes the 500 layers and restores the stock, so every round starts from
        // the same tables.
        session->rollback();
    }
}
BENCHMARK(BM_StockAudit_Execute)->Unit(benchmark::kMicrosecond);

// The audit's stock raise alone, UPDATE … FROM a grouped subquery over 500 lines: handed to SQLite
// as its own UPDATE … FROM (argument 1, the server's way) and set from a materialized source (0).
// Each round is rolled back.
void BM_StockUpdateFrom_Execute(benchmark::State &state)
{
    static QTemporaryDir dir;
    static Engine *engine = [] {
        Session::createDatabase(dir.path(), QStringLiteral("STOCK"));
        auto *e = new Engine(dir.path(), QStringLiteral("STOCK"));
        QString sql = QStringLiteral(
            "create table Lines (VKI varchar(38) primary key, MASVKI varchar(38), FStock varchar(10), "
            "FItem varchar(30), FQty decimal(18,2), FAmount decimal(18,2)) "
            "create table Stock (FStock varchar(10), FItem varchar(30), FQty decimal(18,2), FAmount decimal(18,2)) "
            "create index Stock_Item on Stock (FStock, FItem) create index Lines_Bill on Lines (MASVKI) ");
        // Each item has a W01 row and a W02 row in Stock, but the lines only name W01. The join
        // therefore matches 500 of the 1000 stock rows.
        for (int i = 0; i < 500; ++i)
            sql += QStringLiteral("insert into Lines values ('L%1', 'B1', 'W01', 'I%1', 2, 3) insert into Stock "
                                  "values ('W01', 'I%1', 10, 15) insert into Stock values ('W02', 'I%1', 10, 15) ")
                       .arg(i);
        const BatchResult r = e->runBatch(sql);
        if (!r.ok)
            qFatal("%s", qPrintable(r.error.text()));
        return e;
    }();
    // Argument 1 sends UPDATE … FROM to SQLite directly, and argument 0 uses a materialized
    // source. The flag is set back to true after the loop.
    engine->updateFromDirect = state.range(0) != 0;
    const QString raise = QStringLiteral(
        "UPDATE Stock SET FQty = Stock.FQty + L.FQty, FAmount = Stock.FAmount + L.FAmount FROM Stock INNER JOIN "
        "(SELECT FStock, FItem, SUM(FQty) AS FQty, SUM(FAmount) AS FAmount FROM Lines WHERE MASVKI = 'B1' "
        "GROUP BY FStock, FItem) AS L ON Stock.FStock = L.FStock AND Stock.FItem = L.FItem");
    for (auto _ : state) {
        engine->beginTran(1);
        const BatchResult r = engine->runBatch(raise);
        // Exactly 500 rows must change, one W01 row per item. Any other count means the join
        // matched wrongly.
        if (!r.ok || r.rowsAffected != 500)
            qFatal("%s", qPrintable(r.error.text()));
        engine->rollbackTran(1);
    }
    engine->updateFromDirect = true;
}
BENCHMARK(BM_StockUpdateFrom_Execute)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A saved receipt's 500 first-in-first-out layers deleted by its key inside the save's
// transaction, the key a lifted literal (so the statement calls a function and may stop half
// way, and journals the pages it changes to undo itself). Each round is rolled back.
void BM_LayersDelete_Execute(benchmark::State &state)
{
    static QTemporaryDir dir;
    static Engine *engine = [] {
        Session::createDatabase(dir.path(), QStringLiteral("LAYERS"));
        auto *e = new Engine(dir.path(), QStringLiteral("LAYERS"));
        QString sql = QStringLiteral(
            "create table Layer (VKI uniqueidentifier primary key, FBillVKI uniqueidentifier, FBillNo nvarchar(30), "
            "FItem nvarchar(30), FQty decimal(18,2), FPrice decimal(18,2)) "
            "create index Layer_Bill on Layer (FBillVKI) ");
        // The first arg fills the last digit of the bill key, and the second fills %2 in the item.
        // Rows 0 to 499 get the key ending in 0500, and rows 500 to 519 get 0501. The delete must
        // therefore skip 20 rows.
        for (int i = 0; i < 520; ++i)
            sql += QStringLiteral("insert into Layer values (newid(), '{00000001-0000-0000-0000-00000000050%1}', "
                                  "'RA500', 'I%2', 2, 1.5) ")
                       .arg(i < 500 ? 0 : 1)
                       .arg(i);
        const BatchResult r = e->runBatch(sql);
        if (!r.ok)
            qFatal("%s", qPrintable(r.error.text()));
        return e;
    }();
    // The bill key matches exactly the first 500 rows, which the rowsAffected check below
    // requires.
    const QString remove = QStringLiteral("Delete From Layer Where FBillVKI ='{00000001-0000-0000-0000-000000000500}'");
    for (auto _ : state) {
        engine->beginTran(1);
        const BatchResult r = engine->runBatch(remove);
        if (!r.ok || r.rowsAffected != 500)
            qFatal("%s", qPrintable(r.error.text()));
        engine->rollbackTran(1);
    }
}
BENCHMARK(BM_LayersDelete_Execute)->Unit(benchmark::kMicrosecond);

// A select of many literals, as a bill's related documents ask: thirty keys of the source
// lines in one IN list, sent again as it is (its literals lifted and bound each run).
void BM_ManyLiterals_Execute(benchmark::State &state)
{
    Fixture &f = fixture();
    QStringList keys;
    // Keys are i × 7919 padded to twelve digits. For example, i = 2 gives 000000015838, and the
    // largest, 229651, still fits.
    for (int i = 0; i < 30; ++i)
        keys << QStringLiteral("'{6F9619FF-8B86-D011-B42D-%1}'").arg(i * 7919, 12, 10, QLatin1Char('0'));
    // The thirty quoted keys fill one IN list inside a derived table. ICBal stays empty, so the
    // measured time is spent outside row work.
    const QString text =
        QStringLiteral("SELECT DISTINCT Moduleid,FName,FTYPE,VKI,FBillNo FROM (SELECT 'Zelvo0201' AS Moduleid,"
                       "N'采购订单' AS FName,N'上查' AS FTYPE,I.VKI,I.FName AS FBillNo FROM ICBal AS I INNER "
                       "JOIN ICBal AS L ON L.FStock=I.FStock WHERE L.VKI IN (") +
        keys.join(QLatin1Char(',')) + QStringLiteral(")) T ORDER BY FTYPE,Moduleid,FBillNo");
    for (auto _ : state) {
        BatchResult r = f.engine->runBatch(text, true);
        if (!r.ok)
            qFatal("%s", qPrintable(r.error.text()));
    }
}
BENCHMARK(BM_ManyLiterals_Execute)->Unit(benchmark::kMicrosecond);

// Each key against the next, as a seek's compares go.
void compareNeighbours(benchmark::State &state, const std::vector<QByteArray> &keys)
{
    // The sum carries across rounds and passes through DoNotOptimize, so the compares cannot be
    // dropped.
    int sum = 0;
    for (auto _ : state) {
        // n keys give n − 1 compares, 511 here. Writing the bound as i + 1 < size also means an
        // empty vector runs no compares instead of underflowing.
        for (size_t i = 0; i + 1 < keys.size(); ++i)
            sum += compareCiTrimmed(keys[i].constData(), int(keys[i].size()), keys[i + 1].constData(),
                                    int(keys[i + 1].size()));
        benchmark::DoNotOptimize(sum);
    }
}

// The case-insensitive order on the bills' keys, as index seeks compare them: GUID texts that
// share all but their last digits.
void BM_CiCompareKeys(benchmark::State &state)
{
    std::vector<QByteArray> keys;
    // 7919 mod 1000 is 919, which shares no factor with 1000. The 512 tails are therefore distinct
    // values in 0..999. For example, i = 1 gives 919 and i = 2 gives 838, padded to twelve digits.
    for (int i = 0; i < 512; ++i)
        keys.push_back(
            QStringLiteral("{00000001-0000-0000-0000-%1}").arg(i * 7919 % 1000, 12, 10, QLatin1Char('0')).toLatin1());
    compareNeighbours(state, keys);
}
BENCHMARK(BM_CiCompareKeys)->Unit(benchmark::kMicrosecond);

// The same on short keys, as the stock raise compares them: item numbers and stocks that share
// their first bytes, some equal but for case.
void BM_CiCompareShortKeys(benchmark::State &state)
{
    std::vector<QByteArray> keys;
    for (int i = 0; i < 512; ++i) {
        // Two of every three keys start with "I" and the rest with "W0". Every fifth key is
        // lowercased. For example, i = 0 gives "w00", i = 1 gives "I919" and i = 5 gives "i595".
        const QByteArray key = (i % 3 ? "I" : "W0") + QByteArray::number(i * 7919 % 1000);
        keys.push_back(i % 5 ? key : key.toLower());
    }
    compareNeighbours(state, keys);
}
BENCHMARK(BM_CiCompareShortKeys)->Unit(benchmark::kMicrosecond);

} // namespace

// BENCHMARK_MAIN supplies main. It reads the benchmark command-line flags and runs each benchmark
// registered above.
BENCHMARK_MAIN();
