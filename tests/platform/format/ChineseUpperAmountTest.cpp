// Upper-case money words: the amounts that tell the unit table and the zero clean-up apart,
// signs and rounding, and "大写" patterns reaching fields through the shared formatter.
#include "format/ChineseUpperAmount.h"
#include "format/FormatCache.h"
#include "format/XlsxNumberFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vk;

namespace {
struct UpperAmountCase {
    double value;
    const char *shown;
};

class ChineseUpperTest : public testing::TestWithParam<UpperAmountCase> {};

TEST_P(ChineseUpperTest, Shows)
{
    const UpperAmountCase &c = GetParam();
    EXPECT_EQ(formatNumber(c.value, QStringLiteral("大写")).toStdString(), c.shown) << c.value;
}

INSTANTIATE_TEST_SUITE_P(
    Amounts, ChineseUpperTest,
    testing::Values(
        // zero, fen and jiao alone
        UpperAmountCase{0, "整"}, UpperAmountCase{0.07, "柒分"}, UpperAmountCase{0.05, "伍分"},
        UpperAmountCase{0.5, "伍角整"}, UpperAmountCase{0.01, "壹分"},
        // whole yuan end in 整, a fen part in 分
        UpperAmountCase{1, "壹元整"}, UpperAmountCase{10, "壹拾元整"}, UpperAmountCase{100, "壹佰元整"},
        UpperAmountCase{12.3, "壹拾贰元叁角整"}, UpperAmountCase{200.1, "贰佰元壹角整"},
        UpperAmountCase{10.05, "壹拾元零伍分"}, UpperAmountCase{3.45, "叁元肆角伍分"},
        // zeros inside collapse to one 零 and vanish before 元, 万 and 亿
        UpperAmountCase{1005.07, "壹仟零伍元零柒分"}, UpperAmountCase{100000, "壹拾万元整"},
        UpperAmountCase{10010, "壹万零壹拾元整"}, UpperAmountCase{100000001, "壹亿零壹元整"},
        UpperAmountCase{120000000.5, "壹亿贰仟万元伍角整"}, UpperAmountCase{100010000, "壹亿零壹万元整"},
        UpperAmountCase{100000001.01, "壹亿零壹元零壹分"}, UpperAmountCase{1000100.1, "壹佰万零壹佰元壹角整"},
        // large values up to the table's end
        UpperAmountCase{1e12, "壹万亿元整"},
        UpperAmountCase{9999999999999.99, "玖万玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分"},
        // negatives: 负 before the words of the absolute value; nothing that rounds to zero is negative
        UpperAmountCase{-12.3, "负壹拾贰元叁角整"}, UpperAmountCase{-0.004, "整"}, UpperAmountCase{-0.005, "负壹分"},
        // rounding half up on the decimal digits shown, not the binary double
        UpperAmountCase{0.285, "贰角玖分"}, UpperAmountCase{1.005, "壹元零壹分"}, UpperAmountCase{0.994, "玖角玖分"},
        UpperAmountCase{9.995, "壹拾元整"}, UpperAmountCase{0.004, "整"}, UpperAmountCase{2.675, "贰元陆角捌分"},
        UpperAmountCase{1234567.125, "壹佰贰拾叁万肆仟伍佰陆拾柒元壹角叁分"},
        // beyond the table (10^14 yuan and more): the plain amount, nothing read outside it
        UpperAmountCase{1e14, "100000000000000.00"}, UpperAmountCase{-2.5e15, "-2500000000000000.00"}));

// From 10^13 yuan on, fifteen digits no longer reach the fen: the words must come from every
// digit the amount has, up to the sixteen fen digits the table holds.
TEST(ChineseUpperFormatTest, LargeAmountsKeepTheirFen)
{
    struct Exact {
        const char *amount;
        const char *shown;
    };
    const Exact exact[] = {
        {"9999999999999.99", "玖万玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分"},
        {"10000000000000", "壹-万亿元整"},
        {"10000000000000.01", "壹-万亿元零壹分"},
        {"12345678901234.56", "壹-贰万叁仟肆佰伍拾陆亿柒仟捌佰玖拾万壹仟贰佰叁拾肆元伍角陆分"},
        {"-12345678901234.56", "负壹-贰万叁仟肆佰伍拾陆亿柒仟捌佰玖拾万壹仟贰佰叁拾肆元伍角陆分"},
        {"99999999999999.99", "玖-玖万玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分"},
        {"99999999999999.994", "玖-玖万玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分"},
        // rounding up past the table, and beyond it: the plain amount
        {"99999999999999.995", "100000000000000.00"},
        {"100000000000000", "100000000000000.00"},
    };
    for (const Exact &c : exact)
        EXPECT_EQ(cachedNumberFormat(QStringLiteral("大写")).formatDecimal(QString::fromLatin1(c.amount)).toStdString(),
                  c.shown)
            << c.amount;

    // A double holds these to a few thousandths of a fen; its shortest digits are the amount.
    struct Binary {
        double amount;
        const char *shown;
    };
    const Binary binary[] = {
        {12345678901234.56, "壹-贰万叁仟肆佰伍拾陆亿柒仟捌佰玖拾万壹仟贰佰叁拾肆元伍角陆分"},
        {10000000000000.01, "壹-万亿元零壹分"},
        {20000000000000.5, "贰-万亿元伍角整"},
        {99999999999999.98, "玖-玖万玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角捌分"},
        {-10000000000000.01, "负壹-万亿元零壹分"},
    };
    for (const Binary &c : binary) {
        EXPECT_EQ(formatNumber(c.amount, QStringLiteral("大写")).toStdString(), c.shown) << c.amount;
        if (c.amount > 0) {
            EXPECT_EQ(amountToChineseUpper(c.amount).toStdString(), c.shown) << c.amount;
        }
    }
}

TEST(ChineseUpperFormatTest, PatternContainingTheMarkWinsOverEverythingElse)
{
    EXPECT_EQ(formatNumber(12.3, QStringLiteral("$#,##0.00大写")), QStringLiteral("壹拾贰元叁角整"));
    EXPECT_EQ(cachedNumberFormat(QStringLiteral("大写")).formatDecimal(QStringLiteral("-1005.0700")),
              QStringLiteral("负壹仟零伍元零柒分"));
    // sixteen fen digits reach the table's first unit "-"; only an exact decimal has that many
    EXPECT_EQ(cachedNumberFormat(QStringLiteral("大写")).formatDecimal(QStringLiteral("99999999999999.99")),
              QStringLiteral("玖-玖万玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分"));
    EXPECT_EQ(cachedNumberFormat(QStringLiteral("大写")).formatDecimal(QStringLiteral("not a number")),
              QStringLiteral("not a number"));
    EXPECT_EQ(formatNumber(std::numeric_limits<double>::quiet_NaN(), QStringLiteral("大写")), QString());
    EXPECT_FALSE(cachedNumberFormat(QStringLiteral("大写")).parse(QStringLiteral("壹元整")).has_value());
    EXPECT_EQ(cachedNumberFormat(QStringLiteral("大写")).decimals(), 2);
    EXPECT_EQ(amountToChineseUpper(0.0), QStringLiteral("整"));
    // a spreadsheet cell keeps the amount, never the literal mark
    EXPECT_EQ(toXlsxNumberFormat(QStringLiteral("大写")), QStringLiteral("#,##0.00"));
}
} // namespace
