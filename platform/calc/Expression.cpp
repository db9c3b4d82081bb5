// The evaluator: a recursive-descent parser over the normalised text that computes as it parses.
// Precedence from low to high: + - O X; * / comparisons A L R M V; ^; operands.
#include "calc/Expression.h"

#include "calc/ExpressionOps.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vk {

namespace calcops {

namespace {

struct FunctionName {
    const char16_t *name;
    Function function;
};

// Names are matched exactly against the normalised, upper-case name. TG and TAN, and ARCTG and
// ARCTAN, are two spellings of one function. N! keeps its '!' because that character does not end
// a name.
constexpr FunctionName kFunctions[] = {
    {u"ABS", Function::Abs},       {u"SIN", Function::Sin},       {u"COS", Function::Cos},
    {u"TG", Function::Tan},        {u"TAN", Function::Tan},       {u"ARCSIN", Function::ArcSin},
    {u"ARCCOS", Function::ArcCos}, {u"ARCTG", Function::ArcTan},  {u"ARCTAN", Function::ArcTan},
    {u"LN", Function::Ln},         {u"LG", Function::Lg},         {u"EXP", Function::Exp},
    {u"SQR", Function::Sqr},       {u"SQRT", Function::Sqrt},     {u"NOT", Function::Not},
    {u"N!", Function::Factorial},  {u"CEIL", Function::Ceil},     {u"IIF", Function::Iif},
    {u"DROUND", Function::DRound}, {u"NEGTOE", Function::NegToE}, {u"NEGTOEF", Function::NegToEF},
};

// The test !(x > 0) refuses zero, negatives and NaN alike, so LN and LG never return infinity or
// NaN.
Real logarithm(Real x)
{
    if (!(x > 0))
        invalidOperation();
    return std::log(x);
}

// The argument is first rounded half to even, so N!(4.5) is 4! = 24. Any n below 2 leaves the
// product at 1.
Real factorial(Real x)
{
    const qint64 n = toInt64(x);
    if (n > 1754) // beyond this the value leaves the extended range
        invalidOperation();
    Real r = 1;
    for (qint64 i = 2; i <= n; ++i)
        r *= static_cast<Real>(i);
    return r;
}

} // namespace

// A linear scan in which the first match wins.
bool findFunction(QStringView name, Function &function)
{
    for (const FunctionName &f : kFunctions)
        if (name == QStringView(f.name)) {
            function = f.function;
            return true;
        }
    return false;
}

// v is the left operand and r the right. Arithmetic goes through checked, so an infinite or NaN
// result raises. Comparisons and bit operators first round both sides to 64-bit integers, so
// 1.4<1.6 compares 1 with 2 and gives 1.
Real applyOperator(char16_t op, Real v, Real r)
{
    switch (op) {
    case u'+': return checked(v + r);
    case u'-': return checked(v - r);
    case u'O': return static_cast<Real>(toInt64(v) | toInt64(r));
    case u'X': return static_cast<Real>(toInt64(v) ^ toInt64(r));
    case u'*': return checked(v * r);
    case u'/': return r == 0 ? v : checked(v / r); // a zero divisor leaves the left value
    case u'<': return toInt64(v) < toInt64(r) ? 1 : 0;
    case u'>': return toInt64(v) > toInt64(r) ? 1 : 0;
    // '{' and '}' are the single characters the normalised text uses for <= and >=.
    case u'{': return toInt64(v) <= toInt64(r) ? 1 : 0;
    case u'}': return toInt64(v) >= toInt64(r) ? 1 : 0;
    case u'A': return static_cast<Real>(toInt64(v) & toInt64(r));
    // Shifts go through quint64 with the count masked to 0..63, so R is a logical shift and a
    // negative value shifts in zeros: -1 R 60 gives 15.
    case u'L': return static_cast<Real>(static_cast<qint64>(static_cast<quint64>(toInt64(v)) << (toInt64(r) & 63)));
    case u'R': return static_cast<Real>(static_cast<qint64>(static_cast<quint64>(toInt64(v)) >> (toInt64(r) & 63)));
    case u'M': {
        const qint64 a = toInt64(v), b = toInt64(r);
        if (b == 0)
            throw CalcError(QStringLiteral("Division by zero"));
        // A remainder by -1 is always 0. Answering it directly keeps the minimum qint64 out of a %
        // that would overflow.
        return b == -1 ? 0 : static_cast<Real>(a % b);
    }
    // Integer division: only an exact zero divisor is forgiven, and a divisor such as 0.4 that
    // rounds to zero raises. The quotient truncates toward zero, so 7 V 2 gives 3, and division by
    // -1 is done as a negation of the Real.
    default: { // 'V'
        if (r == 0)
            return v;
        const qint64 a = toInt64(v), b = toInt64(r);
        if (b == 0)
            throw CalcError(QStringLiteral("Division by zero"));
        if (b == -1)
            return -static_cast<Real>(a);
        return static_cast<Real>(a / b);
    }
    }
}

// NOT is the bitwise complement of the rounded value, so NOT(0) is -1. NEGTOE rounds a
// non-negative value up, so NEGTOE(2.1) is 3, and any negative value gives 0.
Real applyFunction(Function f, Real x)
{
    switch (f) {
    case Function::Abs: return std::fabs(x);
    case Function::Sin: return checked(std::sin(x));
    case Function::Cos: return checked(std::cos(x));
    case Function::Tan: return checked(std::tan(x));
    case Function::ArcSin: return checked(std::asin(x));
    case Function::ArcCos: return checked(std::acos(x));
    case Function::ArcTan: return std::atan(x);
    case Function::Ln: return logarithm(x);
    case Function::Lg: return logarithm(x) / std::log(10.0L);
    case Function::Exp: return checked(std::exp(x));
    case Function::Sqr: return checked(x * x);
    case Function::Sqrt: return checked(std::sqrt(x));
    case Function::Not: return static_cast<Real>(~toInt64(x));
    case Function::Factorial: return factorial(x);
    case Function::Ceil: return ceilValue(x);
    case Function::NegToEF: return x >= 0 ? x : 0;
    case Function::NegToE: return x >= 0 ? ceilValue(x) : 0;
    case Function::Iif:
    case Function::DRound: break; // read with their further arguments
    }
    return x;
}

// Reads the run first and only then decides its base from how it ends or what follows: 101B is
// binary 5, 0FFH is hexadecimal 255, and 12 is decimal.
Real readNumber(const char16_t *s, qsizetype n, qsizetype &pos)
{
    const qsizetype start = pos;
    while (pos < n && isHexDigit(s[pos]))
        ++pos;
    const QStringView run(s + start, pos - start);
    const char16_t next = pos < n ? s[pos] : u'=';
    Real v = 0;
    if (run.isEmpty()) {
        // ".5": no whole part
    } else if (run.endsWith(u'B')) {
        // Each '1', counted from the right, adds 2^i. The exponent is capped at 20000, far past
        // the extended range, so a long run becomes infinity and checked raises.
        const QStringView bits = run.chopped(1);
        for (qsizetype i = 0; i < bits.size(); ++i)
            if (bits[bits.size() - 1 - i] == u'1')
                v += std::ldexp(1.0L, static_cast<int>(std::min<qsizetype>(i, 20000)));
        v = checked(v);
    } else if (next == u'H') {
        // The H is consumed as part of the number. A run too large for 32 bits fails toUInt and
        // raises.
        ++pos;
        bool ok = false;
        const uint h = run.toUInt(&ok, 16);
        if (!ok)
            throw CalcError(QStringLiteral("'$%1' is not a valid integer value").arg(run.toString()));
        v = static_cast<Real>(h);
    } else {
        bool ok = false;
        const qint64 d = run.toLongLong(&ok, 10);
        if (!ok)
            throw CalcError(QStringLiteral("'%1' is not a valid integer value").arg(run.toString()));
        v = static_cast<Real>(d);
    }
    // A fraction may follow the whole part in every base: .25 adds 25/100. Digits after the 19th
    // are read past but dropped.
    if (pos < n && s[pos] == u'.') {
        ++pos;
        quint64 digits = 0;
        Real scale = 1;
        while (pos < n && isHexDigit(s[pos])) {
            if (!isDigit(s[pos])) // "1.5E3": letters in the fraction are no number
                throw CalcError(QStringLiteral("'%1' is not a valid number")
                                    .arg(QStringView(s + start, pos + 1 - start).toString()));
            if (scale < 1e19L) { // further digits lie beyond the extended precision
                digits = digits * 10 + (s[pos] - u'0');
                scale *= 10;
            }
            ++pos;
        }
        v += static_cast<Real>(digits) / scale;
    }
    return v;
}

} // namespace calcops

namespace {

using namespace calcops;

// Computes while parsing: each level returns the value of what it read. ch() yields '=' past the
// end, so the end of the text behaves like the end of the statement.
class Evaluator {
public:
    explicit Evaluator(const QString &text)
        : s_(reinterpret_cast<const char16_t *>(text.utf16()))
        , n_(text.size())
    {}

    // The value is that of the last expression read: in 1)2 the ')' is skipped and the result is
    // 2. Reading stops at the first '='.
    Real run()
    {
        Real value = expression();
        while (ch() != u'=' && pos_ < n_) {
            ++pos_; // a stray character: skip it and read on
            value = expression();
        }
        return value;
    }

private:
    char16_t ch() const { return pos_ < n_ ? s_[pos_] : u'='; }

    // Counts the nesting of primary and restores it on unwinding. It raises CalcError past
    // kMaxDepth, so deep brackets or long sign chains cannot exhaust the stack.
    struct Depth {
        explicit Depth(int &d)
            : d_(d)
        {
            if (++d_ > kMaxDepth)
                throw CalcError(QStringLiteral("Expression nested too deeply"));
        }
        ~Depth() { --d_; }
        int &d_;
    };

    Real expression()
    {
        Real v = term();
        for (;;) {
            const char16_t op = ch();
            if (!isSumOperator(op))
                return v;
            ++pos_;
            const Real r = term();
            v = applyOperator(op, v, r);
        }
    }

    Real term()
    {
        Real v = factor();
        for (;;) {
            const char16_t op = ch();
            if (!isTermOperator(op))
                return v;
            ++pos_;
            const Real r = factor();
            v = applyOperator(op, v, r);
        }
    }

    Real factor()
    {
        Real v = primary();
        while (ch() == u'^') {
            ++pos_;
            const Real y = primary();
            v = power(v, y);
        }
        return v;
    }

    Real primary()
    {
        Depth guard(depth_);
        const char16_t c = ch();
        if (c == u'(') {
            ++pos_;
            const Real v = expression();
            if (ch() == u')')
                ++pos_;
            return v;
        }
        if (c == u'-') { // a sign after an operator, as in 2*-3
            ++pos_;
            return -factor();
        }
        if (c == u'+') { // "+5" is 5, not an unknown name of value 1 added to 5
            ++pos_;
            return factor();
        }
        if (startsNumber(s_, n_, pos_))
            return readNumber(s_, n_, pos_);
        // An empty name, as when ')' stands where an operand should, still counts as 1 and
        // consumes nothing.
        const qsizetype start = pos_;
        while (pos_ < n_ && !endsName(s_[pos_]))
            ++pos_;
        const QStringView name(s_ + start, pos_ - start);
        Function f;
        if (ch() == u'(' && findFunction(name, f)) {
            ++pos_;
            const Real v = call(f);
            if (ch() == u')')
                ++pos_;
            return v;
        }
        if (name == u"PI")
            return kPi;
        if (name == u"E")
            return kE;
        return 1.0L; // any other name
    }

    // Reads every argument before applying anything. DROUND defaults to 0 digits and rounds its
    // second argument up, so DROUND(2.345,1.2) rounds to 2 places and gives 2.35.
    Real call(Function f)
    {
        const Real x = expression();
        if (f == Function::DRound) {
            Real digits = 0;
            if (ch() == u',') {
                ++pos_;
                digits = ceilValue(expression());
            }
            return dround(x, digits);
        }
        if (f == Function::Iif) {
            // IIF with a condition alone gives the condition; IIF(c,a) gives 0 when c is 0. Both
            // branches are always evaluated, so an error in either one raises.
            if (ch() != u',')
                return x;
            ++pos_;
            const Real a = expression();
            Real b = 0;
            if (ch() == u',') {
                ++pos_;
                b = expression();
            }
            return iif(x, a, b);
        }
        return applyFunction(f, x);
    }

    const char16_t *s_;
    qsizetype n_;
    qsizetype pos_ = 0;
    int depth_ = 0;
};

} // namespace

// normalizeExpression may itself raise CalcError. Each call builds its own Evaluator over a fresh
// text.
long double evalExpression(const QString &expr)
{
    return Evaluator(normalizeExpression(expr)).run();
}

long double roundDigits(int digits, long double x)
{
    const Real p = std::pow(10.0L, static_cast<Real>(digits));
    const Real scaled = x > 0 ? x * p + 0.50000000001L : x * p - 0.50000000001L;
    // Beyond 64 bits the value holds no decimals to round: leave it as it is.
    if (!(std::fabs(scaled) < 9223372036854775808.0L))
        return x;
    return static_cast<Real>(static_cast<qint64>(scaled)) / p;
}

} // namespace vk
