// The WHERE part built from condition rows: the comparison per type and
// relation, how rows, brackets, period and status join, and hostile rows.
#include "modules/FilterWhere.h"

#include <gtest/gtest.h>

namespace {

const QString Name = QStringLiteral("String FTableName.FName");
const QString Qty = QStringLiteral("Int FTableName.FQty");
const QString Day = QStringLiteral("DateTime FTableName.FDate");
const QStringList FieldTexts{Name, Qty, Day, QStringLiteral("ComboBox FTableName.FStatus"),
                             QStringLiteral("String T101FClass.FName")};

struct ConditionCase {
    QString fieldText, value, relation, expected;
};

} // namespace

// Each case goes through BuildCondition alone, which yields only the operator and operand.
// BuildCaseWhere puts the column before it, as in "FTableName.FName like '%a%'" further down.
TEST(FilterCondition, EachTypeAndRelationGivesItsComparison)
{
    // "Not like" and "Not In" yield the plain comparison here, because the join places "Not"
    // before the column. In lists, the full-width comma splits as well as the ASCII one and spaces
    // around items drop: "1，2, 3" gives " In (1,2,3)". Numbers, including "2.5e1", stay unquoted.
    const ConditionCase cases[] = {
        {Name, "abc", "=", "='abc'"},
        {Name, "abc", "<>", "<>'abc'"},
        {Name, "abc", "Left like", " like 'abc%'"},
        {Name, "abc", "Right like", " like '%abc'"},
        {Name, "abc", "like", " like '%abc%'"},
        {Name, "abc", "Not like", " like '%abc%'"},
        {Name, QStringLiteral(u"a，b,c"), "Not In", " In ('a','b','c')"},
        {QStringLiteral("LookUP FTableName.FDept"), "x", "like", " like '%x%'"},
        {QStringLiteral("ComboBox FTableName.FUnit"), "1", ">=", ">='1'"},
        // A date compared with "like" is compared for equality.
        {Day, "2026-01-01", "like", "='2026-01-01'"},
        {Day, "2026-01-01", "<", "<'2026-01-01'"},
        {Qty, "5", "like", "=5"},
        {Qty, "-1.5", "<=", "<=-1.5"},
        {Qty, QStringLiteral(u"1，2, 3"), "In", " In (1,2,3)"},
        {QStringLiteral("Price FTableName.FPrice"), "2.5e1", ">", ">2.5e1"},
        // Texts and keys of the other types are quoted too.
        {QStringLiteral("Memo FTableName.FNote"), "x", "like", "='x'"},
        {QStringLiteral("uniqueidentifier FTableName.VKI"), "{0A}", "=", "='{0A}'"},
    };
    // Several types and relations per field prove that quoting follows the type word alone, not
    // the column or the relation.
    for (const ConditionCase &c : cases) {
        QString condition, error;
        // ASSERT ends the test at the first refused case, so the streamed error text from
        // BuildCondition names the field and relation that failed.
        ASSERT_TRUE(BuildCondition(c.fieldText, c.value, c.relation, condition, &error))
            << c.fieldText.toStdString() << " " << c.relation.toStdString() << ": " << error.toStdString();
        EXPECT_EQ(condition, c.expected) << c.fieldText.toStdString() << " " << c.relation.toStdString();
    }
}

// Quoting doubles each single quote, and LIKE values get their pattern characters bracketed before
// the wildcards are added.
TEST(FilterCondition, HostileValuesStayInsideTheirQuotesOrAreRefused)
{
    QString condition;
    // The quote is doubled, so the whole input stays one string literal: "x' OR 1=1 --" becomes
    // ='x'' OR 1=1 --'.
    ASSERT_TRUE(BuildCondition(Name, "x' OR 1=1 --", "=", condition));
    EXPECT_EQ(condition, "='x'' OR 1=1 --'");
    // The list splits on the comma before quoting: "a','b" gives the items a' and 'b, each wrapped
    // in quotes with its own quote doubled.
    ASSERT_TRUE(BuildCondition(Name, "a','b", "In", condition));
    EXPECT_EQ(condition, " In ('a''','''b')");
    // Pattern characters typed in the value match only themselves.
    ASSERT_TRUE(BuildCondition(Name, "%'--", "Left like", condition));
    // For "Left like", a typed % becomes [%] and the quote is doubled, then the trailing % is
    // appended: "%'--" gives '[%]''--%'.
    EXPECT_EQ(condition, " like '[%]''--%'");
    ASSERT_TRUE(BuildCondition(Name, "5_[x]", "like", condition));
    // _ and [ are bracketed, while ] stays as typed: "5_[x]" with "like" gives '%5[_][[]x]%'.
    EXPECT_EQ(condition, " like '%5[_][[]x]%'");

    // Each of these must be refused. A number must parse whole, a date must exist in the calendar
    // (2026-02-30 does not), every list item passes the same check, and the relation must be one
    // of the offered words. The expected column is unused.
    const ConditionCase refused[] = {
        {Qty, "1 OR 1=1", "=", ""},
        {Qty, "1;DELETE FROM Item", ">", ""},
        {Qty, "1,2) OR (1=1", "In", ""},
        {Qty, "", "=", ""},
        {Qty, QStringLiteral(u"１"), "=", ""}, // a full-width digit is no number here
        {Day, "2026-02-30", "=", ""},
        {Day, "2026-02-03' OR 1=1 --", "<", ""},
        {Day, QStringLiteral(u"2026-02-03，x"), "In", ""},
        {Name, "x", "= 'x' OR 1=1 --", ""},
        {Name, "x", "between", ""},
    };
    // condition still holds the last accepted text from above, so each refusal must both empty it
    // and fill error.
    for (const ConditionCase &c : refused) {
        QString error;
        EXPECT_FALSE(BuildCondition(c.fieldText, c.value, c.relation, condition, &error))
            << c.value.toStdString() << " " << c.relation.toStdString();
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(condition.isEmpty());
    }
}

// The extras (period, status) come first, each starting with a space, joined by " and", then the
// rows.
TEST(FilterWhere, RowsPeriodAndStatusJoinAsTheListQueryWantsThem)
{
    QString where;
    // With nothing to join, the text is " where 1=1", so a where clause is always produced.
    ASSERT_TRUE(BuildCaseWhere({}, FieldTexts, {}, where));
    EXPECT_EQ(where, " where 1=1");

    // The period text must start with a space because the join puts it right after " where" with
    // none of its own.
    const QString month = PeriodCondition(QStringLiteral(u"本期"));
    ASSERT_TRUE(month.startsWith(' '));
    // CaseExtra pairs a period text with a status text; an empty status adds nothing and no "
    // and".
    ASSERT_TRUE(BuildCaseWhere({}, FieldTexts, CaseExtra(month, {}), where));
    EXPECT_EQ(where, " where" + month);

    const QString open = StatusCondition(QStringLiteral(u"未审核"));
    EXPECT_EQ(open, " FTableName.FStatus in (0,5)");
    ASSERT_TRUE(BuildCaseWhere({}, FieldTexts, CaseExtra(month, open), where));
    EXPECT_EQ(where, " where" + month + " and" + open);
    // Period or status words with no condition (the whole range, an unknown word) give an empty
    // text, which the join then leaves out.
    EXPECT_TRUE(PeriodCondition(QStringLiteral(u"全部")).isEmpty());
    EXPECT_TRUE(StatusCondition(QStringLiteral("nonsense")).isEmpty());

    // The first row keeps no connective, whatever it holds; incomplete rows drop out.
    const std::vector<CaseRow> rows{
        {"Or", "(", Name, "like", "a", ""},
        {"", "", "", "=", "dropped", ""},
        {"Or", "", Qty, ">", "3", ")"},
    };
    // The first row's "Or" is dropped and the second row, which has no field, is skipped. The
    // bracket slots pass through with their spaces, which gives "( " and ")".
    ASSERT_TRUE(BuildCaseWhere(rows, FieldTexts, {}, where));
    EXPECT_EQ(where, " where  ( FTableName.FName like '%a%' Or FTableName.FQty>3)");
    // An extra given as one string is taken as the status alone, and it precedes the rows with "
    // and".
    ASSERT_TRUE(BuildCaseWhere(rows, FieldTexts, open, where));
    EXPECT_EQ(where, " where" + open + " and ( FTableName.FName like '%a%' Or FTableName.FQty>3)");
    // Without brackets of their own, rows joined by "Or" get brackets: the status holds for all.
    ASSERT_TRUE(BuildCaseWhere({{"", "", Name, "=", "a", ""}, {"Or", "", Qty, "=", "1", ""}}, FieldTexts, open, where));
    EXPECT_EQ(where, " where" + open + " and (  FTableName.FName='a' Or FTableName.FQty=1)");

    // "Not" goes before the operand; a later row without a connective joins with "And".
    ASSERT_TRUE(BuildCaseWhere({{"", "", Name, "Not In", QStringLiteral(u"a，b"), ""}, {"", "", Qty, "=", "1", ""}},
                               FieldTexts, {}, where));
    // The triple space comes from the empty connective and bracket slots of the first row, plus
    // the one before "Not".
    EXPECT_EQ(where, " where   Not FTableName.FName In ('a','b') And FTableName.FQty=1");
}

// Any bad row fails the whole call: no partial where text is returned.
TEST(FilterWhere, ADamagedRowRefusesTheWholeText)
{
    // The rows are refused for these reasons: a field text outside FieldTexts, a connective that
    // is not a known word, a bracket slot holding more than brackets, brackets that do not
    // balance, five levels of nesting even when balanced, an unknown relation, and a number that
    // does not parse.
    const std::vector<std::vector<CaseRow>> damaged{
        {{"", "", "String FTableName.FName) OR (1=1", "=", "x", ""}}, // not a list field
        {{"", "", "FTableName.FName", "=", "x", ""}},                 // no type word
        {{"", "", Name, "=", "x", ""}, {"Or 1=1 Or", "", Qty, "=", "1", ""}},
        {{"", "(x", Name, "=", "x", ")"}},
        {{"", "(((((", Name, "=", "x", ")))))"}},
        {{"", "", Name, "=", "x", ")"}},
        {{"", "((", Name, "=", "x", ")"}},
        {{"", "", Name, "=1;--", "x", ""}},
        {{"", "", Qty, "=", "1 or 1=1", ""}},
    };
    for (const auto &rows : damaged) {
        // where starts non-empty to prove that a refusal clears it rather than leaving the
        // caller's text in place.
        QString where = "kept?", error;
        EXPECT_FALSE(BuildCaseWhere(rows, FieldTexts, {}, where, &error)) << rows.back().filed.toStdString();
        EXPECT_TRUE(where.isEmpty());
        // The error either starts with 第, placing it at a row, or mentions 括号, the brackets, for
        // faults that span rows.
        EXPECT_TRUE(error.startsWith(QStringLiteral(u"第")) || error.contains(QStringLiteral(u"括号")))
            << error.toStdString();
    }
}
