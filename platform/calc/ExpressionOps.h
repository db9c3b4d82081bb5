// The calculator's reading of the normalised text and its arithmetic, shared by the evaluator
// that computes as it reads and by the compiled form that reads once and computes many times:
// both take every step from here, so a compiled formula gives the very result of its text.
// Internal to vk_calc.
#pragma once

#include "calc/Expression.h"

#include <QStringView>

#include <algorithm>
#include <cmath>

namespace vk::calcops {

using Real = long double;

// Brackets, function calls and signs nested in one another: deep enough for any formula written
// by hand, shallow enough for the stack of a sanitized build.
inline constexpr int kMaxDepth = 1000;

[[noreturn]] inline void invalidOperation()
{
    throw CalcError(QStringLiteral("Invalid floating point operation"));
}

inline Real checked(Real v)
{
    if (!std::isfinite(v))
        invalidOperation();
    return v;
}

// Rounds half to even to a 64-bit integer, as integer operators see their operands.
inline qint64 toInt64(Real v)
{
    const Real r = std::nearbyintl(v);
    if (!(r >= -9223372036854775808.0L && r < 9223372036854775808.0L))
        invalidOperation();
    return static_cast<qint64>(r);
}

// Smallest integer not below x, kept in 64 bits.
inline Real ceilValue(Real x)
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

// The function of that name, or false.
bool findFunction(QStringView name, Function &function);

inline bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}
inline bool isHexDigit(char16_t c)
{
    return isDigit(c) || (c >= u'A' && c <= u'F');
}

// Characters that end a name; every other operator character belongs to it.
inline bool endsName(char16_t c)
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

// The operators of the lowest level (+ - O X) and of the middle level (* / comparisons A L R M V).
inline bool isSumOperator(char16_t op)
{
    return op == u'+' || op == u'-' || op == u'O' || op == u'X';
}
inline bool isTermOperator(char16_t op)
{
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
    case u'V': return true;
    default: return false;
    }
}

// v op r for an operator of either level.
Real applyOperator(char16_t op, Real v, Real r);

// v ^ y: a zero base stays zero; a negative base works for whole exponents.
inline Real power(Real v, Real y)
{
    return v != 0 ? checked(std::pow(v, y)) : v;
}

// A function of one argument (every one but IIF and DROUND).
Real applyFunction(Function f, Real x);

// DROUND's second argument already through ceilValue.
inline Real dround(Real x, Real digits)
{
    return roundDigits(static_cast<int>(std::clamp<Real>(digits, 0, 255)), x);
}

inline Real iif(Real x, Real a, Real b)
{
    return x != 0 ? a : b;
}

inline constexpr Real kPi = 3.14159265358979323846264338327950288L;
inline constexpr Real kE = 2.71828182845904523536028747135266250L;

// Where a number starts: a digit, or a point before a digit (".5" read as 0.5 wherever it stands).
inline bool startsNumber(const char16_t *s, qsizetype n, qsizetype pos)
{
    return pos < n && (isDigit(s[pos]) || (s[pos] == u'.' && pos + 1 < n && isDigit(s[pos + 1])));
}

// A number at s[pos] (where startsNumber): a run of 0-9 and A-F, binary when it ends in "B", hexadecimal
// when "H" follows, decimal otherwise; then an optional fraction of decimal digits. pos moves
// past it.
Real readNumber(const char16_t *s, qsizetype n, qsizetype &pos);

} // namespace vk::calcops
