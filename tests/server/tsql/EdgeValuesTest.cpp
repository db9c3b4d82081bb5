// Values at the edges answer as SQL Server's: texts with trailing blanks, case-blind compares,
// signed integer division, rounding and result types, and text functions past their ends.
#include "TsqlFixture.h"

namespace appserver::tsql::test {

namespace {

// One query and the text its single answer must read as; an empty text is a legal answer, as for a
// substring that starts past the end.
struct EdgeCase {
    const char *sql;
    const char *expected;
};

// A query that must fail, checked by its error number alone and not by the message.
struct EdgeError {
    const char *sql;
    int number;
};

} // namespace

TEST_F(TsqlTest, ValuesAtTheEdges)
{
    // Worked examples: len('ab  ') is 2 and len('  ab') is 4, so 2 * 10 + 4 gives 24, because only
    // trailing blanks are dropped. -7 / 2 is -3 and -7 % 2 is -1: division cuts toward zero and
    // the remainder takes the dividend's sign. round keeps the input's scale, so round(-1.45, 1)
    // reads -1.50. isnull takes its first argument's type, which cuts 'abcd' to 'ab' and 2.7 to 2,
    // while coalesce keeps 2.7. substring('abc', 0, 2) gives 'a' because position 0 uses up part
    // of the length.
    const EdgeCase cases[] = {
        {"select case when 'ab ' = 'ab' and not ('ab' <> 'ab  ') then 1 else 0 end", "1"},
        {"select case when N'ab ' = N'AB' then 1 else 0 end", "1"},
        {"select case when 'ab' like 'ab ' then 1 else 0 end", "0"},
        {"select case when N'中文Ab' = N'中文aB ' then 1 else 0 end", "1"},
        {"select case when 'abc' < 'ABD' then 1 else 0 end", "1"},
        {"select len('ab  ') * 10 + len('  ab')", "24"},
        {"select datalength('ab  ')", "4"},
        {"select len('')", "0"},
        {"select -7 / 2", "-3"},
        {"select -7 % 2", "-1"},
        {"select 7 % -2", "1"},
        {"select 7 / -2", "-3"},
        {"select convert(varchar(30), round(2.5, 0))", "3.0"},
        {"select convert(varchar(30), round(-2.5, 0))", "-3.0"},
        {"select convert(varchar(30), round(-1.45, 1))", "-1.50"},
        {"select convert(varchar(30), round(1234.5678, -2))", "1200.0000"},
        {"select convert(varchar(30), convert(decimal(18,2), -2.345))", "-2.35"},
        {"select convert(varchar(30), convert(decimal(18,2), 10) / 4)", "2.5000000000000"},
        {"select convert(varchar(30), cast(1.5 as money) * 3)", "4.50"},
        {"select convert(int, -2.7)", "-2"},
        {"select isnull(cast(null as varchar(2)), 'abcd')", "ab"},
        {"select isnull(cast(null as int), 2.7)", "2"},
        {"select convert(varchar(30), coalesce(cast(null as int), 2.7))", "2.7"},
        {"select substring('abc', 2, 10)", "bc"},
        {"select substring('abc', 5, 2)", ""},
        {"select substring('abc', 0, 2)", "a"},
        {"select substring('abc', -1, 3)", "a"},
        {"select left('abc', 0) + '|' + left('abc', 5) + '|' + right('abc', 5)", "|abc|abc"},
        {"select charindex('b', 'abcb', 3)", "4"},
        {"select charindex('b', 'abcb', 0)", "2"},
        {"select charindex('b', 'abcb', -5)", "2"},
        {"select charindex('B', 'abcb')", "2"},
        {"select charindex('z', 'abc')", "0"},
        {"select charindex('', 'abc')", "0"},
        {"select isnull(charindex(null, 'abc'), -1)", "-1"},
        {"select replace('aAa', 'a', 'x')", "xxx"},
        {"select upper(N'中文ab') ", "中文AB"},
        {"select ltrim('  a ') + '|'", "a |"},
        {"select rtrim(' a  ') + '|'", " a|"},
        {"select reverse('abc')", "cba"},
        {"select str(2.5, 5, 0)", "    3"},
    };
    // Each case is checked on its own and a miss reports its query, so one wrong answer does not
    // hide the others.
    for (const EdgeCase &c : cases)
        EXPECT_EQ(scalar(QString::fromUtf8(c.sql)), QString::fromUtf8(c.expected)) << c.sql;

    // The expected numbers cover a negative length to left or substring, division or modulo by
    // zero, and a text with a decimal point converted to int.
    const EdgeError errors[] = {
        {"select left('abc', -1)", 536}, {"select substring('abc', 1, -1)", 537}, {"select 1 / 0", 8134},
        {"select 1 % 0", 8134},          {"select convert(int, '2.7')", 245},
    };
    for (const EdgeError &e : errors)
        EXPECT_EQ(failure(QString::fromUtf8(e.sql)).number, e.number) << e.sql;
}

// Item holds 'a', 'a ', 'A' and 'b', and Stock holds one row 'a  '. Equality ignores both trailing
// blanks and case, so ids 1 to 3 match and id 4 does not. Every join form, IN and EXISTS must
// therefore count 3.
TEST_F(TsqlTest, JoinsMatchTextsThatDifferInTrailingBlanksOrCase)
{
    run(QStringLiteral("CREATE TABLE Item (id int, code varchar(10), qty int)"
                       " INSERT INTO Item VALUES (1, 'a', 0) INSERT INTO Item VALUES (2, 'a ', 0)"
                       " INSERT INTO Item VALUES (3, 'A', 0) INSERT INTO Item VALUES (4, 'b', 0)"
                       " CREATE TABLE Stock (code varchar(10), qty int) INSERT INTO Stock VALUES ('a  ', 5)"));
    const EdgeCase cases[] = {
        {"select count(*) from Item join Stock on Stock.code = Item.code", "3"},
        {"select count(*) from Item, Stock where Item.code = Stock.code", "3"},
        {"select count(*) from Stock left join Item on Item.code = Stock.code", "3"},
        {"select count(*) from Item where code in (select code from Stock)", "3"},
        {"select count(*) from Item where exists (select 1 from Stock s where s.code = Item.code)", "3"},
    };
    for (const EdgeCase &c : cases)
        EXPECT_EQ(scalar(QString::fromUtf8(c.sql)), QString::fromUtf8(c.expected)) << c.sql;

    // The update through the join must touch the same three rows. @@ROWCOUNT reports 3, and the
    // ordered quantities 5,5,5,0 show that id 4 keeps its 0.
    EXPECT_EQ(scalar(QStringLiteral(
                  "update i set qty = s.qty from Item i join Stock s on s.code = i.code select @@ROWCOUNT")),
              QStringLiteral("3"));
    EXPECT_EQ(rows(QStringLiteral("select qty from Item order by id")).join(u','), QStringLiteral("5,5,5,0"));
}

} // namespace appserver::tsql::test
