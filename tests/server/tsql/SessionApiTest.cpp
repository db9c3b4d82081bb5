// The calls the server makes besides execute(): table shapes and row changes for deltas.
#include "TsqlFixture.h"

#include "tsql/TableWriter.h"

#include <chrono>
#include <filesystem>

namespace appserver::tsql::test {

// tableOfQuery gives the one table a plain single-table SELECT reads, with the table part in
// brackets. A join has no single table, so it gives an empty string. The same SELECT with an
// always-false WHERE still returns its columns' shape.
TEST_F(TsqlTest, TableOfQueryAndShape)
{
    // The DDL is in a generated script's style: bracketed names, CRLF line ends, COLLATE clauses,
    // WITH options and ON [PRIMARY] filegroups. run must accept all of it as an ordinary CREATE
    // TABLE.
    run(QStringLiteral(
        "CREATE TABLE [dbo].[VKILock](\r\n [VKI] [uniqueidentifier] NOT NULL,\r\n [LockVKI] [uniqueidentifier] NOT NULL,\r\n"
        " [FUserID] [varchar](20) COLLATE Chinese_PRC_CI_AS NOT NULL,\r\n [FModuleID] [varchar](12) COLLATE Chinese_PRC_CI_AS NOT NULL,\r\n"
        " [LockTime] [DateTime] NOT NULL,\r\nCONSTRAINT [PK_VKILock] PRIMARY KEY CLUSTERED\r\n(\r\n  [VKI] ASC,\r\n  [LockVKI] ASC\r\n)"
        "WITH (IGNORE_DUP_KEY = OFF) ON [PRIMARY]\r\n) ON [PRIMARY]"));
    EXPECT_EQ(session->tableOfQuery(QStringLiteral("select * from VKILock where 1=2")), QStringLiteral("[VKILock]"));
    // The database and schema parts are kept as written, and only the table name gains brackets.
    EXPECT_EQ(session->tableOfQuery(QStringLiteral("SELECT * FROM [CO].dbo.VKILock WHERE 1=-1")),
              QStringLiteral("[CO].dbo.[VKILock]"));
    EXPECT_EQ(session->tableOfQuery(QStringLiteral("select * from A join B on 1=1")), QString());
    // No rows are returned, yet all five columns come back with their types. The fifth is
    // LockTime, declared [DateTime].
    const ResultSet empty = query(QStringLiteral("select * from VKILock where 1=2"));
    EXPECT_TRUE(empty.rows.empty());
    ASSERT_EQ(empty.columns.size(), 5u);
    EXPECT_EQ(empty.columns[4].type.kind, FieldKind::DateTime);
    // tableInfo accepts the name that tableOfQuery produced. The key columns come back in the
    // constraint's order, VKI then LockVKI, not alphabetically.
    auto info = session->tableInfo(session->tableOfQuery(QStringLiteral("select * from VKILock where 1=2")));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->primaryKey, (std::vector<QString>{QStringLiteral("VKI"), QStringLiteral("LockVKI")}));
    SqlError err;
    // An unknown database makes tableInfo return false and sets error 911.
    EXPECT_FALSE(session->tableInfo(QStringLiteral("[NOPE].dbo.T"), &err));
    EXPECT_EQ(err.number, 911);
}

// One writer for many rows: rows of the same columns but other nulls (left to the default, or
// a key matched by IS NULL) must each get their own statement, and a failed row changes nothing.
TEST_F(TsqlTest, OneWriterForRowsOfDifferentShapes)
{
    run(QStringLiteral("create table TW (ID int identity(1,1) not null, Code varchar(5) default 'd', "
                       "Qty decimal(10,2) null)"));
    SqlError err;
    // The writer accepts a three-part name. columnIndex matches "id" and "CODE" regardless of
    // case, and gives -1 for an unknown column.
    const std::shared_ptr<TableWriter> w = session->tableWriter(QStringLiteral("[CO].dbo.TW"), &err);
    ASSERT_TRUE(w) << err.text().toStdString();
    const int id = w->columnIndex(QStringLiteral("id")), code = w->columnIndex(QStringLiteral("CODE")),
              qty = w->columnIndex(QStringLiteral("Qty"));
    EXPECT_EQ(w->columnIndex(QStringLiteral("Nope")), -1);
    EXPECT_EQ(w->insert({{code, Value(QStringLiteral("a"))}, {qty, Value(QStringLiteral("1.5"))}}, &err), 1);
    // Code is left out, so this row takes the default 'd'. The row list at the end shows it
    // changed by the second update to 'two'.
    EXPECT_EQ(w->insert({{qty, Value(2.0)}}, &err), 1);
    // The explicit 99 is dropped and the row becomes ID 3.
    EXPECT_EQ(w->insert({{id, Value(99)}, {code, Value(QStringLiteral("c"))}}, &err), 1); // numbered by the server
    // A null key value matches by IS NULL. Only row 3 has no Qty, so exactly that row becomes 'n'.
    EXPECT_EQ(w->update({{code, Value(QStringLiteral("n"))}}, {{qty, Value()}}, &err), 1);
    // The text '2' matches the decimal 2.00 stored from Value(2.0) in row 2, so 'd' becomes 'two'.
    EXPECT_EQ(w->update({{code, Value(QStringLiteral("two"))}}, {{qty, Value(QStringLiteral("2"))}}, &err), 1);
    EXPECT_EQ(rows(QStringLiteral("select ID, Code, Qty from TW order by ID")),
              (QStringList{QStringLiteral("1|a|1.5"), QStringLiteral("2|two|2"), QStringLiteral("3|n|<null>")}));

    // 'toolong' is seven characters for varchar(5). The insert gives -1 with 8152, and it takes no
    // identity: the next good insert below gets ID 4.
    EXPECT_EQ(w->insert({{code, Value(QStringLiteral("toolong"))}}, &err), -1);
    EXPECT_EQ(err.number, 8152);
    // 'abc' cannot become decimal, so the update gives 8114 and -1.
    EXPECT_EQ(w->update({{qty, Value(QStringLiteral("abc"))}}, {{id, Value(1)}}, &err), -1);
    EXPECT_EQ(err.number, 8114);
    EXPECT_EQ(w->remove({{code, Value(QStringLiteral("a"))}}, &err), 1);
    // Row 1 is already gone, so the same remove now counts 0 rows, not an error.
    EXPECT_EQ(w->remove({{code, Value(QStringLiteral("a"))}}, &err), 0);
    EXPECT_EQ(w->insert({{code, Value(QStringLiteral("e"))}}, &err), 1);
    EXPECT_EQ(rows(QStringLiteral("select ID, Code, Qty from TW order by ID")),
              (QStringList{QStringLiteral("2|two|2"), QStringLiteral("3|n|<null>"), QStringLiteral("4|e|<null>")}));
    // For an unknown table the writer is null and the error is 208.
    EXPECT_FALSE(session->tableWriter(QStringLiteral("Nope"), &err));
    EXPECT_EQ(err.number, 208);
}

TEST_F(TsqlTest, RowOperationsForDeltas)
{
    // The column types chosen make insertRow convert texts into bit, datetime and
    // uniqueidentifier.
    run(QStringLiteral(
        "create table TModCase (ID int identity(1,1) not null primary key, Module nvarchar(20), CaseName nvarchar(50), UserID varchar(20), Flag bit, D datetime, G uniqueidentifier)"));
    SqlError err;
    // Column names match regardless of case ("casename"). 'True' is stored as bit 1, and the date
    // gets midnight with milliseconds. The lowercase key without braces reads back in upper case
    // with braces.
    ASSERT_EQ(session->insertRow(QStringLiteral("TModCase"),
                                 {{QStringLiteral("Module"), Value(QStringLiteral("0201"))},
                                  {QStringLiteral("casename"), Value(QStringLiteral("默认"))},
                                  {QStringLiteral("Flag"), Value(QStringLiteral("True"))},
                                  {QStringLiteral("D"), Value(QStringLiteral("2024-05-01"))},
                                  {QStringLiteral("G"), Value(QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff"))}},
                                 &err),
              1)
        << err.text().toStdString();
    EXPECT_EQ(rows(QStringLiteral("select ID, Flag, D, G from TModCase")),
              (QStringList{QStringLiteral("1|1|2024-05-01 00:00:00.000|{6F9619FF-8B86-D011-B42D-00C04FC964FF}")}));
    // The key in braces matches the key stored without them. UserID with an empty Value matches
    // the row's NULL.
    EXPECT_EQ(session->updateRows(
                  QStringLiteral("[CO].dbo.TModCase"), {{QStringLiteral("UserID"), Value(QStringLiteral("u1"))}},
                  {{QStringLiteral("G"), Value(QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"))},
                   {QStringLiteral("UserID"), Value()}},
                  &err),
              1);
    EXPECT_EQ(scalar(QStringLiteral("select UserID from TModCase")), QStringLiteral("u1"));
    // An unknown column gives 207 and -1.
    EXPECT_EQ(session->insertRow(QStringLiteral("TModCase"), {{QStringLiteral("Nope"), Value(1)}}, &err), -1);
    EXPECT_EQ(err.number, 207);
    // Thirty characters do not fit varchar(20), so the row is refused with 8152.
    EXPECT_EQ(
        session->insertRow(QStringLiteral("TModCase"), {{QStringLiteral("UserID"), Value(QString(30, u'x'))}}, &err),
        -1);
    EXPECT_EQ(err.number, 8152);
    // a bill batch: several changes in one caller transaction, all rolled back together
    ASSERT_TRUE(session->begin());
    // deleteRows and a batch run through run both join the caller's transaction. rollback undoes
    // both, leaving the one row counted below.
    EXPECT_EQ(session->deleteRows(QStringLiteral("TModCase"), {{QStringLiteral("ID"), Value(1)}}), 1);
    EXPECT_TRUE(run(QStringLiteral("insert into TModCase (Module) values ('x')")).ok);
    ASSERT_TRUE(session->rollback());
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from TModCase")), QStringLiteral("1"));
}

TEST_F(TsqlTest, ATransactionSpansADatabaseMadeSinceTheLastOne)
{
    // The folder was listed long after its last change; then a database comes.
    const std::filesystem::path folder = dir.path().toStdString();
    // The folder's time is set an hour back, well before the database made below.
    std::filesystem::last_write_time(folder, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    // This transaction ends before LATE exists, so what the session saw of the folder then does
    // not include it.
    ASSERT_TRUE(run(QStringLiteral("begin tran\ncreate table T (v int)\ncommit")).ok);
    ASSERT_TRUE(Session::createDatabase(dir.path(), QStringLiteral("LATE")));
    const BatchResult r = run(QStringLiteral("begin tran\ncreate table LATE.dbo.T (v int)\n"
                                             "insert into LATE.dbo.T values (4)\ncommit"));
    ASSERT_TRUE(r.ok) << r.error.text().toStdString();
    EXPECT_EQ(scalar(QStringLiteral("select v from LATE..T")), QStringLiteral("4"));
}

TEST_F(TsqlTest, ATransactionSpansADatabaseMadeInTheSecondOfAWholeSecondFolderTime)
{
    // A filesystem keeping whole seconds shows the same folder time after a database comes
    // within that second: the listing must not have been trusted.
    const std::filesystem::path folder = dir.path().toStdString();
    // The time is floored to a whole second that began at most 1.5 seconds ago. The database made
    // below then falls within or just after that second.
    const auto second = std::chrono::floor<std::chrono::seconds>(std::filesystem::file_time_type::clock::now() -
                                                                 std::chrono::milliseconds(500));
    std::filesystem::last_write_time(folder, second);
    ASSERT_TRUE(run(QStringLiteral("begin tran\ncreate table T (v int)\ncommit")).ok);
    ASSERT_TRUE(Session::createDatabase(dir.path(), QStringLiteral("SAME")));
    // The folder time is put back to the same second, so it looks unchanged although SAME was
    // added.
    std::filesystem::last_write_time(folder, second);
    const BatchResult r = run(QStringLiteral("begin tran\ncreate table SAME.dbo.T (v int)\n"
                                             "insert into SAME.dbo.T values (5)\ncommit"));
    ASSERT_TRUE(r.ok) << r.error.text().toStdString();
    EXPECT_EQ(scalar(QStringLiteral("select v from SAME..T")), QStringLiteral("5"));
}

// With 14 databases the session must detach some to attach others. Each table's one value must
// survive that.
TEST_F(TsqlTest, ManyDatabasesInOneSession)
{
    // More databases than SQLite attaches at once: the least used make room, nothing is lost.
    for (int i = 0; i < 14; ++i) {
        const QString db = QStringLiteral("D%1").arg(i);
        ASSERT_TRUE(Session::createDatabase(dir.path(), db));
        run(QStringLiteral("create table [%1].dbo.T (v int) insert into [%1].dbo.T values (%2)").arg(db).arg(i));
    }
    int sum = 0;
    // Reading in reverse goes back to the first-made databases last. The sum of 0 through 13 is
    // 91.
    for (int i = 13; i >= 0; --i)
        sum += scalar(QStringLiteral("select v from D%1..T").arg(i)).toInt();
    EXPECT_EQ(sum, 91);
    // The default database CO still answers after all the attaching. Every table went into D0 to
    // D13, so its sysobjects has no rows.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from CO.dbo.sysobjects")), QStringLiteral("0"));
}

TEST_F(TsqlTest, RepeatedTextsSeeSchemaAndDatabaseChanges)
{
    // The same text again after the table was replaced, and after its database was detached
    // to make room for others: kept statements must mean what the text means now.
    run(QStringLiteral("create table T (a int) insert into T values (1)"));
    EXPECT_EQ(scalar(QStringLiteral("select a from T")), QStringLiteral("1"));
    // The new T moves a to the second column as varchar. The same SELECT text must now return 'x',
    // not the old int.
    run(QStringLiteral("drop table T create table T (b int, a varchar(10)) insert into T values (5, 'x')"));
    EXPECT_EQ(scalar(QStringLiteral("select a from T")), QStringLiteral("x"));
    // Each new database is read back at once, and all fourteen again below, while older ones are
    // being detached for room.
    for (int i = 0; i < 14; ++i) {
        const QString db = QStringLiteral("R%1").arg(i);
        ASSERT_TRUE(Session::createDatabase(dir.path(), db));
        run(QStringLiteral("create table [%1].dbo.T (v int) insert into [%1].dbo.T values (%2)").arg(db).arg(i));
        EXPECT_EQ(scalar(QStringLiteral("select v from R%1..T").arg(i)), QString::number(i));
    }
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(scalar(QStringLiteral("select v from R%1..T").arg(i)), QString::number(i));
    // The first text still reads the replaced T in CO after all those attaches.
    EXPECT_EQ(scalar(QStringLiteral("select a from T")), QStringLiteral("x"));
}

} // namespace appserver::tsql::test

namespace appserver::tsql::test {

// The session keeps a table's writer for its next delta, and makes a new one when the table changed.
TEST_F(TsqlTest, KeptWriterFollowsTheTable)
{
    run(QStringLiteral("create table KW (K int primary key, A varchar(5))"));
    SqlError err;
    const std::shared_ptr<TableWriter> w = session->tableWriter(QStringLiteral("KW"), &err);
    ASSERT_TRUE(w) << err.text().toStdString();
    // Indexes 0 and 1 are K and A, in declared column order.
    EXPECT_EQ(w->insert({{0, Value(1)}, {1, Value(QStringLiteral("a"))}}, &err), 1);
    // Another spelling of the same table returns the very writer kept above, and no error pointer
    // is needed.
    EXPECT_EQ(session->tableWriter(QStringLiteral("[CO].dbo.KW")), w);
    run(QStringLiteral("alter table KW add B int"));
    // After ALTER TABLE a new writer is made, and B is column index 2.
    const std::shared_ptr<TableWriter> added = session->tableWriter(QStringLiteral("KW"), &err);
    ASSERT_TRUE(added) << err.text().toStdString();
    EXPECT_NE(added, w);
    const int b = added->columnIndex(QStringLiteral("B"));
    ASSERT_EQ(b, 2);
    EXPECT_EQ(added->insert({{0, Value(2)}, {b, Value(7)}}, &err), 1) << err.text().toStdString();
    // The update sets B to 8 on row K=1, which was inserted by the old writer.
    EXPECT_EQ(added->update({{b, Value(8)}}, {{0, Value(1)}}, &err), 1) << err.text().toStdString();
    // Dropped and made again with other columns under the same name: the rows go to the new table.
    run(QStringLiteral("drop table KW\ncreate table KW (K int primary key, C decimal(9,2))"));
    // insertRow by name follows the new KW with column C, not the kept writer for the dropped one.
    EXPECT_EQ(session->insertRow(
                  QStringLiteral("KW"),
                  {{QStringLiteral("K"), Value(3)}, {QStringLiteral("C"), Value(QStringLiteral("1.25"))}}, &err),
              1)
        << err.text().toStdString();
    EXPECT_EQ(session->updateRows(QStringLiteral("KW"), {{QStringLiteral("C"), Value(QStringLiteral("2.5"))}},
                                  {{QStringLiteral("K"), Value(3)}}, &err),
              1);
    // Only row 3 remains. The rows of the dropped table are gone, and 2.5 reads back without
    // trailing zeros.
    EXPECT_EQ(rows(QStringLiteral("select K, C from KW")), QStringList{QStringLiteral("3|2.5")});
}

} // namespace appserver::tsql::test
