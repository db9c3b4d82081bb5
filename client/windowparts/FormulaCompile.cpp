// A statement's expression read once (see FormulaCompile.h).
#include "windowparts/FormulaCompile.h"

#include "windowparts/FormulaText.h"
#include "windowparts/RecentTexts.h"

namespace {

CompiledStatement Compile(const QString &expression)
{
    CompiledStatement out;
    // The slot mark belongs to no formula; one already there would be taken for a number.
    if (expression.contains(vk::kExpressionSlot) || expression.contains(QLatin1String("SumList")))
        return out;
    bool runsOn = false;
    const QString text = PrepareExpression(expression, [&](const QString &name) -> std::optional<QString> {
        // A reference that takes in a number written before it ("::X") names no field.
        if (name.contains(vk::kExpressionSlot))
            runsOn = true;
        out.names.append(name);
        return QString(QChar(vk::kExpressionSlot));
    });
    if (!runsOn)
        out.expression = vk::CompiledExpression::compile(text);
    return out;
}

} // namespace

std::shared_ptr<const CompiledStatement> CompileStatement(const QString &expression)
{
    // A fill of many lines runs the same few statements on every line: each is read once.
    thread_local KeptTexts<std::shared_ptr<const CompiledStatement>> read;
    return read.get(expression, [&] { return std::make_shared<const CompiledStatement>(Compile(expression)); });
}
