// Running totals in decimal: long columns of amounts that doubles cannot add to the fen, exact
// decimals mixed with doubles, and what the total shows in a pattern and in upper-case words.
#include "format/DecimalSum.h"

#include <gtest/gtest.h>

using namespace vk;

namespace {

TEST(DecimalSumTest, LongColumnsAddUpToTheFen)
{
    struct Case {
        double amount;
        int lines;
        const char *shown, *upper;
    } cases[] = {
        // a double total drifts to …997.99 here
        {99999999999.99, 200, "19,999,999,999,998.00", "壹-玖万玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾捌元整"},
        {-99999999999.99, 200, "-19,999,999,999,998.00", "负壹-玖万玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾捌元整"},
        {0.1, 3, "0.30", "叁角整"},
        {1452.675, 200, "290,535.00", "贰拾玖万零伍佰叁拾伍元整"},
    };
    for (const Case &c : cases) {
        DecimalSum sum;
        for (int i = 0; i < c.lines; ++i)
            sum.add(c.amount);
        EXPECT_EQ(sum.format(QStringLiteral("#,##0.00")).toStdString(), c.shown) << c.amount;
        EXPECT_EQ(sum.format(QStringLiteral("大写")).toStdString(), c.upper) << c.amount;
    }
}

TEST(DecimalSumTest, ExactDecimalsDoublesAndPartTotalsMeet)
{
    DecimalSum page1, page2;
    DecimalDigits exact;
    ASSERT_TRUE(DecimalDigits::fromText(QStringLiteral("12345678901234.56"), exact));
    page1.add(exact);
    page1.add(0.2);
    page2.add(-0.1);
    page2.add(-0.1);
    page1 += page2;
    EXPECT_EQ(page1.format(QStringLiteral("0.00")), QStringLiteral("12345678901234.56"));
    EXPECT_EQ(page2.format(QStringLiteral("大写")), QStringLiteral(u"负贰角整"));
    // back to zero: no sign, and no pattern shows the general form
    page2.add(0.2);
    EXPECT_EQ(page2.format(QStringLiteral("大写")), QStringLiteral(u"整"));
    EXPECT_EQ(page2.format(QString()), QStringLiteral("0"));
    EXPECT_EQ(DecimalSum().format(QStringLiteral("0.00")), QStringLiteral("0.00"));
    // what billionths do not hold still counts
    DecimalSum fine;
    fine.add(1e-12);
    fine.add(1e-12);
    EXPECT_EQ(fine.format(QString()), QStringLiteral("2e-12"));
    fine.add(0.5);
    EXPECT_EQ(fine.format(QStringLiteral("0.00")), QStringLiteral("0.50"));
}

} // namespace
