// The MRP window's number formulas: a typed number in a formula column runs the column's
// statements in the reduced form of the bill window's detail run, and a changed field fills its
// row's empty defaults and runs its own formula text.
#include "mrp/UMrp.h"

#include "windowparts/BillFormulaRun.h"
#include "windowparts/FormulaGrids.h"

#include "common/Captions.h"
#include "dataset/Field.h"
#include "forms/MessageBox.h"
#include "grid/DataGrid.h"
#include "grid/GridColumns.h"

#include <QDateTime>

namespace {

class MrpFormulaHost : public FormulaHost {
public:
    explicit MrpFormulaHost(TFMRP &mrp)
        : mrp_(mrp)
    {}

    vk::DataSet *FormulaDataSet(const QString &name) override { return mrp_.FindDataSet(name); }

    bool HasColumnHandler(vk::DataSet &ds, const QString &field) override
    {
        int column = -1;
        vk::DataGrid *grid = GridOf(ds, field, column);
        return grid && grid->columns().at(column).onUpdateData;
    }

    void CallColumnHandler(vk::DataSet &ds, const QString &field, ColumnEdit &edit) override
    {
        int column = -1;
        vk::DataGrid *grid = GridOf(ds, field, column);
        if (!grid)
            return;
        const vk::UpdateDataHook hook = grid->columns().at(column).onUpdateData;
        if (!hook)
            return;
        vk::UpdateData data{edit.text, edit.value, edit.useText, edit.handled};
        hook(data);
        edit.text = data.text;
        edit.value = data.value;
        edit.useText = data.useText;
        edit.handled = data.handled;
    }

    QString FieldFormula(vk::DataSet &, const QString &field) override { return mrp_.DefinitionFormula(field); }

    long double ColumnTotal(vk::DataSet &ds, const QString &field) override
    {
        return FormulaColumnTotal(mrp_.DetailGrid(QLatin1Char('F') + ds.name), ds, field);
    }

    // The footers follow every change of their rows already.
    void RecalcFooters(vk::DataSet &) override {}
    bool HasColumnScript(vk::DataSet &, const QString &) override { return false; }
    void RunColumnScript(vk::DataSet &, const QString &, ColumnEdit &) override {}
    // The MRP window is modal and keeps no data lock.
    void Lock() override {}
    void UnLock() override {}

    // The grid "F" + the dataset's name and its column of the field.
    vk::DataGrid *GridOf(vk::DataSet &ds, const QString &field, int &column)
    {
        return FormulaGridColumn(mrp_.DetailGrid(QLatin1Char('F') + ds.name), ds, field, column);
    }

private:
    TFMRP &mrp_;
};

bool IsEmpty(const vk::Field &f)
{
    return f.isNull() || f.asString().isEmpty();
}

} // namespace

void TFMRP::BindFormulaColumn(vk::DataGrid &grid, int column)
{
    vk::GridColumn c = grid.columns().at(column);
    c.onUpdateData = [this, &grid, column](vk::UpdateData &data) { FAmountChange(grid, column, data); };
    grid.columns().set(column, c);
}

QString TFMRP::DefinitionFormula(const QString &field)
{
    vk::DataSet *cds = FindDataSet(QStringLiteral("CDS"));
    const vk::Field *name = cds ? cds->findField(QStringLiteral("FFiled")) : nullptr;
    const vk::Field *text = cds ? cds->findField(QStringLiteral("FLookUpFileds")) : nullptr;
    if (!name || !text)
        return QString();
    // Row by row in the cursor's order, so that the filter in place counts; the cursor stays.
    for (int p = 0; p < cds->recordCount(); ++p) {
        const vk::Bookmark r = cds->rowAt(p);
        if (cds->valueAt(r, name->index()).toString() == field)
            return cds->valueAt(r, text->index()).toString();
    }
    return QString();
}

void TFMRP::FAmountChange(vk::DataGrid &grid, int column, vk::UpdateData &data)
{
    data.handled = true;
    vk::DataSet *ds = grid.dataSet();
    if (!ds || column < 0 || column >= grid.columns().count())
        return;
    const vk::GridColumn c = grid.columns().at(column);
    vk::Field *field = ds->findField(c.fieldName);
    if (!field)
        return;
    DetailFormulaEdit e;
    e.ds = ds;
    e.field = field;
    e.formula = c.formula;
    e.reduced = true;
    ColumnEdit edit{data.text, data.value, data.useText, false};
    MrpFormulaHost host(*this);
    bool number = false;
    {
        // The formula writes its own targets; the field change of the typed field is the
        // defaults step below.
        const QuietFields quiet(quietFields_);
        try {
            FormulaDepth depth(formulaDepth_);
            number = RunDetailFormulas(host, e, edit);
        } catch (const std::exception &failure) {
            if (formulaDepth_ > 0)
                throw;
            vk::messageBox(QString::fromUtf8(failure.what()), vk::CaptionError, vk::MsgButtons::Ok,
                           vk::MsgIcon::Warning, vk::ModalResult::Ok, true, this);
            return;
        }
    }
    if (!number) {
        vk::messageBox(QStringLiteral(u"录入内容不合法！"), vk::CaptionError, vk::MsgButtons::Ok, vk::MsgIcon::Warning,
                       vk::ModalResult::Ok, true, this);
        return;
    }
    if (formulaDepth_ == 0 && ds->state() != vk::DataSetState::Browse)
        FillEmptyDefaults(*ds);
}

void TFMRP::FillEmptyDefaults(vk::DataSet &ds)
{
    vk::DataSet *cds = FindDataSet(QStringLiteral("CDS"));
    if (!cds || !cds->active())
        return;
    const vk::Field *name = cds->findField(QStringLiteral("FFiled"));
    const vk::Field *def = cds->findField(QStringLiteral("Fdefault"));
    if (!name || !def)
        return;
    // The filter stays: an own-row formula run later reads the definitions of this table type.
    cds->setFilter(QStringLiteral("FTableType='F") + ds.name + QLatin1Char('\''));
    cds->setFiltered(true);
    vk::DataGrid *grid = DetailGrid(QLatin1Char('F') + ds.name);
    if (grid && grid->dataSet() != &ds)
        grid = nullptr;
    const QuietFields quiet(quietFields_);
    for (int p = 0; p < cds->recordCount(); ++p) {
        const vk::Bookmark r = cds->rowAt(p);
        const QString text = cds->valueAt(r, def->index()).toString();
        vk::Field *f = ds.findField(cds->valueAt(r, name->index()).toString());
        if (text.isEmpty() || !f || !IsEmpty(*f))
            continue;
        const int column = grid ? grid->columns().indexOfField(f->fieldName()) : -1;
        if (column >= 0 && grid->columns().at(column).readOnly)
            continue;
        if (text == QLatin1String("Today()") || text == QLatin1String("Now()")) {
            // The server date, also without a column; a date field takes it as a date.
            const double when = ServerDateDefault(text == QLatin1String("Now()"));
            if (when == 0)
                continue;
            const vk::Variant v = vk::Variant::fromOleDate(when);
            if (vk::isDateFieldType(f->dataType()))
                f->setValue(v);
            else
                f->setAsString(v.toDateTime().toString(QStringLiteral("yyyyMMdd")));
        } else {
            f->setAsString(text);
        }
    }
}

void TFMRP::OnFieldChange(vk::Field &field)
{
    // Rows the run fills before the window shows, and the window's own writes, are no user change.
    if (quietFields_ > 0 || !isVisible())
        return;
    vk::DataSet &ds = field.dataSet();
    MrpFormulaHost host(*this);
    try {
        FillEmptyDefaults(ds);
        const QString formula = DefinitionFormula(field.fieldName());
        if (formula.isEmpty())
            return;
        const QuietFields quiet(quietFields_);
        RunFieldChangeFormulas(host, ds, formula);
    } catch (const std::exception &failure) {
        vk::messageBox(QString::fromUtf8(failure.what()), vk::CaptionError, vk::MsgButtons::Ok, vk::MsgIcon::Warning,
                       vk::ModalResult::Ok, true, this);
    }
}
