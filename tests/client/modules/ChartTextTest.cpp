// The dashboard's stored text, its placeholders and the top-N cut of a pie.
#include "modules/dashboard/ChartText.h"
#include "modules/dashboard/PieSlices.h"

#include <gtest/gtest.h>

#include <stdexcept>

// The sample text holds a yearly query, a totals query between one pair of tags, and a pie block
// whose list names two pies. Each named pie then has its own value-field, label-field and query
// tags, keyed by that name.
TEST(ChartText, SplitsYearTotalsAndPies)
{
    const ChartText t = SplitChartText(
        QStringLiteral(u"SELECT X FROM Y WHERE A=[MYEAR] <Total>SELECT 1 AS T</Total><PieSeries><PieS>甲, 乙</PieS>"
                       u"<甲V>FAmount</甲V><甲T>FName</甲T><甲>SELECT TOP [TopNo] FName FROM A WHERE [WHERE]</甲>"
                       u"<乙V>FQty</乙V><乙T>FItem</乙T><乙>SELECT FItem FROM B</乙></PieSeries>"));
    // The yearly query is everything before the totals tag, with its trailing blank kept, so a
    // caller that fills placeholders gets the exact prefix.
    EXPECT_EQ(t.yearQuery, QStringLiteral("SELECT X FROM Y WHERE A=[MYEAR] "));
    EXPECT_EQ(t.totalsQuery, QStringLiteral("SELECT 1 AS T"));
    // Pies come out in the order their names are listed in the list tag.
    ASSERT_EQ(t.pies.size(), 2);
    EXPECT_EQ(t.pies[0].name, QStringLiteral(u"甲"));
    EXPECT_EQ(t.pies[0].valueField, QStringLiteral("FAmount"));
    EXPECT_EQ(t.pies[0].labelField, QStringLiteral("FName"));
    EXPECT_EQ(t.pies[0].query, QStringLiteral("SELECT TOP [TopNo] FName FROM A WHERE [WHERE]"));
    EXPECT_EQ(t.pies[1].name, QStringLiteral(u"乙"));
    EXPECT_EQ(t.pies[1].query, QStringLiteral("SELECT FItem FROM B"));

    // Without <Total> the whole text is the yearly query, and there are no pies.
    const ChartText whole = SplitChartText(QStringLiteral("SELECT 1 AS X"));
    EXPECT_EQ(whole.yearQuery, QStringLiteral("SELECT 1 AS X"));
    EXPECT_TRUE(whole.totalsQuery.isEmpty());
    EXPECT_TRUE(whole.pies.isEmpty());
}

TEST(ChartText, Placeholders)
{
    // The second argument counts years back from the third: 2024 minus 2 gives 2022. Every
    // occurrence of the placeholder is replaced.
    EXPECT_EQ(YearChartQuery(QStringLiteral("Y=[MYEAR] OR Z=[MYEAR]"), 2, 2024), QStringLiteral("Y=2022 OR Z=2022"));
    EXPECT_EQ(YearChartQuery(QStringLiteral("Y=[MYEAR]"), 0, 2024), QStringLiteral("Y=2024"));

    const struct {
        const char16_t *choice;
        const char *text;
        int number;
    } tops[] = {{u"前 5 名", "5 ", 5}, {u"前 10 名", "10 ", 10}, {u"前 20 名", "20 ", 20}, {u"全部", "", 0}};
    for (const auto &c : tops) {
        EXPECT_EQ(TopNumberText(QString::fromUtf16(c.choice)), QLatin1String(c.text));
        EXPECT_EQ(TopNumber(QString::fromUtf16(c.choice)), c.number);
    }
    // The number text carries its own trailing blank, so the template can write the placeholder
    // right against the column name: "[TopNo]A" with "5 " becomes "TOP 5 A".
    EXPECT_EQ(PieQuery(QStringLiteral("SELECT TOP [TopNo]A FROM T WHERE [WHERE]"), QStringLiteral("5 "),
                       QStringLiteral("(1=1)")),
              QStringLiteral("SELECT TOP 5 A FROM T WHERE (1=1)"));

    // The fixed periods take no dates. Only Custom reads the two dates, writing each as a quoted
    // ISO date with inclusive bounds on SDATE.
    EXPECT_EQ(PeriodCondition(ChartPeriod::ThisMonth, {}, {}),
              QStringLiteral("(CONVERT(varchar(7),SDATE, 102) = CONVERT(varchar(7), GETDATE(), 102))"));
    EXPECT_EQ(PeriodCondition(ChartPeriod::Last30, {}, {}),
              QStringLiteral("(SDATE >= DATEADD(Day, -30,CONVERT(varchar(10),GETDATE(), 102)))"));
    EXPECT_EQ(PeriodCondition(ChartPeriod::Custom, QDate(2024, 1, 2), QDate(2024, 2, 3)),
              QStringLiteral("(SDATE >= '2024-01-02') and (SDATE <= '2024-02-03')"));
}

TEST(ChartText, FigureCaptionsTakeFieldTexts)
{
    // The lookup answers two field names and throws for any other name, so the test can see how
    // FillFieldNames treats an error from it.
    const auto fields = [](const QString &name) -> QString {
        if (name == QLatin1String("A"))
            return QStringLiteral("1.5");
        if (name == QLatin1String("B"))
            return QStringLiteral("[A]"); // a value with brackets is not searched again
        throw std::runtime_error("Field '" + name.toStdString() + "' not found");
    };
    // Each bracketed name is replaced once, left to right. B's value "[A]" goes in as text and is
    // not looked up again.
    EXPECT_EQ(FillFieldNames(QStringLiteral(u"金额：[A]/[B]"), fields), QStringLiteral(u"金额：1.5/[A]"));
    EXPECT_EQ(FillFieldNames(QStringLiteral(u"无字段"), fields), QStringLiteral(u"无字段"));
    // An opening bracket with no closing bracket is left as it is and raises nothing.
    EXPECT_EQ(FillFieldNames(QStringLiteral(u"开口 [A"), fields), QStringLiteral(u"开口 [A"));
    // C is reached after A has been filled, and the lookup's exception passes out of
    // FillFieldNames.
    EXPECT_THROW(FillFieldNames(QStringLiteral(u"[A] [C]"), fields), std::runtime_error);
}

TEST(PieSlices, TopNAndTheRestAsOther)
{
    const QList<PieSlice> rows{{QStringLiteral("a"), 5},
                               {QStringLiteral("b"), 40},
                               {QStringLiteral("c"), 7},
                               {QStringLiteral("d"), 40},
                               {QStringLiteral("e"), 1}};
    // With a limit of 2 the result is the two largest slices plus one more that holds the rest: b
    // and d (40 each), then a, c and e summed as 5 + 7 + 1 = 13.
    const QList<PieSlice> top = TopSlices(rows, 2);
    ASSERT_EQ(top.size(), 3);
    // Largest first, equal values in their order.
    EXPECT_EQ(top[0].label, QStringLiteral("b"));
    EXPECT_EQ(top[1].label, QStringLiteral("d"));
    EXPECT_EQ(top[2].label, OtherSliceLabel);
    EXPECT_DOUBLE_EQ(top[2].value, 13);

    // Nothing left over: no "其它".
    const QList<PieSlice> all = TopSlices(rows, 5);
    ASSERT_EQ(all.size(), 5);
    EXPECT_NE(all.back().label, OtherSliceLabel);
    EXPECT_TRUE(TopSlices({}, 5).isEmpty());
}
