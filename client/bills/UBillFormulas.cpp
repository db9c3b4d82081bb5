// The bill window's field formulas: the handlers of the header's number editors and of the
// detail grids' formula columns, the chain through other columns' update handlers, the report
// of a failed calculation, and the size-set columns.
#include "bills/UBill.h"

#include "bills/BillFillBatch.h"
#include "windowparts/BillFormulaRun.h"
#include "windowparts/FieldsByName.h"
#include "windowparts/FormulaGrids.h"

#include "common/Captions.h"
#include "dataset/Field.h"
#include "dataset/FieldNameIndex.h"
#include "forms/MessageBox.h"
#include "grid/DataGrid.h"
#include "grid/GridColumns.h"
#include "grid/editors/DataEditor.h"

#include <QAction>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include <chrono>

namespace {

using FormulaColumnHandler = void (TFBILL::*)(vk::DataGrid &, int, QString &, vk::Variant &, bool &, bool &);

// The column handlers a formula may chain through, by the name the builder binds.
const std::pair<QLatin1String, FormulaColumnHandler> kUpdateHandlers[] = {
    {QLatin1String("FAmountChange"), &TFBILL::FAmountChange},
    {QLatin1String("ColumnUpdateData"), &TFBILL::ColumnUpdateDataText},
};

// The first entry of kUpdateHandlers found among the names bound to the column wins, so
// FAmountChange is chosen when both are bound; null when neither is.
FormulaColumnHandler UpdateHandlerOf(const QStringList &bound)
{
    for (const auto &[name, handler] : kUpdateHandlers)
        if (bound.contains(name))
            return handler;
    return nullptr;
}

// Adapts the window to the formula engine for a single run: it holds a reference to the window and
// is made on the stack in each call, so it must not be kept past that call.
class BillFormulaHost : public FormulaHost {
public:
    explicit BillFormulaHost(TFBILL &bill)
        : bill_(bill)
    {}

    vk::DataSet *FormulaDataSet(const QString &name) override { return bill_.FindDataSet(name); }

    // True only when the dataset's detail grid shows the field and one of kUpdateHandlers is bound
    // to it.
    bool HasColumnHandler(vk::DataSet &ds, const QString &field) override
    {
        int column = -1;
        vk::DataGrid *grid = GridOf(ds, field, column);
        return grid && UpdateHandlerOf(bill_.DetailHandlers(*grid, field));
    }

    void CallColumnHandler(vk::DataSet &ds, const QString &field, ColumnEdit &edit) override
    {
        int column = -1;
        if (vk::DataGrid *grid = GridOf(ds, field, column))
            bill_.CallColumnUpdate(*grid, column, edit.text, edit.value, edit.useText, edit.handled);
    }

    QString FieldFormula(vk::DataSet &ds, const QString &field) override { return bill_.LineFormula(ds, field); }

    long double ColumnTotal(vk::DataSet &ds, const QString &field) override
    {
        return FormulaColumnTotal(bill_.DetailGridFor(ds), ds, field);
    }

    // The footers follow every change of their rows already.
    void RecalcFooters(vk::DataSet &) override {}

    // A column counts as scripted only when it has script text and does not edit as a date.
    bool HasColumnScript(vk::DataSet &ds, const QString &field) override
    {
        int column = -1;
        vk::DataGrid *grid = GridOf(ds, field, column);
        return grid && !grid->columns().at(column).script.isEmpty() && !grid->columns().at(column).editsAsDate();
    }

    void RunColumnScript(vk::DataSet &ds, const QString &field, ColumnEdit &edit) override
    {
        // Scripts always run through ColumnUpdateDataText, whichever handler is bound to the
        // column.
        int column = -1;
        if (vk::DataGrid *grid = GridOf(ds, field, column))
            bill_.ColumnUpdateDataText(*grid, column, edit.text, edit.value, edit.useText, edit.handled);
    }

    void Lock() override { bill_.Lock(); }
    void UnLock() override { bill_.UnLock(); }
    // Holds a total back only while a fill batch exists and accepts it; outside a fill, the engine
    // writes totals at once.
    bool DeferTotal(const DeferredTotal &total) override { return bill_.DeferFillTotal(total); }
    void TotalRead(vk::DataSet &ds, const QString &field) override { bill_.FillTotalRead(ds, field); }
    bool FillPostsLine(const vk::DataSet &ds) override { return bill_.FillPostsLine(ds); }

private:
    // The grid "F" + the dataset's name and its column of the field.
    vk::DataGrid *GridOf(vk::DataSet &ds, const QString &field, int &column)
    {
        // The column is only meaningful when a grid is returned.
        return FormulaGridColumn(bill_.DetailGridFor(ds), ds, field, column);
    }

    TFBILL &bill_;
};

} // namespace

void TFBILL::FAmountChange(vk::DataGrid &grid, int column, QString &text, vk::Variant &value, bool &useText,
                           bool &handled)
{
    vk::DataSet *ds = grid.dataSet();
    // A grid without a dataset or a column outside the grid's range leaves the caller's values
    // unchanged.
    if (!ds || column < 0 || column >= grid.columns().count())
        return;
    // The two texts only: the whole column is a large copy on every entry of a long fill.
    const QString fieldName = grid.columns().at(column).fieldName;
    const QString formula = grid.columns().at(column).formula;
    vk::Field *field = FieldByName(*ds, fieldName);
    if (!field)
        return;
    DetailFormulaEdit e;
    e.ds = ds;
    e.field = field;
    e.formula = formula;
    // The sign is the quantity's alone: the other columns of a long fill skip the action's lookup.
    if (vk::sameFieldName(fieldName, u"FQty")) {
        QAction *redBlue = Action(QStringLiteral("ActRedBlue"));
        e.redBlue = redBlue && redBlue->isVisible();
        e.red = e.redBlue && redBlue->text() == QStringLiteral(u"蓝字");
    }
    ColumnEdit edit{text, value, useText, handled};
    BillFormulaHost host(*this);
    try {
        // When formulaDepth_ is still above zero in a catch below, this call ran inside another
        // formula run, so the failure is thrown on to that run and is reported once, by the
        // outermost call.
        FormulaDepth depth(formulaDepth_);
        if (!RunDetailFormulas(host, e, edit)) {
            // An input the formulas reject shows a warning and leaves the caller's text, value and
            // flags as they came in.
            vk::messageBox(QStringLiteral(u"录入内容不合法！"), vk::CaptionError, vk::MsgButtons::Ok,
                           vk::MsgIcon::Warning, vk::ModalResult::Ok, true, this);
            return;
        }
    } catch (const FormulaCalcFailure &failure) {
        if (formulaDepth_ > 0)
            throw;
        FormulaFailed(failure, true);
        return;
    } catch (const vk::AbortError &) {
        // A line refused its post and said so already.
        if (formulaDepth_ > 0)
            throw;
        return;
    } catch (const std::exception &failure) {
        if (formulaDepth_ > 0)
            throw;
        FormulaFailed(failure, false);
        return;
    }
    // Results are handed back only after a successful run.
    text = edit.text;
    value = edit.value;
    useText = edit.useText;
    handled = edit.handled;
}

// Each held total is written on its own: one that fails is reported and the rest are still
// written, and nothing is rethrown, whatever the depth.
void TFBILL::WriteHeldTotals()
{
    if (!fillBatch_)
        return;
    BillFormulaHost host(*this);
    for (const DeferredTotal &total : fillBatch_->Take()) {
        try {
            FormulaDepth depth(formulaDepth_);
            WriteDeferredTotal(host, total);
        } catch (const FormulaCalcFailure &failure) {
            FormulaFailed(failure, true);
        } catch (const vk::AbortError &) {
        } catch (const std::exception &failure) {
            FormulaFailed(failure, false);
        }
    }
}

vk::DataSet *TFBILL::Definitions()
{
    // The lookup of "CDS" is cached, null included, and repeated only after builtSetsChanges_ has
    // moved on since the last lookup.
    if (definitionsAt_ != builtSetsChanges_) {
        definitions_ = FindDataSet(QStringLiteral("CDS"));
        definitionsAt_ = builtSetsChanges_;
    }
    return definitions_;
}

QString TFBILL::DefinitionFormula(const QString &tableType, const QString &field)
{
    vk::DataSet *cds = Definitions();
    if (!cds)
        return QString();
    // The index is rebuilt whenever the definitions set or its change version differs from the one
    // it was built from; the recent answers are dropped along with it.
    if (cds != formulaTextsOf_ || cds->changeVersion() != formulaTextsVersion_) {
        formulaTexts_.clear();
        formulasSeen_.clear();
        formulaTextsOf_ = cds;
        formulaTextsVersion_ = cds->changeVersion();
        const vk::Field *type = cds->findField(QStringLiteral("FTableType"));
        const vk::Field *name = cds->findField(QStringLiteral("FFiled"));
        const vk::Field *text = cds->findField(QStringLiteral("FLookUpFileds"));
        if (type && name && text)
            for (const vk::Bookmark b : cds->allRows()) {
                // Keys join the table type, '!' and the lower-cased field: table type "FA" with
                // field "Qty" gives "FA!qty", so a lookup of the field in any case finds the row.
                const QString key = cds->valueAt(b, type->index()).toString() + QLatin1Char('!') +
                                    cds->valueAt(b, name->index()).toString().toLower();
                if (!formulaTexts_.contains(key)) // the first row of a field counts
                    formulaTexts_.insert(key, cds->valueAt(b, text->index()).toString());
            }
    }
    // Recent answers are matched on the field exactly as given, so "Qty" and "qty" take separate
    // entries with the same text.
    for (const FormulaSeen &seen : formulasSeen_)
        if (seen.field == field && seen.tableType == tableType)
            return seen.text;
    QString text = formulaTexts_.value(tableType + QLatin1Char('!') + field.toLower());
    constexpr size_t kSeen = 16;
    // At 16 remembered answers, the whole list is dropped rather than its oldest entry; unknown
    // pairs are remembered too, with an empty text.
    if (formulasSeen_.size() >= kSeen)
        formulasSeen_.clear();
    formulasSeen_.push_back({tableType, field, text});
    return text;
}

QString TFBILL::LineFormula(const vk::DataSet &lines, const QString &field)
{
    // Asked on every line of a fill: a text asked for before is found without building the name.
    const vk::DataSet *cds = Definitions();
    // Matches a remembered table type of "F" followed by the dataset's name without building that
    // string: lines named "A" match "FA". This applies only while the remembered answers belong to
    // the current definitions and version; otherwise DefinitionFormula rebuilds them.
    if (cds && cds == formulaTextsOf_ && cds->changeVersion() == formulaTextsVersion_)
        for (const FormulaSeen &seen : formulasSeen_)
            if (seen.field == field && seen.tableType.size() == lines.name.size() + 1 &&
                seen.tableType.startsWith(QLatin1Char('F')) && QStringView(seen.tableType).sliced(1) == lines.name)
                return seen.text;
    return DefinitionFormula(QLatin1Char('F') + lines.name, field);
}

void TFBILL::DBNumberUpdateData(QWidget *editor, bool &handled)
{
    auto *bound = dynamic_cast<vk::DataEditor *>(editor);
    if (!bound || !bound->dataSet())
        return;
    QString formula;
    {
        // The definitions are read under the lock; the statements run without it.
        const auto lock = DataLock();
        // Without the definitions set, no formula is run and handled is left as it came.
        if (!FindDataSet(QStringLiteral("CDS")))
            return;
        // Header formulas are kept under the table type "FTableName", keyed by the editor's field
        // name.
        formula = DefinitionFormula(QStringLiteral("FTableName"), bound->fieldName());
    }
    if (formula.isEmpty())
        return;
    BillFormulaHost host(*this);
    try {
        FormulaDepth depth(formulaDepth_);
        RunHeaderFormulas(host, *bound->dataSet(), bound->fieldName(), formula, handled);
    } catch (const FormulaCalcFailure &failure) {
        if (formulaDepth_ > 0)
            throw;
        FormulaFailed(failure, true);
    } catch (const vk::AbortError &) {
        if (formulaDepth_ > 0)
            throw;
    } catch (const std::exception &failure) {
        if (formulaDepth_ > 0)
            throw;
        FormulaFailed(failure, false);
    }
}

bool TFBILL::CallColumnUpdate(vk::DataGrid &grid, int column, QString &text, vk::Variant &value, bool &useText,
                              bool &handled)
{
    // Returns true only when a bound handler ran; a column outside the grid's range or without a
    // handler returns false and leaves the values untouched.
    if (column < 0 || column >= grid.columns().count())
        return false;
    const FormulaColumnHandler handler = UpdateHandlerOf(DetailHandlers(grid, grid.columns().at(column).fieldName));
    if (!handler)
        return false;
    (this->*handler)(grid, column, text, value, useText, handled);
    return true;
}

void TFBILL::ColumnUpdateDataText(vk::DataGrid &grid, int column, QString &text, vk::Variant &value, bool &useText,
                                  bool &handled)
{
    // Carries the four reference arguments in and out of vk::UpdateData; whatever ColumnUpdateData
    // leaves is written back.
    vk::UpdateData data{text, value, useText, handled};
    ColumnUpdateData(grid, column, data);
    text = data.text;
    value = data.value;
    useText = data.useText;
    handled = data.handled;
}

void TFBILL::FormulaFailed(const std::exception &e, bool calculator)
{
    // Failures other than the calculator's show their UTF-8 text at once.
    if (!calculator) {
        vk::messageBox(QString::fromUtf8(e.what()), vk::CaptionError, vk::MsgButtons::Ok, vk::MsgIcon::Warning,
                       vk::ModalResult::Ok, true, this);
        return;
    }
    // The lock is already released; the watchdog's next tick tells the user.
    FDivisionByZero = true;
    FLongUpStamp = TickCount();
    Timer1->start();
}

void TFBILL::FSetSizeChange(vk::Field &sender)
{
    const auto lock = DataLock();
    vk::DataSet *cds = FindDataSet(QStringLiteral("CDS"));
    if (!cds)
        return;
    vk::DataSet &ds = sender.dataSet();
    const vk::Field *idField = ds.findField(QStringLiteral("FSetSizeID"));
    const vk::Field *sizeField = ds.findField(QStringLiteral("FSetSize"));
    const vk::Field *type = cds->findField(QStringLiteral("FTableType"));
    const vk::Field *name = cds->findField(QStringLiteral("FFiled"));
    // All four fields are needed; without any of them, no column is retitled.
    if (!idField || !sizeField || !type || !name)
        return;
    const QString sizeColumn = idField->asString();
    const QString label = sizeField->asString();
    // The definitions are read row by row: a filter left on "CDS" would hide them from the
    // window's other handlers.
    for (const vk::Bookmark b : cds->allRows()) {
        if (cds->valueAt(b, name->index()).toString() != sizeColumn)
            continue;
        // Every definition row naming the size-set column retitles that column in the detail grid
        // of its table type; a table without such a grid or column is passed over.
        vk::DataGrid *grid = DetailGrid(cds->valueAt(b, type->index()).toString());
        const int column = grid ? grid->columns().indexOfField(sizeColumn) : -1;
        if (column < 0)
            continue;
        vk::GridColumn c = grid->columns().at(column);
        const qsizetype bar = c.title.indexOf(QLatin1Char('|'));
        // The text after the first '|' is replaced by the label: "Size|S" with label "M" becomes
        // "Size|M", and a title without a bar becomes "M".
        c.title = bar < 0 ? label : c.title.left(bar + 1) + label;
        c.readOnly = false;
        // The column is changed on a copy and written back through set, and it is also made
        // editable.
        grid->columns().set(column, c);
    }
}

void TFBILL::AttachHeaderFormulas(QWidget *editor)
{
    auto *line = qobject_cast<QLineEdit *>(editor);
    // Only line editors get header formulas; other editors are left as they are.
    if (!line)
        return;
    // A typed value runs the formulas as soon as the editor has handed it to the field (the
    // editor's own handler of the same signal runs first), before a toolbar action or the
    // window's close reads the header: however the editor is left.
    auto typed = std::make_shared<bool>(false);
    // The flag that the two handlers share makes only an editing finish after a typed change run
    // the formulas; focus passing through or text set by code runs nothing.
    connect(line, &QLineEdit::textEdited, this, [typed] { *typed = true; });
    connect(line, &QLineEdit::editingFinished, this, [this, e = QPointer<QLineEdit>(line), typed] {
        // The flag is cleared before the run, so a second editingFinished during or after it finds
        // nothing typed, and an editor that is gone is skipped.
        if (!*typed || !e)
            return;
        *typed = false;
        bool handled = false;
        DBNumberUpdateData(e, handled);
    });
}
