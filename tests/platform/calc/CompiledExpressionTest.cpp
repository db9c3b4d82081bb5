// The compiled form against the text it replaces: generated formulas with numbers written in as
// texts, evaluated both ways, must give the same bits or the same error.
#include "calc/CompiledExpression.h"
#include "calc/Expression.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {

using vk::CompiledExpression;
using vk::kExpressionSlot;

// The result of one evaluation: either the value, or the message of the CalcError that was thrown.
struct Outcome {
    bool failed = false;
    QString error;
    long double value = 0;
};

// Comparing bits rather than values makes -0 differ from 0, and lets equal NaN patterns match.
bool SameBits(long double a, long double b)
{
    return std::memcmp(&a, &b, 10) == 0; // the 80 bits of the extended value
}

// Both forms must fail or both succeed. ASSERT_EQ leaves this helper at once on a mismatch, so a
// one-sided error is never compared as a value. Failures must give the same message, successes the
// same bits.
void ExpectSame(const Outcome &text, const Outcome &compiled, const QString &what)
{
    ASSERT_EQ(text.failed, compiled.failed) << qPrintable(what) << " text error: " << qPrintable(text.error)
                                            << " compiled error: " << qPrintable(compiled.error);
    if (text.failed)
        EXPECT_EQ(text.error, compiled.error) << qPrintable(what);
    else
        EXPECT_TRUE(SameBits(text.value, compiled.value))
            << qPrintable(what) << " text " << static_cast<double>(text.value) << " compiled "
            << static_cast<double>(compiled.value);
}

// Evaluates the text form, turning a thrown CalcError into a failed Outcome.
Outcome EvalText(const QString &text)
{
    Outcome o;
    try {
        o.value = vk::evalExpression(text);
    } catch (const vk::CalcError &e) {
        o.failed = true;
        o.error = e.message();
    }
    return o;
}

// A reference's text as the formulas write it in: "0" for an empty text, negatives bracketed.
QString Written(const QString &value)
{
    return value.isEmpty() ? QStringLiteral("0") : vk::bracketNegative(value);
}

class Generator {
public:
    // The seeded mt19937 makes every run produce the same sequence of formulas and numbers.
    explicit Generator(unsigned seed)
        : rng_(seed)
    {}

    // Uniform in 0..n-1; n must be at least 1.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    // A plain decimal as a field or a typed entry gives it.
    QString number()
    {
        // One time in three a fixed text is taken. Some of these, such as "1.", "1e3" and "7 ",
        // are refused by plainNumberValue, and the test then skips that whole value set.
        static const char *const fixed[] = {"0",   "1",   "2.5",    "-2.5", "0.1",  "-0.0001", "123456789012345",
                                            "-7",  "1e3", "2.345",  "",     "1.",   "0.5",     "99999999999999999999",
                                            "3.0", "-0",  "1.5E-3", "7 ",   "-1.25"};
        if (pick(3) == 0)
            return QString::fromLatin1(fixed[pick(int(std::size(fixed)))]);
        // Otherwise the number is an optional minus and an integer below 100000. Half the time a
        // fraction follows, left-padded with zeros to 1..8 digits; rightJustified never truncates.
        // For example, 42 at width 5 gives "17.00042".
        QString s = pick(4) == 0 ? QStringLiteral("-") : QString();
        s += QString::number(pick(100000));
        if (pick(2))
            s += QLatin1Char('.') + QString::number(pick(1000000)).rightJustified(pick(8) + 1, QLatin1Char('0'));
        return s;
    }

    // A formula with slots, grammatical mostly, with the odd stray piece.
    QString formula(int depth = 0)
    {
        // Recursion ends past depth 3, or one time in three at any depth.
        if (depth > 3 || pick(3) == 0)
            return operand(depth);
        static const char *const ops[] = {"+",     "-",     "*",     "/",  "^", " MOD ", " DIV ", " AND ", " OR ",
                                          " XOR ", " SHL ", " SHR ", "<",  ">", ">=",    "<=",    "=>",    "=<",
                                          "≥",     "≤",     "%+",    "E-", " ", ",",     ")",     "(",     "="};
        const int n = pick(int(std::size(ops)));
        // The last few pieces break the grammar: the evaluator steps over or stops at them.
        const int op = pick(10) == 0 ? n : n % 22;
        return formula(depth + 1) + QString::fromUtf8(ops[op]) + formula(depth + 1);
    }

private:
    QString operand(int depth)
    {
        // Four cases in twelve give a bare slot, two times in three followed by a blank.
        switch (pick(12)) {
        case 0:
        case 1:
        case 2:
        case 3: return QString(QChar(kExpressionSlot)) + (pick(3) == 0 ? QString() : QStringLiteral(" "));
        case 4: return QString::number(pick(50));
        case 5: {
            static const char *const literals[] = {"2.5", "0FFH", "101B", "10%",      "1.5E-3", "PI",
                                                   "E",   "FOO",  "TRUE", "0.000001", "1E2",    ".5"};
            return QString::fromLatin1(literals[pick(int(std::size(literals)))]);
        }
        // One time in five the bracket is left open.
        case 6: return QStringLiteral("(") + formula(depth + 1) + (pick(5) ? QStringLiteral(")") : QString());
        case 7: return (pick(3) ? QStringLiteral("-") : QStringLiteral("+")) + operand(depth + 1);
        case 8: {
            static const char *const functions[] = {"ABS(",     "SQRT(", "LN(",  "N!(",  "CEIL(", "NEGTOE(",
                                                    "NEGTOEF(", "SQR(",  "NOT(", "EXP(", "SIN(",  "LG("};
            return QString::fromLatin1(functions[pick(int(std::size(functions)))]) + formula(depth + 1) +
                   QStringLiteral(")");
        }
        case 9:
            return QStringLiteral("IIF(") + formula(depth + 1) + QStringLiteral(",") + formula(depth + 1) +
                   (pick(2) ? QStringLiteral(",") + formula(depth + 1) : QString()) + QStringLiteral(")");
        case 10:
            return QStringLiteral("DROUND(") + formula(depth + 1) +
                   (pick(3) ? QStringLiteral(",") + formula(depth + 1) : QString()) + QStringLiteral(")");
        default: // a slot run into its neighbours
            return QStringLiteral("2") + QChar(kExpressionSlot) + (pick(2) ? QStringLiteral("A") : QStringLiteral("."));
        }
    }

    std::mt19937 rng_;
};

} // namespace

// Each formula with slots is compiled, and refused ones are skipped. A compiled one is tried with
// four value sets. Each slot gets a generated number, written into the text and passed to the
// compiled form in slot order. A number that is not plain drops that set.
TEST(CompiledExpression, GeneratedFormulasGiveWhatTheirTextsGive)
{
    Generator g(20261215);
    int compiled = 0, runs = 0;
    for (int round = 0; round < 20000; ++round) {
        const QString withSlots = g.formula();
        const auto form = CompiledExpression::compile(withSlots);
        if (!form)
            continue;
        ++compiled;
        for (int values = 0; values < 4; ++values) {
            QString text;
            std::vector<long double> numbers;
            bool plain = true;
            for (const QChar c : withSlots) {
                if (c != kExpressionSlot) {
                    text += c;
                    continue;
                }
                const QString n = g.number();
                long double v = 0;
                if (!vk::plainNumberValue(n, v)) {
                    plain = false;
                    break;
                }
                numbers.push_back(v);
                text += Written(n);
            }
            if (!plain)
                continue;
            ++runs;
            Outcome viaCompiled;
            try {
                viaCompiled.value = form->evaluate(numbers.data());
            } catch (const vk::CalcError &e) {
                viaCompiled.failed = true;
                viaCompiled.error = e.message();
            }
            ExpectSame(EvalText(text), viaCompiled, text);
            // Stops at the first mismatch so that the output shows one failing formula, not
            // thousands.
            if (HasFailure())
                return;
        }
    }
    // The generator must reach the compiled form often, not only its refusals.
    EXPECT_GT(compiled, 4000);
    EXPECT_GT(runs, 8000);
}

TEST(CompiledExpression, RefusesWhatANumberWouldRunInto)
{
    const QString slot = QString(QChar(kExpressionSlot));
    struct Case {
        QString text;
        bool compiles;
    };
    const Case cases[] = {
        {slot + QStringLiteral(" * ") + slot + QStringLiteral(" "), true},
        {QStringLiteral("IIF(") + slot + QStringLiteral(">1,") + slot + QStringLiteral(",2)"), true},
        {QStringLiteral("2") + slot, false},       // 2 and 5 read as 25
        {slot + QStringLiteral(" AND 3"), false},  // 5A is no number
        {slot + QStringLiteral("H"), false},       // a hexadecimal number
        {slot + QStringLiteral(".5"), false},      // a fraction of its own
        {slot + slot, false},                      // two numbers as one
        {QStringLiteral("FOO") + slot, false},     // the name reads on
        {QStringLiteral("(1)") + slot, false},     // a stray number after a bracket
        {QStringLiteral("1 MOD ") + slot, false},  // an operator word: left to the text
        {slot + QStringLiteral("=") + slot, true}, // the second is never read
        {QStringLiteral("1.5E3"), false},          // no number
        {QStringLiteral("1,2"), false},            // a stray comma: the evaluator reads on
    };
    for (const Case &c : cases) {
        const auto form = CompiledExpression::compile(c.text);
        EXPECT_EQ(bool(form), c.compiles) << qPrintable(c.text);
    }
    // The second slot after "=" is never read, so only one slot is counted.
    EXPECT_EQ(CompiledExpression::compile(slot + QStringLiteral("=") + slot)->slotCount(), 1);
}

// Plain means an optional minus, then digits, then optionally a point followed by digits. An empty
// text counts as plain, and Written turns it into "0". An integer part up to 9223372036854775807
// is accepted; one more is refused.
TEST(CompiledExpression, PlainNumberTexts)
{
    struct Case {
        const char *text;
        bool plain;
    };
    const Case cases[] = {{"", true},
                          {"2.5", true},
                          {"-2.5", true},
                          {"007", true},
                          {"1.", false},
                          {".5", false},
                          {"1e3", false},
                          {" 2", false},
                          {"2 ", false},
                          {"--2", false},
                          {"1.2.3", false},
                          {"-", false},
                          {"(2)", false},
                          {"99999999999999999999", false},
                          {"999999999999999999", true},
                          {"-999999999999999999.5", true},
                          {"9223372036854775807", true},
                          {"9223372036854775808", false},
                          {"0.1234567890123456789012", true},
                          {"12.00000000000000000009", true},
                          {"0", true},
                          {"-0", true},
                          {"0.5", true},
                          {"1234.0001", true}};
    for (const Case &c : cases) {
        long double v = 0;
        EXPECT_EQ(vk::plainNumberValue(QString::fromLatin1(c.text), v), c.plain) << c.text;
        if (c.plain) {
            // The value read from the text must have the same bits as the evaluator's result for
            // the written text.
            EXPECT_TRUE(SameBits(v, vk::evalExpression(Written(QString::fromLatin1(c.text))))) << c.text;
        }
    }
}
