// Queries with SQL Server's meaning: names, collation, typing of "+", functions, result types.
#include "TsqlFixture.h"

namespace appserver::tsql::test {

TEST_F(TsqlTest, Smoke)
{
    run(QStringLiteral("create table T (a int, b varchar(10))"));
    run(QStringLiteral("insert into T values (1,'x') insert into T(a,b) values(2,'Y ')"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from T where b='y'")), QStringLiteral("1"));
    EXPECT_EQ(rows(QStringLiteral("select a, b+'!' from T order by a")), (QStringList{QStringLiteral("1|x!"), QStringLiteral("2|Y !")}));
}

} // namespace appserver::tsql::test
