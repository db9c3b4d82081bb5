// Placeholders of stored SQL texts: where a value lands decides its form. In
// code it is a literal of its own, inside a literal its quotes are doubled,
// and in comments and quoted names the placeholder stays as written, whatever
// quotes the comment or the name holds.
#include "protocol/SqlPlaceholders.h"

#include <gtest/gtest.h>

namespace {

SqlPlaceholderValue text(const QString &name, const QString &value)
{
    return {name, {value}};
}

} // namespace

TEST(SqlPlaceholders, AValueLandsAsDataWhereverThePlaceholderStands)
{
    const QList<SqlPlaceholderValue> hostile = {text("V", "0 OR 1=1")};
    struct Case {
        const char *where;
        QString sql, expected;
    };
    const Case cases[] = {
        {"code", "where a=:V", "where a='0 OR 1=1'"},
        {"inside a literal", "where a like '%:V%'", "where a like '%0 OR 1=1%'"},
        {"after a doubled quote, still inside", "where a='it''s :V'", "where a='it''s 0 OR 1=1'"},
        {"after a literal closed", "where a='x' and b=:V", "where a='x' and b='0 OR 1=1'"},
        {"a quote in a line comment does not open a literal", "-- it's\nwhere a=:V", "-- it's\nwhere a='0 OR 1=1'"},
        {"nor one in a block comment", "/* it's */ where a=:V", "/* it's */ where a='0 OR 1=1'"},
        {"block comments nest", "/* /* */ ' */ where a=:V", "/* /* */ ' */ where a='0 OR 1=1'"},
        {"nor one in a bracketed name", "select [it's] from t where a=:V", "select [it's] from t where a='0 OR 1=1'"},
        {"a doubled bracket stays in the name", "select [a]]'] from t where a=:V",
         "select [a]]'] from t where a='0 OR 1=1'"},
        {"nor one in a double-quoted name", "select \"it's\" from t where a=:V",
         "select \"it's\" from t where a='0 OR 1=1'"},
        {"a placeholder in a comment stays", "select 1 -- :V\n", "select 1 -- :V\n"},
        {"in a block comment too", "select 1 /* :V */", "select 1 /* :V */"},
        {"in a bracketed name too", "select [:V] from t", "select [:V] from t"},
        {"a line comment ends at the line end", "-- x\r:V", "-- x\r'0 OR 1=1'"},
        {"a literal left open takes the rest", "where a=':V", "where a='0 OR 1=1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        EXPECT_EQ(FillSqlPlaceholders(c.sql, hostile), c.expected);
    }
}

TEST(SqlPlaceholders, TheValueFormsAndTheNameRules)
{
    const SqlPlaceholderValue quote = text("Q", "a'b");
    const SqlPlaceholderValue list{"L", {"x", "y'"}, true};
    const SqlPlaceholderValue none{"L", {}, true};
    const SqlPlaceholderValue null{"N", {"ignored"}, false, true};
    const auto number = [](const QString &value) { return SqlPlaceholderValue{"n", {value}, false, false, true}; };
    struct Case {
        const char *what;
        QString sql;
        QList<SqlPlaceholderValue> values;
        SqlPlaceholderRules rules;
        QString expected;
    };
    const Case cases[] = {
        {"quotes doubled in code", "a=:Q", {quote}, {}, "a='a''b'"},
        {"and inside a literal", "a=':Q'", {quote}, {}, "a='a''b'"},
        {"a list in code", "a in (:L)", {list}, {}, "a in ('x','y''')"},
        {"an empty list is NULL", "a in (:L)", {none}, {}, "a in (NULL)"},
        {"a list inside a literal is one text", "a=':L'", {list}, {}, "a='x,y'''"},
        {"null in code", "a=:N", {null}, {}, "a=NULL"},
        {"null inside a literal", "a=':N'", {null}, {}, "a=''"},
        {"a plain number stays bare", "a=:n", {number("12.5")}, {}, "a=12.5"},
        {"a negative one is bracketed: no comment after a minus", "a=1-:n", {number("-5")}, {}, "a=1-(-5)"},
        {"anything else is quoted", "a=:n", {number("1 OR 1=1")}, {}, "a='1 OR 1=1'"},
        {"nor an exponent", "a=:n", {number("1e5")}, {}, "a='1e5'"},
        {"a number inside a literal is text", "a=':n'", {number("-5")}, {}, "a='-5'"},
        {"the longest name first", "a=:QQ and b=:Q", {quote, text("QQ", "z")}, {}, "a='z' and b='a''b'"},
        {"a prefix fills by default", "a=:Qx", {quote}, {}, "a='a''b'x"},
        {"not with whole names", "a=:Qx and b=:Q", {quote}, {true}, "a=:Qx and b='a''b'"},
        {"case counts unless told", "a=:q", {quote}, {}, "a=:q"},
        {"told", "a=:q", {quote}, {false, Qt::CaseInsensitive}, "a='a''b'"},
        {"a value is never scanned again", "a=:Q and b=:R", {text("Q", ":R"), text("R", "r")}, {}, "a=':R' and b='r'"},
        {"a name is letters, digits and _ only",
         "a=:Q' and b=:Q",
         {text("Q'", "v"), quote},
         {},
         "a='a''b' ' and b=a''b"},
        {"a quote next to a value in code never joins its literal", "a='x':Q'y'", {quote}, {}, "a='x' 'a''b' 'y'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FillSqlPlaceholders(c.sql, c.values, c.rules), c.expected);
    }
}

// The ":name" scan a query's parameters are read by knows only quotes, as the
// desktop's query component did; the fill of stored texts knows all of SQL's
// marks. Both read names of letters, digits and "_" alike.
TEST(SqlPlaceholders, TheParamScanSeesQuotesOnlyWhereTheFillSeesAllMarks)
{
    const auto names = [](const QString &sql, SqlMarks marks) {
        QStringList found;
        ForEachSqlParam(sql, marks, [&](qsizetype at, QStringView name) {
            EXPECT_EQ(sql[at], QLatin1Char(':'));
            found << name.toString();
        });
        return found.join(QLatin1Char(','));
    };
    const auto filled = [](const QString &sql) {
        return FillSqlPlaceholders(sql, {text("a", "1"), text("b", "2")}, {.wholeName = true});
    };
    struct Case {
        const char *what;
        QString sql, quotesOnly, all, fill;
    };
    const Case cases[] = {
        {"code", "x=:a and y=:b", "a,b", "a,b", "x='1' and y='2'"},
        {"a literal hides from both scans", "x=':a' and y=:b", "b", "b", "x='1' and y='2'"},
        {"a doubled quote stays inside", "x='it''s :a' and y=:b", "b", "b", "x='it''s 1' and y='2'"},
        {"a quoted name hides", "x=\":a\" and y=:b", "b", "b", "x=\":a\" and y='2'"},
        {"brackets are code to the param scan", "x=[:a] and y=:b", "a,b", "b", "x=[:a] and y='2'"},
        {"a line comment is code to the param scan", "-- :a\ny=:b", "a,b", "b", "-- :a\ny='2'"},
        {"a quote in a comment opens a literal to the param scan", "-- it's\ny=:b", "", "b", "-- it's\ny='2'"},
        {"a block comment", "/* :a */ y=:b", "a,b", "b", "/* :a */ y='2'"},
        {"a doubled colon is a colon", "x::a and y=:b", "b", "b", "x:'1' and y='2'"},
        {"three colons: a colon, then a name", "x:::a", "a", "a", "x::'1'"},
        {"a name next to letters before it", "x=y:a", "a", "a", "x=y'1'"},
        {"a name runs on through letters and digits", "x=:ab1_c", "ab1_c", "ab1_c", "x=:ab1_c"},
        {"a colon without a name", "x=: a", "", "", "x=: a"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(names(c.sql, SqlMarks::QuotesOnly), c.quotesOnly);
        EXPECT_EQ(names(c.sql, SqlMarks::All), c.all);
        EXPECT_EQ(filled(c.sql), c.fill);
    }
}
