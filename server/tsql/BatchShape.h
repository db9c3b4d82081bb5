// The shape of a batch: its text with the literal values of comparisons, LIKE patterns and IN
// lists taken out. The client writes keys and codes into its texts, so the same statement comes
// again and again with other values; by its shape it is parsed, translated and prepared once and
// the values are bound. A lifted literal becomes a variable of the literal's own type (varchar of
// its length, int, decimal of its digits), which SQL Server treats as it treats the literal.
//
// Literals whose value changes what a statement means stay in the shape: TOP n, ORDER BY
// positions, type lengths, CONVERT styles, function arguments, VALUES rows, floats, binaries, and
// everything in a batch that defines objects (CREATE/ALTER keep their text) or table variables.
#pragma once

#include "tsql/Ast.h"
#include "tsql/Lexer.h"

#include <QString>
#include <vector>

namespace appserver::tsql {

struct BatchShape {
    QString key;                // the text with each lifted literal marked
    std::vector<Token> tokens;  // the batch's tokens, each lifted literal a variable
    std::vector<Expr> literals; // the lifted literals, in order (kind, text, unicode, line)
};

// False when the batch has nothing to lift or must not be lifted (or does not tokenize).
bool shapeBatch(const QString &text, BatchShape *out);

// The name of the variable that holds lifted literal `i`; no batch can write it.
QString liftedName(size_t i);

} // namespace appserver::tsql
