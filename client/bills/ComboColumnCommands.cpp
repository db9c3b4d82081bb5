// The commands of combo-box column scripts (see ComboColumnCommands.h).
#include "bills/ComboColumnCommands.h"

#include "bills/UBill.h"

#include "dataset/Field.h"
#include "engine/MetadataLookups.h"
#include "grid/DataGrid.h"
#include "grid/GridColumns.h"

#include <QHash>

namespace {

using fieldscript::Param;

using fieldscript::Step;

// Any field of the grid's dataset; a grid without a dataset raises an error naming the field.
vk::Field &RowField(ComboColumnRun &run, const QString &name)
{
    vk::DataSet *ds = run.grid.dataSet();
    if (!ds)
        throw vk::DataSetError(QStringLiteral(u"字段名 '%1' 没有找到").arg(name));
    return ds->fieldByName(name);
}

// The grid column bound to the field; when there is none, an error naming it is raised.
int ColumnOf(ComboColumnRun &run, const QString &field)
{
    const int at = run.grid.columns().indexOfField(field);
    if (at < 0)
        throw vk::DataSetError(QStringLiteral(u"字段名 '%1' 没有找到").arg(field));
    return at;
}

// The case's formula runs once in the case field's column, whose own formula comes back after.
Step DoCase(ComboColumnRun &run, const QString &params)
{
    const QString caseField = Param(params, "CaseField");
    vk::Field &f = RowField(run, caseField);
    const int at = ColumnOf(run, caseField);
    const QString text = f.value().isNullOrUnassigned() ? QString() : f.asString();
    // The column is copied, its formula swapped and set back; Restore below undoes the swap on
    // every exit, a throw from FAmountChange included, finding the column again by field.
    vk::GridColumn column = run.grid.columns().at(at);
    const QString kept = column.formula;
    column.formula = CaseFormula(Param(params, "FunStr"), text);
    run.grid.columns().set(at, column);
    struct Restore {
        vk::DataGrid &grid;
        QString field, formula;
        ~Restore()
        {
            const int i = grid.columns().indexOfField(field);
            if (i < 0)
                return;
            vk::GridColumn c = grid.columns().at(i);
            c.formula = formula;
            grid.columns().set(i, c);
        }
    } restore{run.grid, caseField, kept};
    QString t = text;
    vk::Variant v = f.value();
    bool useText = false, handled = false;
    // The handler gets local copies, so its useText and handled results are dropped.
    run.bill.FAmountChange(run.grid, at, t, v, useText, handled);
    return Step::Next;
}

// Runs the other column's script again as if its value had just been entered.
Step DoOnUpdateData(ComboColumnRun &run, const QString &params)
{
    const QString field = Param(params, "Field");
    const int at = run.grid.columns().indexOfField(field);
    // Unlike DoCase, a field with no grid column is skipped quietly.
    if (at < 0)
        return Step::Next;
    vk::Field &f = RowField(run, field);
    QString text = f.value().isNullOrUnassigned() ? QString() : f.asString();
    vk::Variant value = f.value();
    // This run's own flags go in by reference, so what the handler sets reaches the caller.
    run.bill.CallColumnUpdate(run.grid, at, text, value, run.data.useText, run.data.handled);
    return Step::Next;
}

using ComboCommand = Step (*)(ComboColumnRun &, const QString &);

} // namespace

// Entries match as ";value:", so the first entry is reached only through the fallback.
// "A:x+1;;B:y*2;;" gives "y*2;" for "B" (up to and including the first ';') and "x+1;" for "C";
// with no ':' it gives empty.
QString CaseFormula(const QString &funStr, const QString &caseValue)
{
    const QString head = QLatin1Char(';') + caseValue + QLatin1Char(':');
    qsizetype from = funStr.indexOf(head);
    if (from >= 0) {
        from += head.size();
    } else {
        from = funStr.indexOf(QLatin1Char(':'));
        if (from < 0)
            return QString();
        ++from;
    }
    const qsizetype end = funStr.indexOf(QLatin1Char(';'), from);
    return end < 0 ? funStr.mid(from) : funStr.mid(from, end - from + 1);
}

Step RunComboColumnCommand(ComboColumnRun &run, const fieldscript::ScriptCall &call)
{
    static const QHash<QString, ComboCommand> commands = {
        {QStringLiteral("DoCase"), &DoCase},
        {QStringLiteral("DoOnUpdateData"), &DoOnUpdateData},
    };
    // Unknown command names are skipped with Next.
    const ComboCommand c = commands.value(call.name);
    return c ? c(run, call.params) : Step::Next;
}
