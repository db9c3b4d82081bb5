// Names inside nested queries bind as SQL Server binds them: the nearest query that has the name,
// aliases hiding their tables, and statements that read the table they change seeing it as it was.
#include "TsqlFixture.h"

namespace appserver::tsql::test {

namespace {

struct ScopeCase {
    const char *sql;
    const char *expected; // the rows, one a line as "a|b", joined by ";"
};

const char *kScopeTables = R"(
CREATE TABLE T (id int, grp int NULL, v int, name varchar(20) NULL)
CREATE TABLE U (id int, grp int NULL, w int NULL)
INSERT INTO T VALUES (1, 1, 10, 'a')
INSERT INTO T VALUES (2, 1, 20, 'b')
INSERT INTO T VALUES (3, 2, 30, NULL)
INSERT INTO T VALUES (4, NULL, 40, 'd')
INSERT INTO U VALUES (1, 1, 5)
INSERT INTO U VALUES (2, 2, NULL)
)";

class NameScope : public TsqlTest {
protected:
    void SetUp() override
    {
        TsqlTest::SetUp();
        run(QString::fromUtf8(kScopeTables));
    }
    void expectRows(const ScopeCase &c)
    {
        EXPECT_EQ(rows(QString::fromUtf8(c.sql)).join(u';'), QString::fromUtf8(c.expected)) << c.sql;
    }
};

} // namespace

TEST_F(NameScope, QueriesBindToTheNearestScope)
{
    const ScopeCase cases[] = {
        {"select id, (select count(*) from T b where b.grp = T.grp) from T order by id", "1|2;2|2;3|1;4|0"},
        {"select id, (select count(*) from T b where b.grp = a.grp) from T a order by id", "1|2;2|2;3|1;4|0"},
        // grp is U's own column: the inner name wins over the outer query's.
        {"select count(*) from T where exists (select 1 from U where grp = 2)", "4"},
        {"select id from T where id in (select id from U where w = 5)", "1"},
        // v is only in the outer table.
        {"select id from T where exists (select 1 from U where U.id = T.id and v > 15)", "2"},
        {"select id from T a where exists (select 1 from U where U.id = a.id and grp = 2)", "2"},
        {"select count(*) from T where v not in (select w from U)", "0"},
        {"select count(*) from T where grp not in (select grp from U)", "0"},
        {"select count(*) from T where not exists (select 1 from U where U.grp = T.grp)", "1"},
        {"select count(*) from T where grp in (select grp from U where w is null)", "1"},
        {"select count(*) from T where name not in ('a', 'b')", "1"},
        {"select x.g, x.n from (select grp g, count(*) n from T group by grp) x where x.g = 1", "1|2"},
        {"select count(*) from (select * from T where id > 2) U where U.id > 0", "2"},
        {"select (select sum(v) from T where id > 99), (select count(*) from T where id > 99)", "<null>|0"},
        {"select isnull((select sum(v) from T where id > 99), 0)", "0"},
        {"select id, (select max(w) from U where U.grp = T.grp) from T order by id", "1|5;2|5;3|<null>;4|<null>"},
        {"select id from T where v = (select max(v) from T b where b.grp = T.grp) order by id", "2;3"},
    };
    for (const ScopeCase &c : cases)
        expectRows(c);
}

TEST_F(NameScope, ChangesReadTheTableAsItWasBefore)
{
    struct Change {
        const char *sql;
        const char *after; // select id, v from T order by id
        const char *count; // @@ROWCOUNT
    };
    const Change changes[] = {
        {"update T set v = (select count(*) from T b where b.grp = T.grp)", "1|2;2|2;3|1;4|0", "4"},
        {"update T set v = v + (select max(v) from T)", "1|50;2|60;3|70;4|80", "4"},
        {"update T set v = (select sum(v) from T b where b.id <= T.id)", "1|10;2|30;3|60;4|100", "4"},
        {"update T set v = (select v from T b where b.id = T.id + 1)", "1|20;2|30;3|40;4|<null>", "4"},
        {"update T set v = U.w from T a join U on U.id = a.id", "1|5;2|<null>;3|30;4|40", "2"},
        {"update a set v = a.v + U.w from T a join U on U.grp = a.grp where U.w is not null", "1|15;2|25;3|30;4|40",
         "2"},
        {"update T set v = 0 where v < (select avg(v) from T)", "1|0;2|0;3|30;4|40", "2"},
        {"update T set v = 0 where v < (select max(v) from T b where b.grp = T.grp)", "1|0;2|20;3|30;4|40", "1"},
        {"update T set v = 100 where v < (select max(v) from T b where b.grp = T.grp)", "1|100;2|20;3|30;4|40", "1"},
        {"update a set v = 100 from T a join U on U.grp = a.grp where a.v < (select max(v) from T b where b.grp = a.grp)",
         "1|100;2|20;3|30;4|40", "1"},
        {"update T set v = 100 from T join U on U.grp = T.grp where exists (select 1 from T b where b.grp = T.grp and b.v > T.v)",
         "1|100;2|20;3|30;4|40", "1"},
        {"delete from T where v < (select max(v) from T b where b.grp = T.grp) or not exists (select 1 from T b where b.id = T.id - 1)",
         "2|20;3|30;4|40", "1"},
        {"update a set v = (select sum(v) from T b where b.id <= a.id) + 1 from T a join U on U.id = a.id",
         "1|11;2|31;3|30;4|40", "2"},
        {"update T set v = (select sum(v) from T b where b.grp = a.grp) + 1 from T a join U on U.grp = a.grp",
         "1|31;2|31;3|31;4|40", "3"},
        {"delete from T where v < (select max(v) from T b where b.grp = T.grp)", "2|20;3|30;4|40", "1"},
        {"delete T from T a where exists (select 1 from U where U.id = a.id)", "3|30;4|40", "2"},
        {"delete from T where v > (select min(v) from T) + 15", "1|10;2|20", "2"},
    };
    for (const Change &c : changes) {
        run(QStringLiteral("delete from T"));
        run(QStringLiteral("insert into T values (1, 1, 10, 'a') insert into T values (2, 1, 20, 'b')"
                           " insert into T values (3, 2, 30, NULL) insert into T values (4, NULL, 40, 'd')"));
        EXPECT_EQ(scalar(QString::fromUtf8(c.sql) + QStringLiteral(" select @@ROWCOUNT")), QString::fromUtf8(c.count))
            << c.sql;
        EXPECT_EQ(rows(QStringLiteral("select id, v from T order by id")).join(u';'), QString::fromUtf8(c.after))
            << c.sql;
    }
}

TEST_F(NameScope, RowCountAfterEachKindOfStatement)
{
    const ScopeCase cases[] = {
        {"insert into U values (3, 3, 3) select @@ROWCOUNT", "1"},
        {"update U set w = 1 where id > 99 select @@ROWCOUNT", "0"},
        {"select * from T select @@ROWCOUNT", "4"},
        {"declare @x int set @x = 5 select @@ROWCOUNT", "1"},
        {"declare @x int select @x = v from T select @@ROWCOUNT", "4"},
        {"select * from T print 'x' select @@ROWCOUNT", "0"},
        {"insert into U select id, grp, v from T where id < 4 select @@ROWCOUNT", "3"},
        {"select * from T begin tran select @@ROWCOUNT commit", "0"},
        {"begin tran select * from T commit select @@ROWCOUNT", "0"},
        {"select * from T set nocount on select @@ROWCOUNT", "0"},
        {"select * from T use CO select @@ROWCOUNT", "0"},
        {"select * from T exec('select 1 where 1 = 0') select @@ROWCOUNT", "0"},
        {"delete from U where id > 2 select @@ROWCOUNT", "2"},
    };
    for (const ScopeCase &c : cases) {
        const BatchResult r = run(QString::fromUtf8(c.sql));
        const ResultSet &last = r.resultSets.back();
        EXPECT_EQ(last.rows[0][0].toString(), QString::fromUtf8(c.expected)) << c.sql;
    }
}

} // namespace appserver::tsql::test
