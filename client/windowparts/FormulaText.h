// The text of field formulas: statements split at ";", each statement's target and expression,
// value references (":field " and ":dataset!field ") replaced by the values they name, the
// "SumList(" total and the arguments of "FindfunValue(". Pure text work: the runner
// (BillFormulaRun) supplies the values.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>

// A module definition that names what the window lacks, or a formula that calls itself without
// end: the handler ends with a message naming the cause.
class FormulaDefinitionError : public std::runtime_error {
public:
    explicit FormulaDefinitionError(const QString &message)
        : std::runtime_error(message.toStdString())
    {}
    QString message() const { return QString::fromUtf8(what()); }
};

struct FormulaStatement {
    enum class Kind { Go, Own, Dataset, UpdateAll };
    Kind kind = Kind::Own;
    QString mode;    // "RunForaCount", "RunForFirst" or empty (UpdateAll only)
    QString dataset; // Dataset and UpdateAll
    QString field;
    QString expression;
};

// The statements in order: each text up to its ";", the rest ignored. A statement without "="
// (other than "GO;") does nothing and is left out.
QList<FormulaStatement> ParseFormula(const QString &text);

// The target ("Cds1!FAllAmount", "FAmount") of the first statement that contains "SumList(";
// empty when none does.
QString SumListDestination(const QString &text);

// Where a field's own formula text sends its column's total: whether the text holds "SumList(" at
// all, and SumListDestination split at its "!" (bang -1: no dataset named).
struct SumListTarget {
    bool sums = false;
    QString destination;
    qsizetype bang = -1;
    QString dataset; // before the "!"
    QString field;   // after the "!"; the whole destination without one
};
SumListTarget SumListTargetOf(const QString &text);

// A reference's value as it enters an expression: "0" for an empty text, negatives bracketed.
QString ReferenceText(const QString &value);
// The number a typed text gives: the trimmed text read by QString::toDouble, with a plain decimal
// of at most 15 digits taken without Qt's general reading; "inf" and "nan" are none (0, not ok).
double TypedNumber(const QString &text, bool *ok);
// A number as plain decimal text (no exponent).
QString NumberText(long double v);
// The number the calculator reads where ReferenceText(NumberText(v)) is written into a formula,
// without the text; false when that text is no single number the calculator reads.
bool NumberTextValue(long double v, long double &value);

// Replaces every reference from the last to the first. A reference runs from its ":" to the next
// blank or the end of the text; resolve gets it without the ":" ("FQty", "Cdss!FPrice") and
// returns the value's text, or nothing when it names no dataset or field (FormulaDefinitionError).
QString PrepareExpression(const QString &expression,
                          const std::function<std::optional<QString>(const QString &)> &resolve);

// The field named by the first "SumList(" field ")", or empty when there is none.
QString SumListField(const QString &expression);
// The expression with its first "SumList(" field ")" replaced by the total's text.
QString ReplaceSumList(const QString &expression, long double total);

// "FindfunValue(" flag "," value "," Max|Min "," expression ")" at the end of an expression.
struct FindfunCall {
    QString before; // the statement's own expression
    QString flagField;
    QString valueField;
    enum class Pick { None, Max, Min } pick = Pick::None;
    QString valueExpression;
};
std::optional<FindfunCall> SplitFindfun(const QString &expression);
