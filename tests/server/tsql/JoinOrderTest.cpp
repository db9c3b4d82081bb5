// Join chains whose LEFT JOINs are written to SQLite ahead of the inner joins they do not depend
// on: the rows, their columns and the names the query uses stay as written.
#include "TsqlFixture.h"

namespace appserver::tsql::test {

TEST_F(TsqlTest, LookupJoinsAfterLinesGiveTheWrittenRows)
{
    run(QStringLiteral("create table H (K int not null primary key, FSup nvarchar(10), FNo nvarchar(10))\n"
                       "create table L (K int not null primary key, H int, FItem nvarchar(10), FQty int)\n"
                       "create table S (FNumber nvarchar(10), FName nvarchar(20))\n"
                       "create table I (FNumber nvarchar(10), FName nvarchar(20))\n"
                       "create index IX_H on L (H)\ncreate index IX_N on S (FNumber)\n"
                       // Order 1: a known supplier (another case, trailing blank) with two lines; order 2: an
                       // unknown supplier; order 3: no lines; order 4: a supplier listed twice.
                       "insert into H values (1, 'a ', 'B1')\ninsert into H values (2, 'zz', 'B2')\n"
                       "insert into H values (3, 'b', 'B3')\ninsert into H values (4, 'c', 'B4')\n"
                       "insert into L values (1, 1, 'x', 5)\ninsert into L values (2, 1, 'y', 6)\n"
                       "insert into L values (3, 2, 'x', 7)\ninsert into L values (4, 4, 'x', 8)\n"
                       "insert into S values ('A', 'alpha')\ninsert into S values ('b', 'beta')\n"
                       "insert into S values ('c', 'gamma')\ninsert into S values ('C', 'gamma2')\n"
                       "insert into I values ('X', 'item x')"));
    struct Case {
        const char *sql;
        QStringList rows;
    };
    const Case cases[] = {
        // The lookup on the header: unknown suppliers give NULL, orders without lines stay out,
        // a supplier listed twice doubles its lines.
        {"select h.K, l.K, s.FName from H h join L l on h.K = l.H left join S s on h.FSup = s.FNumber "
         "order by l.K, s.FName",
         {"1|1|alpha", "1|2|alpha", "2|3|<null>", "4|4|gamma", "4|4|gamma2"}},
        // A lookup on the line and one on the header after it, with a condition on a literal.
        {"select l.K, i.FName, s.FName from H as h inner join L as l on h.K = l.H left outer join I i on "
         "l.FItem = i.FNumber left join S s on h.FSup = s.FNumber and s.FName <> 'gamma' order by l.K",
         {"1|item x|alpha", "2|<null>|alpha", "3|item x|<null>", "4|item x|gamma2"}},
        // The columns of * in the written order of the sources.
        {"select * from H h join L l on h.K = l.H left join S s on s.FNumber = h.FSup where l.K = 1",
         {"1|a |B1|1|1|x|5|A|alpha"}},
        // Unqualified names and table names as qualifiers.
        {"select L.K, FName from H join L on H.K = L.H left join S on FSup = FNumber where L.K = 3", {"3|<null>"}},
        {"select L.K, S.FName from H join L on H.K = L.H left join S on H.FSup = S.FNumber where L.K = 2", {"2|alpha"}},
        // Two inner joins and lookups between and after them; a lookup on the lines' table.
        {"select h.FNo, e.K, s.FName, e2.K from H h join L e on e.H = h.K left join S s on h.FSup = s.FNumber "
         "join L e2 on e2.H = h.K and e2.K <> e.K left join I i on i.FNumber = e2.FItem where h.K = 1 order by e.K",
         {"B1|1|alpha|2", "B1|2|alpha|1"}},
        // A lookup whose condition holds a subquery.
        {"select l.K, s.FName from H h join L l on h.K = l.H left join S s on h.FSup = s.FNumber and exists "
         "(select 1 from I where I.FNumber = l.FItem) order by l.K, s.FName",
         {"1|alpha", "2|<null>", "3|<null>", "4|gamma", "4|gamma2"}},
    };
    for (const Case &c : cases) {
        const QString sql = QString::fromUtf8(c.sql);
        EXPECT_EQ(rows(sql), c.rows) << c.sql;
    }
}

} // namespace appserver::tsql::test
