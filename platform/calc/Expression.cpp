// The evaluator: a recursive-descent parser over the normalised text that computes as it parses.
// Precedence from low to high: + - O X; * / comparisons A L R M V; ^; operands.
#include "calc/Expression.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vk {

namespace {

using Real = long double;

constexpr int kMaxDepth = 200; // brackets, function calls and signs nested in one another

[[noreturn]] void invalidOperation()
{
    throw CalcError(QStringLiteral("Invalid floating point operation"));
}

Real checked(Real v)
{
    if (!std::isfinite(v))
        invalidOperation();
    return v;
}

// Rounds half to even to a 64-bit integer, as integer operators see their operands.
qint64 toInt64(Real v)
{
    const Real r = std::nearbyintl(v);
    if (!(r >= -9223372036854775808.0L && r < 9223372036854775808.0L))
        invalidOperation();
    return static_cast<qint64>(r);
}

// Smallest integer not below x, kept in 64 bits.
Real ceilValue(Real x)
{
    const Real c = std::ceil(x);
    if (!(c >= -9223372036854775808.0L && c < 9223372036854775808.0L))
        invalidOperation();
    return c;
}

enum class Function {
    Abs,
    Sin,
    Cos,
    Tan,
    ArcSin,
    ArcCos,
    ArcTan,
    Ln,
    Lg,
    Exp,
    Sqr,
    Sqrt,
    Not,
    Factorial,
    Ceil,
    Iif,
    DRound,
    NegToE,
    NegToEF
};

struct FunctionName {
    const char16_t *name;
    Function function;
};

constexpr FunctionName kFunctions[] = {
    {u"ABS", Function::Abs},       {u"SIN", Function::Sin},       {u"COS", Function::Cos},
    {u"TG", Function::Tan},        {u"TAN", Function::Tan},       {u"ARCSIN", Function::ArcSin},
    {u"ARCCOS", Function::ArcCos}, {u"ARCTG", Function::ArcTan},  {u"ARCTAN", Function::ArcTan},
    {u"LN", Function::Ln},         {u"LG", Function::Lg},         {u"EXP", Function::Exp},
    {u"SQR", Function::Sqr},       {u"SQRT", Function::Sqrt},     {u"NOT", Function::Not},
    {u"N!", Function::Factorial},  {u"CEIL", Function::Ceil},     {u"IIF", Function::Iif},
    {u"DROUND", Function::DRound}, {u"NEGTOE", Function::NegToE}, {u"NEGTOEF", Function::NegToEF},
};

const FunctionName *findFunction(QStringView name)
{
    for (const FunctionName &f : kFunctions)
        if (name == QStringView(f.name))
            return &f;
    return nullptr;
}

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}
bool isHexDigit(char16_t c)
{
    return isDigit(c) || (c >= u'A' && c <= u'F');
}

// Characters that end a name; every other operator character belongs to it.
bool endsName(char16_t c)
{
    switch (c) {
    case u'(':
    case u')':
    case u'*':
    case u'+':
    case u'-':
    case u'.':
    case u'/':
    case u'=': return true;
    default: return isDigit(c);
    }
}

class Evaluator {
public:
    explicit Evaluator(const QString &text)
        : s_(reinterpret_cast<const char16_t *>(text.utf16()))
        , n_(text.size())
    {}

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
            if (op != u'+' && op != u'-' && op != u'O' && op != u'X')
                return v;
            ++pos_;
            const Real r = term();
            switch (op) {
            case u'+': v = checked(v + r); break;
            case u'-': v = checked(v - r); break;
            case u'O': v = static_cast<Real>(toInt64(v) | toInt64(r)); break;
            default: v = static_cast<Real>(toInt64(v) ^ toInt64(r)); break;
            }
        }
    }

    Real term()
    {
        Real v = factor();
        for (;;) {
            const char16_t op = ch();
            switch (op) {
            case u'*':
            case u'/':
            case u'<':
            case u'>':
            case u'{':
            case u'}':
            case u'A':
            case u'L':
            case u'R':
            case u'M':
            case u'V': break;
            default: return v;
            }
            ++pos_;
            const Real r = factor();
            v = apply(op, v, r);
        }
    }

    static Real apply(char16_t op, Real v, Real r)
    {
        switch (op) {
        case u'*': return checked(v * r);
        case u'/': return r == 0 ? v : checked(v / r); // a zero divisor leaves the left value
        case u'<': return toInt64(v) < toInt64(r) ? 1 : 0;
        case u'>': return toInt64(v) > toInt64(r) ? 1 : 0;
        case u'{': return toInt64(v) <= toInt64(r) ? 1 : 0;
        case u'}': return toInt64(v) >= toInt64(r) ? 1 : 0;
        case u'A': return static_cast<Real>(toInt64(v) & toInt64(r));
        case u'L': return static_cast<Real>(static_cast<qint64>(static_cast<quint64>(toInt64(v)) << (toInt64(r) & 63)));
        case u'R': return static_cast<Real>(static_cast<qint64>(static_cast<quint64>(toInt64(v)) >> (toInt64(r) & 63)));
        case u'M': {
            const qint64 a = toInt64(v), b = toInt64(r);
            if (b == 0)
                throw CalcError(QStringLiteral("Division by zero"));
            return b == -1 ? 0 : static_cast<Real>(a % b);
        }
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

    Real factor()
    {
        Real v = primary();
        while (ch() == u'^') {
            ++pos_;
            const Real y = primary();
            if (v != 0)
                v = checked(std::pow(v, y)); // a negative base works for whole exponents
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
        if (isDigit(c))
            return number();
        const qsizetype start = pos_;
        while (pos_ < n_ && !endsName(s_[pos_]))
            ++pos_;
        const QStringView name(s_ + start, pos_ - start);
        if (ch() == u'(') {
            if (const FunctionName *f = findFunction(name)) {
                ++pos_;
                const Real v = call(f->function);
                if (ch() == u')')
                    ++pos_;
                return v;
            }
        }
        if (name == u"PI")
            return 3.14159265358979323846264338327950288L;
        if (name == u"E")
            return 2.71828182845904523536028747135266250L;
        return 1.0L; // any other name
    }

    Real call(Function f)
    {
        const Real x = expression();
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
        case Function::DRound: {
            Real digits = 0;
            if (ch() == u',') {
                ++pos_;
                digits = ceilValue(expression());
            }
            return roundDigits(static_cast<int>(std::clamp<Real>(digits, 0, 255)), x);
        }
        case Function::Iif: {
            if (ch() != u',')
                return x;
            ++pos_;
            const Real a = expression();
            Real b = 0;
            if (ch() == u',') {
                ++pos_;
                b = expression();
            }
            return x != 0 ? a : b;
        }
        }
        return x;
    }

    static Real logarithm(Real x)
    {
        if (!(x > 0))
            invalidOperation();
        return std::log(x);
    }

    static Real factorial(Real x)
    {
        const qint64 n = toInt64(x);
        if (n > 1754) // beyond this the value leaves the extended range
            invalidOperation();
        Real r = 1;
        for (qint64 i = 2; i <= n; ++i)
            r *= static_cast<Real>(i);
        return r;
    }

    // A run of 0-9 and A-F: binary when it ends in "B", hexadecimal when "H" follows, decimal
    // otherwise; then an optional fraction of decimal digits.
    Real number()
    {
        const qsizetype start = pos_;
        while (pos_ < n_ && isHexDigit(s_[pos_]))
            ++pos_;
        const QStringView run(s_ + start, pos_ - start);
        Real v = 0;
        if (run.endsWith(u'B')) {
            const QStringView bits = run.chopped(1);
            for (qsizetype i = 0; i < bits.size(); ++i)
                if (bits[bits.size() - 1 - i] == u'1')
                    v += std::ldexp(1.0L, static_cast<int>(std::min<qsizetype>(i, 20000)));
            v = checked(v);
        } else if (ch() == u'H') {
            ++pos_;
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
        if (ch() == u'.') {
            ++pos_;
            quint64 digits = 0;
            Real scale = 1;
            while (pos_ < n_ && isHexDigit(s_[pos_])) {
                if (!isDigit(s_[pos_])) // "1.5E3": letters in the fraction are no number
                    throw CalcError(QStringLiteral("'%1' is not a valid number")
                                        .arg(QStringView(s_ + start, pos_ + 1 - start).toString()));
                if (scale < 1e19L) { // further digits lie beyond the extended precision
                    digits = digits * 10 + (s_[pos_] - u'0');
                    scale *= 10;
                }
                ++pos_;
            }
            v += static_cast<Real>(digits) / scale;
        }
        return v;
    }

    const char16_t *s_;
    qsizetype n_;
    qsizetype pos_ = 0;
    int depth_ = 0;
};

} // namespace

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
