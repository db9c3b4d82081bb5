// A statement's compiled form against its text path: the row's numbers put in as they are must
// give the bits the text gives with the numbers written in by NumberText and read back.
#include "windowparts/FormulaCompile.h"
#include "windowparts/FormulaText.h"

#include "calc/Expression.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace {

bool SameBits(long double a, long double b)
{
    // Compares only the first 10 bytes of each long double, so any bytes past them, where the type
    // is wider, do not decide the result.
    return std::memcmp(&a, &b, 10) == 0;
}

// Doubles of every kind a line holds: whole, money, long fractions, halves of the tenth decimal
// (1/2048 steps), tiny, huge, negative.
double Value(std::mt19937 &rng)
{
    // pick(n) draws a whole number from 0 to n-1. The sign is negative one draw in four, and one
    // of eight kinds of value is chosen.
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    const double sign = pick(4) == 0 ? -1 : 1;
    switch (pick(8)) {
    case 0: return sign * pick(100000);
    case 1: return sign * pick(1000000) / 100.0;
    case 2: return sign * std::uniform_real_distribution<double>(0, 1e6)(rng);
    case 3: return sign * (pick(1000) + pick(2048) / 2048.0); // ties at the tenth decimal
    // Scales a value in [0.5, 1) by 2 to a power from 0 down to -59, giving tiny values.
    case 4: return sign * std::ldexp(std::uniform_real_distribution<double>(0.5, 1)(rng), -pick(60));
    // Scales by up to 2^69, past 1e19, so some of these values are refused by NumberTextValue.
    case 5: return sign * std::ldexp(std::uniform_real_distribution<double>(0.5, 1)(rng), pick(70));
    case 6: return sign * (pick(10) + 0.99999999999 + pick(3) * 1e-12); // rounds up to the next whole
    default: {
        static const double fixed[] = {0.0,
                                       -0.0,
                                       2.345,
                                       1e-11,
                                       5e-11,
                                       -5e-11,
                                       9007199254740991.0,
                                       9007199254740992.0,
                                       9.3e18,
                                       1e300,
                                       0.1 + 0.2,
                                       4503599627370495.5};
        // The sign applies to the fixed values too, so 0.0 can come out as -0.0 and -0.0 as 0.0.
        return sign * fixed[pick(int(std::size(fixed)))];
    }
    }
}

} // namespace

TEST(FormulaCompile, NumberTextValueIsWhatTheCalculatorReadsFromTheText)
{
    // A fixed seed gives the same 200000 values on every run, so a failure repeats with the same
    // text.
    std::mt19937 rng(1215);
    int taken = 0;
    for (int i = 0; i < 200000; ++i) {
        const double d = Value(rng);
        long double fast = 0;
        // The text is built even for values that NumberTextValue refuses just after.
        const QString text = ReferenceText(NumberText(d));
        if (!NumberTextValue(d, fast))
            continue; // the text path reads these (and refuses the largest)
        ++taken;
        // The calculator reads the written text back, and its long double must match the direct
        // conversion bit for bit.
        const long double read = vk::evalExpression(text);
        ASSERT_TRUE(SameBits(fast, read)) << qPrintable(text) << " from " << d;
    }
    // At least three values in four must pass, so the loop cannot succeed by skipping most values.
    EXPECT_GT(taken, 150000);
    long double v = 0;
    // NaN and 1e19 are refused outright.
    EXPECT_FALSE(NumberTextValue(std::nan(""), v));
    EXPECT_FALSE(NumberTextValue(1e19, v));
}

TEST(FormulaCompile, StatementsGiveWhatTheirPreparedTextsGive)
{
    std::mt19937 rng(20261215);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    // Random runs of these pieces make many malformed expressions, among them references run
    // together and a total, which CompileStatement leaves to the text path. Only the expressions
    // it compiles are compared.
    static const char *const pieces[] = {":FQty ",
                                         ":FPrice ",
                                         ":Cdss!FQty ",
                                         ":FQty",
                                         "*",
                                         "+",
                                         "-",
                                         "/",
                                         "^",
                                         "(",
                                         ")",
                                         "2",
                                         "0.5",
                                         "DROUND(",
                                         ",2)",
                                         "IIF(",
                                         ",",
                                         "ABS(",
                                         "SumList(FQty)",
                                         " MOD ",
                                         "10%",
                                         "::FQty ",
                                         "2:FQty ",
                                         "-:FPrice ",
                                         ">=",
                                         "="};
    const QStringList names{QStringLiteral("FQty"), QStringLiteral("FPrice"), QStringLiteral("Cdss!FQty")};
    int compiled = 0;
    for (int round = 0; round < 20000; ++round) {
        QString expression;
        // Each expression joins 1 to 9 pieces.
        const int length = 1 + pick(9);
        for (int i = 0; i < length; ++i)
            expression += QString::fromLatin1(pieces[pick(int(std::size(pieces)))]);
        const auto statement = CompileStatement(expression);
        // A statement without a compiled expression stays with the text path and is not compared.
        if (!statement->expression)
            continue;
        ++compiled;
        // Each compiled statement is checked on three rows of fresh values.
        for (int row = 0; row < 3; ++row) {
            QHash<QString, double> values;
            for (const QString &n : names)
                values.insert(n, Value(rng));
            // The text path: each reference written in as the run writes a numeric field.
            bool unknown = false;
            // Each reference is replaced by the NumberText of its value. A name outside the three
            // flags the row as unknown and is replaced by an empty string.
            const QString text = PrepareExpression(expression, [&](const QString &name) -> std::optional<QString> {
                if (!values.contains(name)) {
                    unknown = true;
                    return QString();
                }
                return NumberText(values.value(name));
            });
            std::vector<long double> numbers(size_t(statement->names.size()));
            bool numeric = !unknown;
            // Slots are filled in reverse of names: with two names, names[0] goes to numbers[1]
            // and names[1] to numbers[0], the layout evaluate is given. The loop stops at the
            // first refused value.
            for (qsizetype i = 0; numeric && i < statement->names.size(); ++i)
                numeric = NumberTextValue(values.value(statement->names.at(i)),
                                          numbers[size_t(statement->names.size() - 1 - i)]);
            // Rows with an unknown name or a refused value are skipped.
            if (!numeric)
                continue;
            long double viaText = 0, viaNumbers = 0;
            QString textError, numbersError;
            // An error is kept as its message plus "!", so a thrown error with an empty message
            // still differs from no error at all.
            try {
                viaText = vk::evalExpression(text);
            } catch (const vk::CalcError &e) {
                textError = e.message() + QLatin1Char('!');
            }
            try {
                viaNumbers = statement->expression->evaluate(numbers.data());
            } catch (const vk::CalcError &e) {
                numbersError = e.message() + QLatin1Char('!');
            }
            // Either both paths fail with the same message or both succeed, and the results must
            // then have the same bits.
            ASSERT_EQ(textError, numbersError) << qPrintable(expression) << " as " << qPrintable(text);
            ASSERT_TRUE(SameBits(viaText, viaNumbers)) << qPrintable(expression) << " as " << qPrintable(text) << ": "
                                                       << double(viaText) << " against " << double(viaNumbers);
        }
    }
    // At least 3000 of the 20000 random expressions must compile.
    EXPECT_GT(compiled, 3000);
    // A total or a reference run into its neighbour stays with the text.
    EXPECT_FALSE(CompileStatement(QStringLiteral("SumList(FAmount) "))->expression);
    EXPECT_FALSE(CompileStatement(QStringLiteral("2:FQty "))->expression);
    EXPECT_FALSE(CompileStatement(QStringLiteral("::FQty "))->expression);
    EXPECT_TRUE(CompileStatement(QStringLiteral(":FQty *:FPrice "))->expression);
}

TEST(FormulaCompile, TypedNumbersReadAsQtReadsThem)
{
    std::mt19937 rng(77);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    // Odd inputs: empty, a sign alone, half-written decimals, exponents, surrounding spaces, a
    // comma, hex, doubled signs, leading zeros, long digit runs, inf, nan and an overflowing
    // exponent.
    static const char *const odd[] = {"",
                                      "-",
                                      "2.",
                                      ".5",
                                      "-0",
                                      "1e3",
                                      " 2.5 ",
                                      "2.5.1",
                                      "abc",
                                      "0x1",
                                      "1,5",
                                      "-.5",
                                      "+2",
                                      "--1",
                                      "007",
                                      "9999999999999999",
                                      "0.000000000000001",
                                      "inf",
                                      "-inf",
                                      " nan ",
                                      "1e400"};
    for (const char *t : odd) {
        bool fastOk = false, qtOk = false;
        const double fast = TypedNumber(QString::fromLatin1(t), &fastOk);
        // Qt's reading of the trimmed text is the reference.
        double qt = QString::fromLatin1(t).trimmed().toDouble(&qtOk);
        // A number no line can hold is no number typed.
        if (!qtOk || !std::isfinite(qt)) {
            qtOk = false;
            qt = 0;
        }
        EXPECT_EQ(fastOk, qtOk) << t;
        // Bytes are compared, so "-0" must give -0.0 here, as Qt gives it, and not 0.0.
        EXPECT_EQ(std::memcmp(&fast, &qt, sizeof fast), 0) << t;
    }
    for (int i = 0; i < 200000; ++i) {
        // Random decimals: a minus one time in four, a whole part below 10^11, and a fraction two
        // times in three.
        QString t = pick(4) == 0 ? QStringLiteral("-") : QString();
        t += QString::number(quint64(rng()) % 100000000000ull);
        // rightJustified pads the fraction with leading zeros to a width of 1 to 10 but never cuts
        // it. So 42 at width 5 becomes ".00042", and a 9-digit fraction keeps all 9 digits at
        // width 3.
        if (pick(3))
            t += QLatin1Char('.') +
                 QString::number(quint64(rng()) % 1000000000ull).rightJustified(pick(10) + 1, QLatin1Char('0'));
        bool fastOk = false, qtOk = false;
        const double fast = TypedNumber(t, &fastOk);
        // No drawn text can overflow, so Qt's answer is compared as it comes.
        const double qt = t.trimmed().toDouble(&qtOk);
        ASSERT_EQ(fastOk, qtOk) << qPrintable(t);
        ASSERT_EQ(std::memcmp(&fast, &qt, sizeof fast), 0) << qPrintable(t);
    }
}
