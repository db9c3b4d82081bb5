// Number patterns: what each pattern shows for the values that tell rounding, signs, sections
// and sizes apart, and reading shown texts back.
#include "format/FormatCache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vk;

namespace {
struct Case {
    const char *pattern;
    double value;
    const char *shown;
};

class NumberPatternTest : public testing::TestWithParam<Case> {};

TEST_P(NumberPatternTest, Shows)
{
    const Case &c = GetParam();
    EXPECT_EQ(NumberFormat(QString::fromUtf8(c.pattern)).format(c.value), QString::fromUtf8(c.shown))
        << c.pattern << " of " << c.value;
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, NumberPatternTest,
    testing::Values(
        // fixed decimals, rounding half away from zero on the digits the user sees
        Case{"0.00", 1.005, "1.01"}, Case{"0.00", 0.125, "0.13"}, Case{"0.00", -0.125, "-0.13"},
        Case{"0.00", 2.675, "2.68"}, Case{"0", 2.5, "3"}, Case{"0", -2.5, "-3"}, Case{"0", 0.49999, "0"},
        Case{"0.00", 9.995, "10.00"}, Case{"0.00", 0, "0.00"}, Case{"0.00", 3, "3.00"},
        // thousands
        Case{"#,##0.00", 1234567.891, "1,234,567.89"}, Case{"#,##0.00", -1234.5, "-1,234.50"},
        Case{"#,##0.00", 999.999, "1,000.00"}, Case{"#,##0", 0, "0"}, Case{"#,##0.00", 0.5, "0.50"},
        Case{"#,###", 0, ""}, Case{"#,##0", 100, "100"},
        // optional decimals
        Case{"0.####", 5, "5"}, Case{"0.####", 1.23456, "1.2346"}, Case{"0.####", 0.1, "0.1"}, Case{"#.##", 0.5, ".5"},
        Case{"0.0#", 1, "1.0"}, Case{"00.000", 1.5, "01.500"},
        // negative zero: a value that rounds to zero has no sign
        Case{"0.00", -0.0, "0.00"}, Case{"0.00", -0.004, "0.00"}, Case{"0", -0.4, "0"},
        // literal text, quoted or not, before, after and inside
        Case{"0.00元", 12.3, "12.30元"}, Case{"'¥'#,##0.00", 1234, "¥1,234.00"}, Case{"\"USD \"0", -7, "-USD 7"},
        Case{"0.0 'kg'", 2.25, "2.3 kg"}, Case{"00-00", 123, "01-23"}, Case{"0.00%", 12.5, "12.50%"},
        // sections: negative, zero, empty sections fall back to the positive one, ";;;" shows nothing
        Case{"0.00;(0.00)", -5, "(5.00)"}, Case{"0.00;(0.00)", 5, "5.00"}, Case{"0.00;(0.00)", 0, "0.00"},
        Case{"0.00;-0.00;zero", 0, "zero"}, Case{"0.00;-0.00;'-'", 0, "-"}, Case{"0.00;;", -2, "-2.00"},
        Case{"0.00;;", 0, "0.00"}, Case{"0.00;;-", 0, "-"}, Case{"#,##0;;", -1234, "-1,234"},
        Case{"0.00;(0.00)", -0.001, "(0.00)"}, Case{";;;", 12.5, ""}, Case{";;;", -1, ""}, Case{";;;", 0, ""},
        Case{"0;;;", -3, "-3"}, Case{";0", 5, ""}, Case{"0.0;\"a;b\"0.0", -1, "a;b1.0"},
        // huge and tiny values
        Case{"#,##0.00", 1e20, "100,000,000,000,000,000,000.00"}, Case{"0", 123456789012345678.0, "123456789012346000"},
        Case{"#,##0.00", 12345678901234.56, "12,345,678,901,234.56"},
        Case{"0.00", -99999999999999.98, "-99999999999999.98"}, Case{"0.00", 1e-20, "0.00"},
        Case{"0.00", -1e-20, "0.00"}, Case{"0.####", 1.5e-5, "0"}, Case{"0.000000", 1.5e-6, "0.000002"},
        // no pattern: the plain number
        Case{"", 1.5, "1.5"}, Case{"", 0.1 + 0.2, "0.3"}));

TEST(NumberFormatTest, NotANumberAndInfinity)
{
    NumberFormat f(QStringLiteral("0.00"));
    EXPECT_EQ(f.format(std::numeric_limits<double>::quiet_NaN()), QStringLiteral("NAN"));
    EXPECT_EQ(f.format(std::numeric_limits<double>::infinity()), QStringLiteral("INF"));
    EXPECT_EQ(f.format(-std::numeric_limits<double>::infinity()), QStringLiteral("-INF"));
    EXPECT_EQ(f.format(1e300), u'1' + QString(300, u'0') + QStringLiteral(".00"));
}

TEST(NumberFormatTest, ExactDecimalsKeepEveryDigit)
{
    NumberFormat f(QStringLiteral("#,##0.00"));
    // Beyond a double's 15 digits: an exact decimal rounds on its own digits.
    EXPECT_EQ(f.formatDecimal(QStringLiteral("12345678901234567.895")), QStringLiteral("12,345,678,901,234,567.90"));
    EXPECT_EQ(f.formatDecimal(QStringLiteral("-0.004")), QStringLiteral("0.00"));
    EXPECT_EQ(f.formatDecimal(QStringLiteral("9223372036854775807")), QStringLiteral("9,223,372,036,854,775,807.00"));
    EXPECT_EQ(f.formatDecimal(QStringLiteral("not a number")), QStringLiteral("not a number"));
    EXPECT_EQ(NumberFormat(QStringLiteral("0.00;(0.00);-")).formatDecimal(QStringLiteral("0.000")),
              QStringLiteral("-"));
}

TEST(NumberFormatTest, Decimals)
{
    EXPECT_EQ(NumberFormat(QStringLiteral("#,##0.00")).decimals(), 2);
    EXPECT_EQ(NumberFormat(QStringLiteral("0.0###;(0.00)")).decimals(), 4);
    EXPECT_EQ(NumberFormat(QStringLiteral("0.0###")).minDecimals(), 1);
    EXPECT_EQ(NumberFormat(QStringLiteral("'v.'0")).decimals(), 0);
    EXPECT_EQ(NumberFormat().decimals(), 0);
}

TEST(NumberFormatTest, ReadsShownTextsBack)
{
    struct ParseCase {
        const char *pattern;
        const char *text;
        std::optional<double> value;
    };
    const ParseCase cases[] = {
        {"#,##0.00", "1,234.50", 1234.5},
        {"#,##0.00", "-1,234.50", -1234.5},
        {"#,##0.00;(#,##0.00)", "(1,234.50)", -1234.5},
        {"0.00元", "12.30元", 12.3},
        {"'¥'0.00", "-¥3.00", -3.0},
        {"0.00", " 7 ", 7.0},
        {"0.00", "", std::nullopt},
        {"0.00", "abc", std::nullopt},
        {"", "1e3", 1000.0},
    };
    for (const ParseCase &c : cases)
        EXPECT_EQ(NumberFormat(QString::fromUtf8(c.pattern)).parse(QString::fromUtf8(c.text)), c.value)
            << c.pattern << " reading " << c.text;
}

TEST(NumberFormatTest, ShownTextReadsBackToTheRoundedValue)
{
    for (const char *pattern : {"#,##0.00", "0.####;(0.####)", "'$'#,##0.000"})
        for (double v : {0.0, 1.5, -1234567.125, 0.0001, 98765.4321}) {
            const NumberFormat f(QString::fromUtf8(pattern));
            const auto back = f.parse(f.format(v));
            ASSERT_TRUE(back) << pattern << " " << v;
            EXPECT_NEAR(*back, v, std::pow(10.0, -f.decimals()) / 2 + 1e-12) << pattern << " " << v;
        }
}

TEST(NumberFormatTest, CacheGivesTheSameCompiledPattern)
{
    const NumberFormat &a = cachedNumberFormat(QStringLiteral("0.000"));
    EXPECT_EQ(&a, &cachedNumberFormat(QStringLiteral("0.000")));
    EXPECT_EQ(formatNumber(2.0005, QStringLiteral("0.000")), QStringLiteral("2.001"));
}
} // namespace
