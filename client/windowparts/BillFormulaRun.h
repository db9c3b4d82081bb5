// Runs field formulas over the window's datasets: the header run (a number editor handed its
// value to the field) and the detail run (a cell of a formula column was committed). The window
// supplies what it owns through FormulaHost: its datasets by name, the column handlers that
// formulas chain through, the definition texts, the footer totals and the data lock. Kept apart
// from the widgets so that a table of formula cases runs on plain datasets.
#pragma once

#include "windowparts/FormulaText.h"

#include "dataset/Variant.h"

#include <QString>

namespace vk {
class DataSet;
class Field;
} // namespace vk

// A failure the calculator raised: the run ends where it stood; the window reports it later.
class FormulaCalcFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a column's update handler is handed, as if the user had typed the value.
struct ColumnEdit {
    QString text;
    vk::Variant value;
    bool useText = false;
    bool handled = false;
};

// A total a formula writes into another dataset (the header), held back while many lines are
// filled at once and written once at the end: the summed column's total, through expression
// when there is one (the statement's text with the row's names already read, "SumList(" left in).
struct DeferredTotal {
    vk::DataSet *lines = nullptr;
    QString sumField;
    vk::DataSet *target = nullptr;
    QString targetField;
    QString expression;
    bool reduced = false; // written as text, as the MRP window's form writes it
    bool operator==(const DeferredTotal &) const = default;
};

class FormulaHost {
public:
    virtual ~FormulaHost() = default;
    // The window's dataset of that name, or null.
    virtual vk::DataSet *FormulaDataSet(const QString &name) = 0;
    // Whether the grid "F" + the dataset's name has a column for the field with an update handler.
    virtual bool HasColumnHandler(vk::DataSet &ds, const QString &field) = 0;
    // Calls that handler, outside the data lock (the runner releases it around the call).
    virtual void CallColumnHandler(vk::DataSet &ds, const QString &field, ColumnEdit &edit) = 0;
    // The formula text of a field of the dataset's grid, from the definitions ("" when none).
    virtual QString FieldFormula(vk::DataSet &ds, const QString &field) = 0;
    // The total of the field's column over the dataset's rows, the current row's edit included.
    virtual long double ColumnTotal(vk::DataSet &ds, const QString &field) = 0;
    virtual void RecalcFooters(vk::DataSet &ds) = 0;
    // "GO;": the edited column's script, outside the data lock.
    virtual bool HasColumnScript(vk::DataSet &ds, const QString &field) = 0;
    virtual void RunColumnScript(vk::DataSet &ds, const QString &field, ColumnEdit &edit) = 0;
    virtual void Lock() = 0;
    virtual void UnLock() = 0;
    // True when the host holds the total back until the end of a fill of many lines.
    virtual bool DeferTotal(const DeferredTotal &) { return false; }
    // A formula reads ds's field: a total held back for it must be written first.
    virtual void TotalRead(vk::DataSet &, const QString &) {}
    // True while a fill posts each of ds's lines itself once the line is whole: a formula whose
    // total is held back then leaves the line unposted (one post per line, not one per formula).
    virtual bool FillPostsLine(const vk::DataSet &) { return false; }
};

// How deep formula handlers may call one another through the column handlers before the run is
// taken for a cycle of the definitions.
inline constexpr int kFormulaDepthLimit = 64;

// The detail run: the edited field of the dataset's current row got edit.text. Returns false
// (nothing written) when the text is no number. Raises FormulaCalcFailure and
// FormulaDefinitionError; the data lock it took is released on every way out.
struct DetailFormulaEdit {
    vk::DataSet *ds = nullptr;
    vk::Field *field = nullptr;
    QString formula;
    bool redBlue = false; // the bill has the red/blue switch
    bool red = false;     // the bill is red now
    // The MRP window's form: no "GO;", "UpdateAll:" without mode or "FindfunValue(", an own-row
    // target leaves the handler's text alone, and a total is written without handlers.
    bool reduced = false;
};
bool RunDetailFormulas(FormulaHost &host, const DetailFormulaEdit &e, ColumnEdit &edit);

// The header run: the formula text of the editor's field over the editor's dataset.
void RunHeaderFormulas(FormulaHost &host, vk::DataSet &ds, const QString &fieldName, const QString &formula,
                       bool &handled);

// Writes a total held back by DeferTotal, as the statement that deferred it would have.
void WriteDeferredTotal(FormulaHost &host, const DeferredTotal &total);

// The field-change run over the changed field's row: own-row and dataset targets only, no
// handlers called; "SumList(" posts the row and takes the column's total.
void RunFieldChangeFormulas(FormulaHost &host, vk::DataSet &ds, const QString &formula);

// The total of a field over the dataset's rows, the current row's edit included.
long double DataSetColumnTotal(vk::DataSet &ds, const QString &field);

// Counts the nested formula handlers of one window; the guard raises FormulaDefinitionError past
// the limit.
class FormulaDepth {
public:
    explicit FormulaDepth(int &depth);
    ~FormulaDepth() { --depth_; }
    FormulaDepth(const FormulaDepth &) = delete;
    FormulaDepth &operator=(const FormulaDepth &) = delete;
    bool outermost() const { return depth_ == 1; }

private:
    int &depth_;
};
