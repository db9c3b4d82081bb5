// What an error ends (the statement or the batch), SET XACT_ABORT, @@ERROR, the scope of temp
// tables made by EXEC, OBJECT_ID's type, date styles and the session's date settings.
#include "TsqlFixture.h"

namespace appserver::tsql::test {

// Statement-level errors end only the statement that failed, so later statements still run and the
// batch reports the first error it met.
TEST_F(TsqlTest, StatementErrorsLetTheBatchGoOn)
{
    run(QStringLiteral("create table K (id int primary key, v varchar(2))"));
    // Of the four inserts, the duplicate key (2627) and the value too long for varchar(2) each
    // fail alone, so ids 1 and 3 remain and the closing count is 2, while the batch as a whole is
    // not ok.
    BatchResult r = session->execute(
        QStringLiteral("insert into K values (1, 'a') insert into K values (1, 'b') insert into K values (2, 'toolong')"
                       " insert into K values (3, 'c') select count(*) from K"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error.number, 2627); // the first error is the one reported
    // Only the final select yields a result set; the failed inserts add none.
    ASSERT_EQ(r.resultSets.size(), 1u);
    EXPECT_EQ(r.resultSets[0].rows[0][0].toInt(), 2);

    // The IF reads @@ERROR right after the failed insert and so sees 2627; the IF itself then
    // succeeds and resets it, which is why the last select returns 0 rather than 2627.
    r = session->execute(
        QStringLiteral("insert into K values (1, 'x') if @@error = 2627 select 'caught' select @@error"));
    ASSERT_EQ(r.resultSets.size(), 2u);
    EXPECT_EQ(r.resultSets[0].rows[0][0].toString(), QStringLiteral("caught"));
    EXPECT_EQ(r.resultSets[1].rows[0][0].toInt(), 0);

    struct Case {
        const char *sql;
        int error;
        size_t resultSets;
    };
    // Each case follows a failing statement with select 1: where the error ends only the
    // statement, that select still yields one result set; where it ends the batch, none.
    const Case cases[] = {
        {"select (select id from K) select 1", 512, 1},       // a subquery of more rows ends the statement
        {"raiserror('stop here', 16, 1) select 1", 50000, 1}, // RAISERROR does not end anything
        {"select 1 / 0 select 1", 8134, 1},
        {"select convert(int, 'x') select 1", 245, 0}, // a conversion error ends the batch
        {"select * from NoSuchTable select 1", 208, 0},
    };
    for (const Case &c : cases) {
        r = session->execute(QString::fromUtf8(c.sql));
        EXPECT_EQ(r.error.number, c.error) << c.sql;
        EXPECT_EQ(r.resultSets.size(), c.resultSets) << c.sql;
    }
}

TEST_F(TsqlTest, XactAbortRollsBackAndEndsTheBatch)
{
    run(QStringLiteral("create table K (id int primary key)"));
    // Without it the transaction stays and the rows around the failed statement are kept.
    EXPECT_EQ(session
                  ->execute(QStringLiteral(
                      "begin tran insert into K values (1) insert into K values (1) insert into K values (2) commit"))
                  .error.number,
              2627);
    // Rows 1 and 2 survive because, without XACT_ABORT, the duplicate insert fails alone and the
    // commit still runs.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from K")), QStringLiteral("2"));
    // With XACT_ABORT on, the duplicate rolls back the whole transaction, row 3 included, and the
    // batch stops before row 4, the commit and the trailing select.
    BatchResult r = session->execute(QStringLiteral(
        "set xact_abort on begin tran insert into K values (3) insert into K values (1) insert into K values (4) commit select 1"));
    EXPECT_EQ(r.error.number, 2627);
    EXPECT_TRUE(r.resultSets.empty());
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from K")), QStringLiteral("2"));
    // @@TRANCOUNT of 0 and inTransaction() being false both show that the abort left no
    // transaction open.
    EXPECT_EQ(scalar(QStringLiteral("select @@trancount")), QStringLiteral("0"));
    EXPECT_FALSE(session->inTransaction());
}

TEST_F(TsqlTest, ExecScopesTempTablesAndObjectIdHonoursType)
{
    // A temp table made inside EXEC is dropped when the EXEC ends, so the outer select cannot find
    // it (208).
    run(QStringLiteral("exec('create table #inner (a int) insert into #inner values (1)')"));
    EXPECT_EQ(failure(QStringLiteral("select count(*) from #inner")).number, 208);
    // The other direction holds: a temp table made by the outer batch is visible inside the EXEC
    // it runs.
    run(QStringLiteral("create table #outer (a int) exec('insert into #outer values (1)')"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from #outer")), QStringLiteral("1"));

    run(QStringLiteral("create table OT (a int)"));
    run(QStringLiteral("create procedure OP as select 1"));
    // OBJECT_ID with a type matches only an object of that type: OT is a table ('U') but not a
    // procedure ('P'), OP is a procedure, and a schema-qualified name follows the same rule.
    EXPECT_EQ(
        rows(QStringLiteral(
            "select case when object_id('OT') is null then 0 else 1 end, case when object_id('OT', 'U') is null then 0 else 1 end,"
            " case when object_id('OT', 'P') is null then 0 else 1 end, case when object_id('OP', 'P') is null then 0 else 1 end,"
            " case when object_id('dbo.OP', 'U') is null then 0 else 1 end")),
        QStringList({"1|1|0|1|0"}));
    run(QStringLiteral("create table CL (v varchar(10), n nvarchar(10), m varchar(max), d decimal(18,2))"));
    // COL_LENGTH counts bytes, so nvarchar(10) gives 20, varchar(max) gives -1 and decimal(18,2)
    // gives 9; a missing column or table gives NULL, mapped to -2 here.
    EXPECT_EQ(
        rows(QStringLiteral(
            "select col_length('CL', 'v'), col_length('dbo.CL', 'n'), col_length('CL', 'm'), col_length('CL', 'd'),"
            " isnull(col_length('CL', 'x'), -2), isnull(col_length('NoTable', 'v'), -2)")),
        QStringList({"10|20|-1|9|-2|-2"}));
}

TEST_F(TsqlTest, IdentityHonoursSeedAndIncrement)
{
    // identity(100, 10) gives the first row 100 and each later row 10 more, whether it is inserted
    // by VALUES or by SELECT.
    run(QStringLiteral("create table I (id int identity(100, 10) primary key, v varchar(10))"
                       " insert into I (v) values ('a') insert into I (v) select 'b'"));
    EXPECT_EQ(rows(QStringLiteral("select id, v from I order by id")), QStringList({"100|a", "110|b"}));
    EXPECT_EQ(scalar(QStringLiteral("select @@identity")), QStringLiteral("110"));
    // A rolled-back insert uses its value up.
    run(QStringLiteral("begin tran insert into I (v) values ('gone') rollback tran insert into I (v) values ('c')"));
    // 'gone' took 120 before the rollback, so 'c' gets 130.
    EXPECT_EQ(scalar(QStringLiteral("select max(id) from I")), QStringLiteral("130"));
    // insertRow draws from the same identity counter as SQL inserts, so 'd' gets 140; it returns 1
    // here.
    EXPECT_EQ(session->insertRow(QStringLiteral("I"), {{QStringLiteral("v"), Value("d")}}), 1);
    EXPECT_EQ(scalar(QStringLiteral("select id from I where v = 'd'")), QStringLiteral("140"));
    // TRUNCATE starts from the seed again; DELETE does not.
    run(QStringLiteral("delete from I insert into I (v) values ('e')"));
    // DELETE leaves the counter at 140, so 'e' gets 150.
    EXPECT_EQ(scalar(QStringLiteral("select id from I")), QStringLiteral("150"));
    run(QStringLiteral("truncate table I insert into I (v) values ('f')"));
    // TRUNCATE puts the counter back to the seed, so 'f' gets 100.
    EXPECT_EQ(scalar(QStringLiteral("select id from I")), QStringLiteral("100"));
    run(QStringLiteral(
        "create table #down (id int identity(-1, -1), v int) insert into #down (v) values (1) insert into #down (v) values (2)"));
    // A negative increment counts down from the seed: -1, then -2.
    EXPECT_EQ(rows(QStringLiteral("select id from #down order by v")), QStringList({"-1", "-2"}));
    // An increment of zero is refused; only a nonzero error number is checked, not which one.
    EXPECT_NE(failure(QStringLiteral("create table Z (id int identity(1, 0))")).number, 0);
}

TEST_F(TsqlTest, DateStylesAndSessionDateSettings)
{
    struct Case {
        const char *sql;
        const char *expected;
    };
    // Each case fixes the text one CONVERT style produces, e.g. style 100 pads a one-digit hour
    // with a space, and style 126 shows milliseconds only when they are nonzero (.5 becomes .500).
    const Case cases[] = {
        {"select convert(varchar(30), convert(datetime, '2024-01-31 08:05:09.120'), 103)", "31/01/2024"},
        {"select convert(varchar(30), convert(datetime, '2024-01-31 08:05:09.120'), 114)", "08:05:09:120"},
        {"select convert(varchar(30), convert(datetime, '2024-01-31 08:05:09'), 100)", "Jan 31 2024  8:05AM"},
        {"select convert(varchar(30), convert(datetime, '2024-01-31 18:05:09'), 109)", "Jan 31 2024  6:05:09:000PM"},
        {"select convert(varchar(30), convert(datetime, '2024-01-31 08:05:09'), 106)", "31 Jan 2024"},
        {"select convert(varchar(30), convert(datetime, '2024-01-31 08:05:09'), 107)", "Jan 31, 2024"},
        {"select convert(varchar(30), convert(datetime, '2024-01-31 08:05:09'), 110)", "01-31-2024"},
        {"select convert(varchar(30), convert(datetime, '2024-01-31 08:05:09'), 113)", "31 Jan 2024 08:05:09:000"},
        {"select convert(varchar(30), convert(datetime, '2024-01-31 08:05:09'), 126)", "2024-01-31T08:05:09"},
        {"select convert(varchar(30), convert(datetime, '2024-01-31 08:05:09.5'), 126)", "2024-01-31T08:05:09.500"},
        {"select @@datefirst", "7"},
        {"select datepart(dw, '2024-01-01')", "2"}, // a Monday
        {"select case when datediff(second, current_timestamp, getdate()) between -1 and 1 then 1 else 0 end", "1"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(scalar(QString::fromUtf8(c.sql)), QString::fromUtf8(c.expected)) << c.sql;
    // 99 is not a style the engine accepts (281), and February 30 is an out-of-range date (242).
    EXPECT_EQ(failure(QStringLiteral("select convert(varchar(30), getdate(), 99)")).number, 281);
    EXPECT_EQ(failure(QStringLiteral("select convert(datetime, '2021-02-30')")).number, 242);
    // With DATEFIRST 1 Monday becomes day 1, against 2 under the default of 7, and the SET takes
    // effect for the select later in the same batch.
    EXPECT_EQ(scalar(QStringLiteral("set datefirst 1 select datepart(dw, '2024-01-01')")), QStringLiteral("1"));
}

// A status change that holds only while the row keeps the status it was
// decided on: the update counts its rows and raises when none matched, and
// a guard raises unless the row still holds it; inside a transaction the
// raise is what makes the caller roll everything back.
TEST_F(TsqlTest, ConditionalStatusChangesRaiseWhenTheRowMovedOn)
{
    run(QStringLiteral("create table Bill (VKI varchar(40) primary key, FStatus int null)"));
    run(QStringLiteral("insert into Bill values ('{A}', 0) insert into Bill values ('{B}', null)"));
    struct Case {
        const char *sql;
        bool raised;
        const char *statusOfA;
    };
    // The cases run in order on the same rows, so each depends on what the one before left: A
    // starts at 0 and B at NULL; \r separates statements, and the [CO].dbo prefix reaches the same
    // Bill table.
    const Case cases[] = {
        {"Update [CO].dbo.Bill set FStatus=1 where (VKI='{A}') and FStatus=0\rIF @@ROWCOUNT=0 "
         "RAISERROR(N'本单据已被其他用户修改',16,1)",
         false, "1"},
        // The same again: the row is audited now, nothing matches.
        {"Update [CO].dbo.Bill set FStatus=1 where (VKI='{A}') and FStatus=0\rIF @@ROWCOUNT=0 "
         "RAISERROR(N'本单据已被其他用户修改',16,1)",
         true, "1"},
        {"IF NOT EXISTS (SELECT 1 FROM [CO].dbo.Bill WHERE (VKI='{A}') AND FStatus=1) "
         "RAISERROR(N'本单据已被其他用户修改',16,1)",
         false, "1"},
        {"IF NOT EXISTS (SELECT 1 FROM [CO].dbo.Bill WHERE (VKI='{A}') AND FStatus=0) "
         "RAISERROR(N'本单据已被其他用户修改',16,1)",
         true, "1"},
        {"IF NOT EXISTS (SELECT 1 FROM [CO].dbo.Bill WHERE (VKI='{B}') AND FStatus IS NULL) "
         "RAISERROR(N'本单据已被其他用户修改',16,1)",
         false, "1"},
        // A row that is gone holds no status at all.
        {"IF NOT EXISTS (SELECT 1 FROM [CO].dbo.Bill WHERE (VKI='{C}') AND FStatus IS NULL) "
         "RAISERROR(N'本单据已被其他用户修改',16,1)",
         true, "1"},
    };
    for (const Case &c : cases) {
        const BatchResult r = session->execute(QString::fromUtf8(c.sql));
        // A raise is judged by the batch not being ok.
        EXPECT_EQ(!r.ok, c.raised) << c.sql;
        if (c.raised) {
            // RAISERROR with a message text reports 50000 and returns the text unchanged,
            // non-ASCII characters included.
            EXPECT_EQ(r.error.number, 50000) << c.sql;
            EXPECT_EQ(r.error.message, QStringLiteral(u"本单据已被其他用户修改")) << c.sql;
        }
        // A's status is checked after every case: only the first update changes it, from 0 to 1.
        EXPECT_EQ(scalar(QStringLiteral("select FStatus from Bill where VKI='{A}'")), QString::fromLatin1(c.statusOfA))
            << c.sql;
    }
    // In a transaction the raise comes after the update ran; rolling back undoes it.
    ASSERT_TRUE(session->begin(nullptr));
    // The update moves A from 1 to 3, so the guard that expects 1 finds nothing and raises; the
    // raise by itself does not undo the update.
    const BatchResult r =
        session->execute(QStringLiteral("Update [CO].dbo.Bill set FStatus=3 where (VKI='{A}') and FStatus=1\r"
                                        "IF NOT EXISTS (SELECT 1 FROM [CO].dbo.Bill WHERE (VKI='{A}') AND FStatus=1) "
                                        "RAISERROR(N'本单据已被其他用户修改',16,1)"));
    EXPECT_FALSE(r.ok);
    // Rolling back the caller's transaction is what restores A to 1.
    session->rollback();
    EXPECT_EQ(scalar(QStringLiteral("select FStatus from Bill where VKI='{A}'")), QStringLiteral("1"));
}

} // namespace appserver::tsql::test
