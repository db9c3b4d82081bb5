#include "calc/Expression.h"

#include <gtest/gtest.h>

#include <cmath>

using vk::evalExpression;

namespace {

struct Case {
    const char *expr;
    long double value;
};

void expectCases(std::initializer_list<Case> cases)
{
    for (const Case &c : cases)
        EXPECT_NEAR(static_cast<double>(evalExpression(QString::fromUtf8(c.expr))), static_cast<double>(c.value), 1e-12)
            << c.expr;
}

} // namespace

TEST(Expression, OperatorsAndPrecedence)
{
    expectCases({
        {"1+2*3", 7},
        {"(1+2)*3", 9},
        {"2^3^2", 64},
        {"7 MOD 3", 1},
        {"-7 mod 3", -1},
        {"7 DIV 2", 3},
        {"-7 DIV 2", -3},
        {"1 SHL 4", 16},
        {"256 shr 4", 16},
        {"(12)and(10)", 8},
        {"12 or 3", 15},
        {"6 xor 3", 5},
        {"NOT(0)", -1},
        {"10-4-3", 3},
        {"8/4/2", 1},
        // comparisons bind like * and compare whole numbers
        {"1+2>2", 1},
        {"2.4>2.1", 0},
        {"3>=2", 1},
        {"3≥2", 1},
        {"3=>2", 1},
        {"2<=3", 1},
        {"2=<3", 1},
        {"2≤3", 1},
        {"3<=2", 0},
        {"2<3", 1},
        {"TRUE", 1},
        {"false", 0},
        {"True+TRUE", 2},
    });
}

TEST(Expression, NumberForms)
{
    expectCases({
        {"10%", 0.1L},
        {"1.5E-3", 0.0015L},
        {"0FFH", 255},
        {"101B", 5},
        {"0.125", 0.125L},
        {".5", 0.5L},
        {"-5+2", -3},
        {"1 000", 1000},
        {"50%*4", 2},
    });
}

TEST(Expression, Functions)
{
    expectCases({
        {"IIF(1>0,10,20)", 10},
        {"IIF(0,10,20)", 20},
        {"IIF(5)", 5},
        {"DROUND(2.345,2)", 2.35L},
        {"DROUND(-2.345,2)", -2.35L},
        {"DROUND(2.5)", 3},
        // halves of a cent typed with 3 to 6 decimals, as the products of a bill give them
        {"DROUND(1.005,2)", 1.01L},
        {"DROUND(2.675,2)", 2.68L},
        {"DROUND(0.005,2)", 0.01L},
        {"DROUND(-0.005,2)", -0.01L},
        {"DROUND(1234567.125,2)", 1234567.13L},
        {"DROUND(-1234567.005,2)", -1234567.01L},
        {"DROUND(3*0.335,2)", 1.01L},
        {"DROUND(2.5000*0.402000,2)", 1.01L},
        {"DROUND(2.344,1.2)", 2.34L},
        {"NEGTOE(-2)", 0},
        {"NEGTOE(2.1)", 3},
        {"NEGTOEF(-2)", 0},
        {"NEGTOEF(2.5)", 2.5L},
        {"CEIL(-1.5)", -1},
        {"ABS(-3)", 3},
        {"SQR(3)", 9},
        {"SQRT(16)", 4},
        {"N!(5)", 120},
        {"N!(0)", 1},
        {"LG(1000)", 3},
        {"LN(E)", 1},
        {"EXP(0)", 1},
        {"SIN(0)+COS(0)", 1},
        {"TG(0)", 0},
        {"ARCTAN(0)", 0},
        {"PI", 3.14159265358979L},
        {"2*PI", 6.28318530717959L},
    });
}

TEST(Expression, SilentRecovery)
{
    expectCases({
        {"3/0", 3},
        {"7 DIV 0", 7},
        {"FOO+1", 2},
        {"", 1},
        {"0^5", 0},
        {"2*(-3)", -6},
        {"(1+2", 3},
        {"1+2)*10", 10},
        {"1+2=5", 3},
        {"4=", 4},
        {"SQRT4", 1},
    });
}

// Fixed against the original reading: a sign after an operator negates the operand (the old
// reading took it for an unknown name of value 1, so 2*-3 gave -1), and a negative base may
// be raised to a whole power.
TEST(Expression, SignAfterOperatorAndNegativeBase)
{
    expectCases({{"2*-3", -6}, {"2--3", 5}, {"2^-1", 0.5L}, {"(-2)^2", 4}, {"(-2)^3", -8}, {"IIF(1,-4,2)", -4}});
}

// A plus sign before an operand is that operand, and a point before digits starts a number,
// wherever they stand: "+5*2" read as 1+5*2 and "2*.5" as 2*1 with ".5" stepped over before.
TEST(Expression, PlusSignAndPointBeforeDigits)
{
    expectCases({{"+5*2", 10},
                 {"2*+3", 6},
                 {"1++2", 3},
                 {"IIF(1,+4,2)", 4},
                 {"2*.5", 1},
                 {"(0-.5)*2", -1},
                 {"-.25+1", 0.75L},
                 {"DROUND(.125,2)", 0.13L}});
}

// Formulas an administrator writes by hand, however deep or long, against a plain reference.
TEST(Expression, DeepAndLongFormulas)
{
    for (int depth : {1, 199, 200, 500}) {
        const QString nested =
            QString(depth, u'(') + QStringLiteral("2+3") + QString(depth, u')') + QStringLiteral("*2");
        EXPECT_EQ(double(evalExpression(nested)), 10.0) << depth;
    }
    // 10 000 characters of amounts: the sum of 1 000 lines of 0.01 to 9.99 cents and a few.
    QString longSum = QStringLiteral("0");
    long double reference = 0;
    for (int i = 0; longSum.size() < 10000; ++i) {
        const int cents = (i * 37) % 999 + 1;
        longSum += (i % 3 == 2 ? u'-' : u'+') + QString::number(cents / 100.0, 'f', 2);
        reference += (i % 3 == 2 ? -1 : 1) * cents / 100.0L;
    }
    EXPECT_NEAR(double(evalExpression(longSum)), double(reference), 1e-9) << longSum.size();
    // precedence and associativity in one place
    expectCases({{"-2^2", -4}, {"2^3^2", 64}, {"10-5-2", 3}, {"8/4/2", 1}, {"50%*10", 5}, {"2+3*4^2", 50}});
}

TEST(Expression, FaultsRaise)
{
    const char *faults[] = {"5 AND 3",
                            "1.5e-3",
                            "7 MOD 0",
                            "7 MOD 0.2",
                            "7 DIV 0.2",
                            "LN(0)",
                            "LN(-1)",
                            "SQRT(-1)",
                            "ARCSIN(2)",
                            "(-8)^0.5",
                            "EXP(100000)",
                            "N!(2000)",
                            "99999999999999999999",
                            "1E400"};
    for (const char *f : faults)
        EXPECT_THROW(evalExpression(QString::fromUtf8(f)), vk::CalcError) << f;
    EXPECT_THROW(evalExpression(QString(70000, u'1')), vk::CalcError);
    EXPECT_THROW(evalExpression(QString(5000, u'(') + u'1'), vk::CalcError);
}

TEST(Expression, RoundDigits)
{
    EXPECT_NEAR(double(vk::roundDigits(2, 2.345L)), 2.35, 1e-15);
    EXPECT_NEAR(double(vk::roundDigits(2, -2.345L)), -2.35, 1e-15);
    EXPECT_NEAR(double(vk::roundDigits(0, 0.5L)), 1.0, 1e-15);
    EXPECT_NEAR(double(vk::roundDigits(0, -0.5L)), -1.0, 1e-15);
    EXPECT_NEAR(double(vk::roundDigits(3, 1.0004L)), 1.0, 1e-15);
    EXPECT_EQ(double(vk::roundDigits(2, 1e30L)), 1e30); // too large to hold decimals: unchanged
}

TEST(Expression, BracketNegative)
{
    EXPECT_EQ(vk::bracketNegative("-3.5"), "(-3.5)");
    EXPECT_EQ(vk::bracketNegative("3.5"), "3.5");
    EXPECT_EQ(vk::bracketNegative(""), "");
    EXPECT_NEAR(double(evalExpression("2*" + vk::bracketNegative("-3"))), -6.0, 0);
}
