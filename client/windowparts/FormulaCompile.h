// A statement's expression read once for a fill of many lines: its references and its compiled
// form, so that each line puts the referenced numbers in as they are instead of writing them
// into the text and reading them back. Kept beside the text path (FormulaText), which stays the
// way for every expression or value the compiled form does not take.
#pragma once

#include "calc/CompiledExpression.h"

#include <QString>
#include <QStringList>

#include <memory>

struct CompiledStatement {
    // The references in the order PrepareExpression resolves them: from the last to the first.
    QStringList names;
    // Null when the expression goes through the text: a total ("SumList"), a reference that runs
    // into its neighbour, or a text the calculator reads only in part.
    std::shared_ptr<const vk::CompiledExpression> expression;
};

// The compiled form of a statement's expression, read once per text and thread.
std::shared_ptr<const CompiledStatement> CompileStatement(const QString &expression);
