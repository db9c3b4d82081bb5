// Expression calculator for the field formulas of module definitions: the windows put the current
// field values into a formula text and evaluate it to a number.
//
// The calculator forgives what formula authors get wrong: an unknown name counts as 1, a division
// or integer division by zero and a power of zero are skipped, missing brackets are ignored and
// stray characters are stepped over. What it cannot forgive (a number it cannot read, a remainder
// by zero, a logarithm of zero, an overflow ...) raises CalcError.
#pragma once

#include <QString>

#include <stdexcept>

namespace vk {

class CalcError : public std::runtime_error {
public:
    explicit CalcError(const QString &message)
        : std::runtime_error(message.toStdString())
    {}
    QString message() const { return QString::fromUtf8(what()); }
};

// Evaluates a formula text ("1+2*3", "IIF(A>=B,1,0)", "DROUND(2.345,2)", "0FFH", "10%").
// Stateless: any thread may call it.
long double evalExpression(const QString &expr);

// X rounded to digits decimal places, halves away from zero (with a small bias so that values
// stored a little below a half, such as 2.345, still round up).
long double roundDigits(int digits, long double x);

// "(" + s + ")" when s begins with "-", else s: puts a negative value into a formula safely.
QString bracketNegative(const QString &s);

// The text the evaluator reads: number forms expanded, upper case, blanks removed, every operator
// a single character, ended by "=". Exposed for tests and the fuzzer.
QString normalizeExpression(const QString &expr);

} // namespace vk
