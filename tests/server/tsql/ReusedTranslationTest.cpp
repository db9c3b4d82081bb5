// The same SELECT text run again after what it means has changed: each run must see the tables,
// views, temp tables, database and per-call values of its own time.
#include "TsqlFixture.h"

namespace appserver::tsql::test {

namespace {

QStringList columnNames(const ResultSet &rs)
{
    QStringList names;
    for (const Column &c : rs.columns)
        names << c.name;
    return names;
}

} // namespace

TEST_F(TsqlTest, RepeatedSelectSeesChangedTablesViewsAndTempTables)
{
    run(QStringLiteral("create table T (A int)\ninsert into T values (1)\n"
                       "create table #X (A int)\ninsert into #X values (1)"));
    run(QStringLiteral("create table W (A int)"));
    run(QStringLiteral("create view V as select A from W"));
    struct Case {
        const char *select;
        const char *change;
        QStringList before;
        QStringList after;
    };
    const Case cases[] = {
        {"select * from T", "alter table T add B nvarchar(5)", {"A"}, {"A", "B"}},
        {"select * from T", "drop table T\ncreate table T (C nvarchar(5))", {"A", "B"}, {"C"}},
        {"select * from #X", "drop table #X\ncreate table #X (D int, E int)", {"A"}, {"D", "E"}},
        {"select * from V", "alter view V as select 1 as F, 2 as G", {"A"}, {"F", "G"}},
    };
    for (const Case &c : cases) {
        const QString select = QString::fromUtf8(c.select);
        EXPECT_EQ(columnNames(query(select)), c.before) << c.select;
        EXPECT_EQ(columnNames(query(select)), c.before) << c.select; // the kept translation
        run(QString::fromUtf8(c.change));
        EXPECT_EQ(columnNames(query(select)), c.after) << c.select << " after " << c.change;
    }
}

TEST_F(TsqlTest, RepeatedSelectSeesAnotherSessionsChangeAndItsOwnDatabase)
{
    run(QStringLiteral("create table T (A int)"));
    const QString select = QStringLiteral("select * from T");
    EXPECT_EQ(columnNames(query(select)), QStringList{QStringLiteral("A")});
    Session other(dir.path(), QStringLiteral("CO"));
    ASSERT_TRUE(other.execute(QStringLiteral("alter table T add B int")).ok);
    EXPECT_EQ(columnNames(query(select)), QStringList({QStringLiteral("A"), QStringLiteral("B")}));
    // A view is a row to the other session: its change is data, not schema, read after a table.
    run(QStringLiteral("create view V as select 1 as X"));
    const QString joined = QStringLiteral("select * from T cross join V");
    EXPECT_EQ(columnNames(query(joined)), QStringList({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("X")}));
    ASSERT_TRUE(other.execute(QStringLiteral("alter view V as select 2 as Y")).ok);
    EXPECT_EQ(columnNames(query(joined)), QStringList({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("Y")}));

    // The same text for a call in another database reads that database's table.
    ASSERT_TRUE(session->execute(QStringLiteral("create table T (S nvarchar(5))"), QStringLiteral("SYS")).ok);
    BatchResult inSys = session->execute(select, QStringLiteral("SYS"));
    ASSERT_TRUE(inSys.ok && !inSys.resultSets.empty()) << inSys.error.text().toStdString();
    EXPECT_EQ(columnNames(inSys.resultSets.front()), QStringList{QStringLiteral("S")});
    BatchResult inCo = session->execute(select, QStringLiteral("CO"));
    ASSERT_TRUE(inCo.ok && !inCo.resultSets.empty());
    EXPECT_EQ(columnNames(inCo.resultSets.front()), QStringList({QStringLiteral("A"), QStringLiteral("B")}));
}

// A repeated SELECT outside a transaction reads its catalogue versions and its rows in one read:
// that read must end with the statement, or the session's later reads would be stale and its
// writes refused.
TEST_F(TsqlTest, RepeatedSelectEndsItsReadWithTheStatement)
{
    run(QStringLiteral("create table T (A int)\ninsert into T values (1)"));
    const QString count = QStringLiteral("select count(*) from T");
    EXPECT_EQ(scalar(count), QStringLiteral("1"));
    Session other(dir.path(), QStringLiteral("CO"));
    for (int round = 2; round <= 4; ++round) {
        ASSERT_TRUE(other.execute(QStringLiteral("insert into T values (2)")).ok);
        EXPECT_EQ(scalar(count), QString::number(round)) << round;
    }
    // A write after the kept SELECT, in its batch and in the next.
    ASSERT_TRUE(other.execute(QStringLiteral("insert into T values (3)")).ok);
    EXPECT_EQ(scalar(count + QStringLiteral("\ninsert into T values (4)\n") + count), QStringLiteral("5"));
    ASSERT_TRUE(other.execute(QStringLiteral("insert into T values (5)")).ok);
    run(QStringLiteral("insert into T values (6)"));
    EXPECT_EQ(scalar(count), QStringLiteral("8"));
}

TEST_F(TsqlTest, RepeatedSelectReadsPerCallValuesAgain)
{
    run(QStringLiteral("create table N (K int identity(1,1) primary key, V int)"));
    // A table variable is a new table at each declaration.
    const QString tableVariable =
        QStringLiteral("declare @t table (A int)\ninsert into @t values (7)\nselect A from @t");
    EXPECT_EQ(scalar(tableVariable), QStringLiteral("7"));
    EXPECT_EQ(scalar(tableVariable), QStringLiteral("7"));
    const QString counts = QStringLiteral("select @@ROWCOUNT, SCOPE_IDENTITY()");
    run(QStringLiteral("insert into N (V) values (1)"));
    EXPECT_EQ(rows(counts), QStringList{QStringLiteral("1|1")});
    run(QStringLiteral("insert into N (V) select 2 union all select 3"));
    EXPECT_EQ(rows(counts), QStringList{QStringLiteral("2|3")});
    // Variables keep their parameters: a new value, the same text.
    run(QStringLiteral("create procedure P @v int as select @v * 2 as D"));
    EXPECT_EQ(scalar(QStringLiteral("exec P 2")), QStringLiteral("4"));
    EXPECT_EQ(scalar(QStringLiteral("exec P 5")), QStringLiteral("10"));
}

} // namespace appserver::tsql::test

namespace appserver::tsql::test {

TEST_F(TsqlTest, RepeatedUpdateAndDeleteSeeChangedTables)
{
    run(QStringLiteral("create table T (A int, B int)\ninsert into T values (1, 0)"));
    const QString update = QStringLiteral("update T set B = '7' + A where A = 1");
    run(update);
    run(update); // the kept translation
    EXPECT_EQ(scalar(QStringLiteral("select B from T")), QStringLiteral("8"));
    // A text column now: "+" joins the texts.
    run(QStringLiteral("alter table T alter column A varchar(5)"));
    run(update);
    EXPECT_EQ(scalar(QStringLiteral("select B from T")), QStringLiteral("71"));

    run(QStringLiteral("create table #D (A int)\ninsert into #D values (1)"));
    const QString remove = QStringLiteral("delete from #D where A = 1");
    run(remove);
    run(QStringLiteral("drop table #D\ncreate table #D (Z int, A int)\ninsert into #D values (5, 1), (6, 2)"));
    run(remove);
    EXPECT_EQ(scalar(QStringLiteral("select Z from #D")), QStringLiteral("6"));

    // INSERT … SELECT converts to the target's column as it is now, also in another database.
    run(QStringLiteral("create table S (A decimal(9,2))\ninsert into S values (2.55)\n"
                       "create table SYS.dbo.I (X decimal(9,2))"));
    const QString copy = QStringLiteral("insert into SYS.dbo.I select A from S");
    run(copy);
    run(copy);
    EXPECT_EQ(rows(QStringLiteral("select X from SYS.dbo.I")),
              QStringList({QStringLiteral("2.55"), QStringLiteral("2.55")}));
    Session other(dir.path(), QStringLiteral("SYS"));
    ASSERT_TRUE(other.execute(QStringLiteral("delete from I\nalter table I alter column X decimal(9,1)")).ok);
    run(copy);
    EXPECT_EQ(scalar(QStringLiteral("select X from SYS.dbo.I")), QStringLiteral("2.6"));
}

} // namespace appserver::tsql::test

namespace appserver::tsql::test {

TEST_F(TsqlTest, RepeatedRowsOfValuesGoInAsTheTableIsNow)
{
    run(QStringLiteral("create table X (A decimal(9,2), B int)"));
    const QString insert = QStringLiteral("insert into X values (2.555, 1), (1, 2)");
    run(insert);
    run(insert); // the kept translation
    run(QStringLiteral("alter table X alter column A decimal(9,1)"));
    run(insert);
    EXPECT_EQ(rows(QStringLiteral("select A from X where B = 1 order by A")),
              QStringList({QStringLiteral("2.6"), QStringLiteral("2.6"), QStringLiteral("2.6")}));
    run(QStringLiteral("drop table X\ncreate table X (B int, A varchar(3))"));
    run(insert);
    EXPECT_EQ(rows(QStringLiteral("select B, A from X order by B")),
              QStringList({QStringLiteral("1|2"), QStringLiteral("2|1")}));
}

TEST_F(TsqlTest, RepeatedConditionsSeeChangedTablesAndValues)
{
    run(QStringLiteral("create table T (A int)\ninsert into T values (1)\ncreate table W (V int)"));
    const QString joined = QStringLiteral("if '7' + (select A from T) = '71' select 'text' else select 'number'");
    EXPECT_EQ(scalar(joined), QStringLiteral("number"));
    EXPECT_EQ(scalar(joined), QStringLiteral("number")); // the kept translation
    run(QStringLiteral("alter table T alter column A varchar(5)"));
    EXPECT_EQ(scalar(joined), QStringLiteral("text"));
    // A loop's condition reads the table and the variable as they are at each turn.
    const QString loop = QStringLiteral("declare @n int = 2\nwhile (select count(*) from W) < @n + 1 "
                                        "insert into W values (1)\nselect count(*) from W");
    EXPECT_EQ(scalar(loop), QStringLiteral("3"));
    EXPECT_EQ(scalar(QStringLiteral("declare @n int = 5\nwhile (select count(*) from W) < @n + 1 "
                                    "insert into W values (1)\nselect count(*) from W")),
              QStringLiteral("6"));
    // A per-call value is read again.
    const QString counted = QStringLiteral("if @@ROWCOUNT = 6 select 'six' else select 'other'");
    run(QStringLiteral("select * from W"));
    EXPECT_EQ(scalar(counted), QStringLiteral("six"));
    run(QStringLiteral("select * from T"));
    EXPECT_EQ(scalar(counted), QStringLiteral("other"));
}

} // namespace appserver::tsql::test
