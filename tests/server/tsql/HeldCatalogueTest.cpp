// Inside a transaction the catalogue's versions are not read again until this session's own
// statements may have changed a schema. Two folders run the same steps side by side, one engine
// reading the versions at every statement: each step must make the same number of new
// translations and give the same answer in both.
#include "tsql/Engine.h"
#include "tsql/Session.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace appserver::tsql::test {

namespace {

// Turns a batch's outcome into one text: ok or the error's number and message, then for each
// result set its column names and each row's cells followed by '|', with nulls written as <null>.
// The column names are included so that a translation kept past a schema change shows up even when
// the values agree.
QString heldAnswerOf(const BatchResult &r)
{
    QString out = r.ok ? QStringLiteral("ok") : QStringLiteral("error %1: %2").arg(r.error.number).arg(r.error.message);
    for (const ResultSet &rs : r.resultSets) {
        out += QStringLiteral("\n columns");
        for (const Column &c : rs.columns)
            out += u' ' + c.name;
        for (const Row &row : rs.rows) {
            out += QStringLiteral("\n ");
            for (const Value &v : row)
                out += (v.isNull() ? QStringLiteral("<null>") : v.toString()) + u'|';
        }
    }
    return out;
}

// Who runs a step: this session inside its transaction, this session outside one, or another
// session on the same folder (between this session's transactions).
enum class By { Inside, Outside, Other, Begin, Commit, Rollback };

// One step of a scenario. sql is ignored for Begin, Commit and Rollback, which call the engine's
// transaction methods directly.
struct Step {
    By by;
    const char *sql;
};

// Sets up two identical folders, each holding databases CO and SYS, an Engine on CO, and a second
// Session on CO that stands for another user. Index 0 reads the catalogue's versions at every
// statement and serves as the reference; index 1 keeps the cache's own behaviour.
class HeldCatalogue : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(Session::createDatabase(dirs[i].path(), QStringLiteral("CO")));
            ASSERT_TRUE(Session::createDatabase(dirs[i].path(), QStringLiteral("SYS")));
            engines[i] = std::make_unique<Engine>(dirs[i].path(), QStringLiteral("CO"));
            others[i] = std::make_unique<Session>(dirs[i].path(), QStringLiteral("CO"));
            // The view gets a batch of its own, after T exists, because T-SQL requires CREATE VIEW
            // to start its batch. The first batch also puts a table S holding 7 into SYS, reached
            // by a three-part name.
            for (const char *sql : {"create table T (A int, B varchar(10))\ninsert into T values (1, 'x'), (2, 'y')\n"
                                    "create table SYS.dbo.S (K int)\ninsert into SYS.dbo.S values (7)",
                                    "create view V as select A from T"}) {
                const BatchResult r = engines[i]->runBatch(QString::fromUtf8(sql));
                ASSERT_TRUE(r.ok) << r.error.text().toStdString();
            }
        }
        // Only engine 0 stops keeping reads inside a transaction, so it is the side that sees
        // every change at once.
        engines[0]->catalogueCache.keepReadsInTransaction = false;
    }

    // Runs the steps on both sides; each must translate as often and answer the same.
    void runSteps(const char *name, std::initializer_list<Step> steps)
    {
        int n = 0;
        for (const Step &s : steps) {
            ++n;
            QString answers[2];
            quint64 made[2];
            for (int i = 0; i < 2; ++i) {
                Engine &e = *engines[i];
                // translationsMade is a running count on the engine, so the difference from before
                // gives the translations made by this one step.
                const quint64 before = e.translationsMade;
                const QString sql = QString::fromUtf8(s.sql);
                switch (s.by) {
                // Begin, Commit and Rollback leave answers empty on both sides, so for these steps
                // only the translation counts are compared.
                case By::Begin: e.beginTran(1); break;
                case By::Commit: e.commitTran(1); break;
                case By::Rollback: e.rollbackTran(1); break;
                // The other session changes the folder without going through the engine, while
                // made still measures the engine's own count across the step.
                case By::Other: answers[i] = heldAnswerOf(others[i]->execute(sql)); break;
                case By::Inside:
                    // Checks the scenario itself: an Inside step must find a transaction open and
                    // an Outside step none, as holds after a batch that ends with rollback.
                    EXPECT_GT(e.tranCount, 0) << name << " step " << n;
                    answers[i] = heldAnswerOf(e.runBatch(sql));
                    break;
                case By::Outside:
                    EXPECT_EQ(e.tranCount, 0) << name << " step " << n;
                    answers[i] = heldAnswerOf(e.runBatch(sql));
                    break;
                }
                made[i] = e.translationsMade - before;
            }
            // Both the answer and the number of new translations must match. A held catalogue that
            // missed a change shows in the answer, and one that reread more or less often than the
            // reference shows in the count.
            EXPECT_EQ(answers[1].toStdString(), answers[0].toStdString()) << name << " step " << n << ": " << s.sql;
            EXPECT_EQ(made[1], made[0]) << name << " step " << n << ": " << s.sql;
        }
        // Closes any transaction a scenario left open, so the next runSteps on the same fixture
        // starts outside one.
        for (auto &e : engines)
            if (e->tranCount > 0)
                e->rollbackTran(1);
    }

    QTemporaryDir dirs[2];
    std::unique_ptr<Engine> engines[2];
    std::unique_ptr<Session> others[2];
};

// Orders by A so both sides list the rows alike, and select * picks up added or replaced columns.
const char *const kSelectT = "select * from T where A > 0 order by A";

} // namespace

TEST_F(HeldCatalogue, OwnSchemaChangesInsideATransactionAreSeen)
{
    // The select after each change must show that change at once: the added column C, C set to 20
    // where A is 2, B widened, and T replaced by an empty table with columns A and Z.
    runSteps("DDL in between", {{By::Begin, ""},
                                {By::Inside, kSelectT},
                                {By::Inside, kSelectT},
                                {By::Inside, "alter table T add C int"},
                                {By::Inside, kSelectT},
                                {By::Inside, "update T set C = A * 10 where A = 2"},
                                {By::Inside, kSelectT},
                                {By::Inside, "alter table T alter column B varchar(20)"},
                                {By::Inside, kSelectT},
                                {By::Inside, "drop table T\ncreate table T (A int, Z nvarchar(5))"},
                                {By::Inside, kSelectT},
                                {By::Commit, ""},
                                {By::Outside, kSelectT}});
    // A temp table is selected before it exists, made by SELECT INTO, then replaced with other
    // columns. After that, a permanent table is copied from SYS, a table variable is declared, and
    // a procedure that makes its own #P runs twice, with #P selected in between.
    runSteps("SELECT INTO and temp tables", {{By::Begin, ""},
                                             {By::Inside, "select * from #R"},
                                             {By::Inside, "select A into #R from T"},
                                             {By::Inside, "select * from #R"},
                                             {By::Inside, "select * from #R"},
                                             {By::Inside, "drop table #R\ncreate table #R (Q int, W int)"},
                                             {By::Inside, "select * from #R"},
                                             {By::Inside, "select * into N from SYS.dbo.S"},
                                             {By::Inside, "select * from N"},
                                             {By::Inside, "declare @t table (A int)\nselect * from @t"},
                                             {By::Inside, "select * from N"},
                                             {By::Inside, "create procedure P as create table #P (A int) "
                                                          "insert into #P values (3) select * from #P"},
                                             {By::Inside, "exec P"},
                                             {By::Inside, "select * from #P"},
                                             {By::Inside, "exec P"},
                                             {By::Commit, ""}});
    // Altering the view, and altering a table in the other database, must both show in the next
    // select, and V's answer must stay right after S changes.
    runSteps("views and the other database", {{By::Begin, ""},
                                              {By::Inside, "select * from V"},
                                              {By::Inside, "select * from SYS.dbo.S"},
                                              {By::Inside, "alter view V as select A * 2 as D from T"},
                                              {By::Inside, "select * from V"},
                                              {By::Inside, "select * from SYS.dbo.S"},
                                              {By::Inside, "alter table SYS.dbo.S add L varchar(3)"},
                                              {By::Inside, "select * from SYS.dbo.S"},
                                              {By::Inside, "select * from V"},
                                              {By::Commit, ""}});
}

TEST_F(HeldCatalogue, FailuresRollbacksAndOtherSessionsBetweenTransactions)
{
    // Each of three schema statements runs into the present schema: A already exists, T already
    // exists, and B holds 'x' and 'y'. Whatever each statement leaves behind, the select after it
    // must answer alike on both sides.
    runSteps("a failed statement", {{By::Begin, ""},
                                    {By::Inside, kSelectT},
                                    {By::Inside, "alter table T add A int"},
                                    {By::Inside, kSelectT},
                                    {By::Inside, "create table T (X int)"},
                                    {By::Inside, kSelectT},
                                    {By::Inside, "alter table T alter column B int"},
                                    {By::Inside, kSelectT},
                                    {By::Commit, ""}});
    // The added columns must vanish after a rollback, whether rollbackTran or a rollback statement
    // ending the batch does it. That batch ends the transaction, which is why the step after it
    // runs Outside.
    runSteps("a rolled-back transaction", {{By::Begin, ""},
                                           {By::Inside, kSelectT},
                                           {By::Inside, "alter table T add R int"},
                                           {By::Inside, kSelectT},
                                           {By::Rollback, ""},
                                           {By::Outside, kSelectT},
                                           {By::Begin, ""},
                                           {By::Inside, kSelectT},
                                           {By::Inside, "alter table T add R2 int\nrollback"},
                                           {By::Outside, kSelectT},
                                           {By::Begin, ""},
                                           {By::Inside, kSelectT},
                                           {By::Commit, ""}});
    // The other session makes its changes only between transactions. The next transaction must see
    // the added column O and V now listing B, and an outside select must see the recreated T.
    runSteps("another session between transactions", {{By::Begin, ""},
                                                      {By::Inside, kSelectT},
                                                      {By::Inside, "select * from V"},
                                                      {By::Commit, ""},
                                                      {By::Other, "alter table T add O int"},
                                                      {By::Other, "alter view V as select B from T"},
                                                      {By::Begin, ""},
                                                      {By::Inside, kSelectT},
                                                      {By::Inside, "select * from V"},
                                                      {By::Inside, kSelectT},
                                                      {By::Commit, ""},
                                                      {By::Other, "drop table T\ncreate table T (A int, P int)"},
                                                      {By::Outside, kSelectT},
                                                      {By::Begin, ""},
                                                      {By::Inside, kSelectT},
                                                      {By::Commit, ""}});
}

} // namespace appserver::tsql::test
