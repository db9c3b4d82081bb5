// The bill window's keys: one key-down handler for header editors, bar-code boxes, parameter
// combos and detail grids, decided by a table of (key, modifiers, control, condition) rows read
// in order; the first row that matches decides. The commands the keys start live in
// UBillKeySteps*.cpp.
#include "bills/UBill.h"

#include "bills/BillWindowHooks.h"

#include "grid/DataGrid.h"
#include "grid/editors/ChoiceEditors.h"
#include "grid/editors/DateEditors.h"
#include "grid/editors/LookupTreeEditor.h"
#include "grid/editors/TextEditors.h"

#include "common/Captions.h"
#include "connection/UnitServer.h"
#include "forms/MessageBox.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QRegularExpression>

#include <array>

namespace {

enum class Mods : quint8 {
    Any,   // modifiers do not matter
    None,  // none held
    Exact, // exactly the row's
    Holds, // at least the row's
};

enum class Control : quint8 { Any, Grid, BarCodeBox, QueryPullEditor, OpenList, SqlMemo };

enum class Then : quint8 {
    Taken, // the key is used up
    Pass,  // the control handles the key itself
    Next,  // the following rows are read as well
};

struct KeyRow {
    int key;
    Mods match;
    Qt::KeyboardModifiers mods;
    Control control;
    bool (*condition)(TFBILL &, QWidget &);
    Then (*effect)(TFBILL &, QWidget &, Qt::KeyboardModifiers);
};

vk::DataGrid *DetailGridOf(TFBILL &bill, QWidget &w)
{
    auto *grid = qobject_cast<vk::DataGrid *>(&w);
    if (!grid)
        return nullptr;
    for (vk::DataGrid *g : {bill.FCdss, bill.FCdss2, bill.FCdss3, bill.FCdss4, bill.FCdss5, bill.FCdss6})
        if (g == grid)
            return grid;
    return nullptr;
}

QString BoundField(QWidget &w)
{
    auto *data = dynamic_cast<vk::DataEditor *>(&w);
    return data ? data->fieldName() : QString();
}

bool IsControl(TFBILL &bill, QWidget &w, Control c)
{
    static const QRegularExpression barCodeBox(QStringLiteral("^GetBillNo\\d+$"));
    switch (c) {
    case Control::Any: return true;
    case Control::Grid: return DetailGridOf(bill, w) != nullptr;
    case Control::BarCodeBox: return barCodeBox.match(w.objectName()).hasMatch();
    case Control::QueryPullEditor:
        return qobject_cast<vk::DbTextEdit *>(&w) &&
               BoundField(w).compare(QLatin1String("BarCodeKey"), Qt::CaseInsensitive) == 0 &&
               w.toolTip().contains(QLatin1String("GetQueryToBill("));
    case Control::OpenList:
        return (qobject_cast<vk::DbLookupCombo *>(&w) || qobject_cast<vk::DbDateTimeEdit *>(&w) ||
                qobject_cast<vk::DbComboBox *>(&w) || qobject_cast<vk::DbLookupTree *>(&w)) &&
               vk::controlTag(&w) == vk::kDroppedDownTag;
    case Control::SqlMemo:
        return qobject_cast<vk::DbMemo *>(&w) &&
               BoundField(w).compare(QLatin1String("FSQLString"), Qt::CaseInsensitive) == 0;
    }
    return false;
}

bool ModsMatch(Mods match, Qt::KeyboardModifiers want, Qt::KeyboardModifiers held)
{
    held &= Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    switch (match) {
    case Mods::Any: return true;
    case Mods::None: return held == Qt::NoModifier;
    case Mods::Exact: return held == want;
    case Mods::Holds: return (held & want) == want;
    }
    return false;
}

bool Always(TFBILL &, QWidget &)
{
    return true;
}

bool GridBrowsing(TFBILL &bill, QWidget &w)
{
    const vk::DataSet *ds = DetailGridOf(bill, w)->dataSet();
    return ds && ds->state() != vk::DataSetState::Edit && ds->state() != vk::DataSetState::Insert;
}

bool CtrlF9Set(TFBILL &bill, QWidget &)
{
    return bill.Built().FCtrlF9Script.contains(QLatin1String("OnCtrlF9("));
}

Then Nothing(TFBILL &, QWidget &, Qt::KeyboardModifiers)
{
    return Then::Pass;
}

Then Run(TFBILL &bill, void (TFBILL::*step)(QWidget &), QWidget &w)
{
    (bill.*step)(w);
    return Then::Taken;
}

// Set while a key goes to its control past the window's filter.
bool passingKey = false;

void PassToControl(QWidget &w, int key, Qt::KeyboardModifiers mods)
{
    passingKey = true;
    QKeyEvent e(QEvent::KeyPress, key, mods);
    QCoreApplication::sendEvent(&w, &e);
    passingKey = false;
}

// The key table, rows in the order they are read.
const std::array<KeyRow, 15> &KeyTable()
{
    static const std::array<KeyRow, 15> rows{{
        {Qt::Key_Insert,
         Mods::Any,
         {},
         Control::Grid,
         GridBrowsing,
         [](TFBILL &bill, QWidget &, Qt::KeyboardModifiers) {
             // The line the grid itself inserts next goes before the current one.
             bill.FEntryInsertStep = -1;
             return Then::Pass;
         }},
        {Qt::Key_Insert, Mods::Any, {}, Control::Any, Always, Nothing},
        {Qt::Key_Return,
         Mods::Any,
         {},
         Control::BarCodeBox,
         Always,
         [](TFBILL &bill, QWidget &w, Qt::KeyboardModifiers) { return Run(bill, &TFBILL::KeyBarCodePull, w); }},
        {Qt::Key_Return, Mods::Holds, Qt::AltModifier, Control::Grid, Always,
         [](TFBILL &bill, QWidget &, Qt::KeyboardModifiers) {
             bill.KeyFocusNext(false);
             return Then::Taken;
         }},
        {Qt::Key_Return, Mods::Holds, Qt::ControlModifier, Control::Grid, Always,
         [](TFBILL &bill, QWidget &, Qt::KeyboardModifiers) {
             bill.KeyFocusNext(true);
             return Then::Taken;
         }},
        // Plain Enter in a grid moves between its cells (the grid's own Enter-as-Tab).
        {Qt::Key_Return, Mods::Any, {}, Control::Grid, Always, Nothing},
        {Qt::Key_Return,
         Mods::Any,
         {},
         Control::QueryPullEditor,
         Always,
         [](TFBILL &bill, QWidget &w, Qt::KeyboardModifiers) {
             bill.QueryPull(w);
             return Then::Next;
         }},
        // An open list takes Enter itself: it chooses the item.
        {Qt::Key_Return, Mods::Any, {}, Control::OpenList, Always, Nothing},
        {Qt::Key_Return,
         Mods::Any,
         {},
         Control::Any,
         Always,
         [](TFBILL &bill, QWidget &w, Qt::KeyboardModifiers shift) {
             // The editor takes its Enter first (it stores what was typed), then the focus moves.
             const QPointer<TFBILL> alive(&bill);
             if (!qobject_cast<QPlainTextEdit *>(&w))
                 PassToControl(w, Qt::Key_Return, shift);
             if (alive)
                 bill.KeyFocusNext(!(shift & Qt::ShiftModifier));
             return Then::Taken;
         }},
        {Qt::Key_F1, Mods::Exact, Qt::ControlModifier, Control::SqlMemo, Always,
         [](TFBILL &bill, QWidget &w, Qt::KeyboardModifiers) { return Run(bill, &TFBILL::KeyQuerySample, w); }},
        {Qt::Key_F2, Mods::Exact, Qt::ControlModifier, Control::Grid, Always,
         [](TFBILL &bill, QWidget &w, Qt::KeyboardModifiers) { return Run(bill, &TFBILL::KeyLineCopy, w); }},
        {Qt::Key_F9, Mods::Exact, Qt::ControlModifier, Control::Grid, CtrlF9Set,
         [](TFBILL &bill, QWidget &w, Qt::KeyboardModifiers) { return Run(bill, &TFBILL::KeyBasicRecordCopy, w); }},
        {Qt::Key_F7,
         Mods::None,
         {},
         Control::Any,
         Always,
         [](TFBILL &bill, QWidget &w, Qt::KeyboardModifiers) { return Run(bill, &TFBILL::KeyF7Pick, w); }},
        {Qt::Key_F3,
         Mods::Any,
         {},
         Control::Grid,
         Always,
         [](TFBILL &bill, QWidget &w, Qt::KeyboardModifiers) { return Run(bill, &TFBILL::KeyCellFill, w); }},
        // F7 with modifiers does nothing; the controls' own pick requests must not see it either.
        {Qt::Key_F7,
         Mods::Any,
         {},
         Control::Any,
         Always,
         [](TFBILL &, QWidget &, Qt::KeyboardModifiers) { return Then::Taken; }},
    }};
    return rows;
}

// Forwards the controls' keys to the window.
class KeyFilter : public QObject {
public:
    explicit KeyFilter(TFBILL &bill, bool parameterCombo)
        : QObject(&bill)
        , bill_(&bill)
        , parameterCombo_(parameterCombo)
    {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || !bill_ || passingKey)
            return false;
        auto *w = qobject_cast<QWidget *>(watched);
        auto *e = static_cast<QKeyEvent *>(event);
        if (!w)
            return false;
        int key = e->key();
        if (parameterCombo_)
            bill_->NKeyDown(w, key, e->modifiers());
        else
            bill_->PKeyDown(w, key, e->modifiers());
        if (key == 0)
            return true;
        if (!bill_)
            return true;
        // Key down and key press are one event here: the character filters come after the keys,
        // and only a refused character takes the event (a typed Enter inserts nothing anyway).
        if (e->text().isEmpty())
            return false;
        QChar c = e->text().front();
        if (!qobject_cast<vk::DbMemo *>(w) && !DetailGridOf(*bill_, *w))
            bill_->PKeyPress(w, c);
        else if (w == bill_->FCdss)
            bill_->GKeyPress(w, c);
        return c.isNull() && e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter;
    }

private:
    QPointer<TFBILL> bill_;
    bool parameterCombo_;
};

KeyFilter *FilterOf(TFBILL &bill, bool parameterCombo)
{
    const QString name = parameterCombo ? QStringLiteral("NKeyFilter") : QStringLiteral("PKeyFilter");
    // Only the window makes children of these names.
    if (QObject *f = bill.findChild<QObject *>(name, Qt::FindDirectChildrenOnly))
        return static_cast<KeyFilter *>(f);
    auto *f = new KeyFilter(bill, parameterCombo);
    f->setObjectName(name);
    return f;
}

} // namespace

void TFBILL::AttachKeyHandlers()
{
    // F7 picks a lookup's value from its module's list window.
    PickFromModuleList = [this](const QString &module, const QString &fields, const QString &current) {
        TKQW *proxy = Proxy ? Proxy : ServerProxy;
        const BillWindowHooks::ModuleCall &pick = BillHooks().pickFromModuleList;
        return proxy && pick ? pick(*proxy, module, fields, current) : vk::Variant::null();
    };
    // Ctrl+F9 copies the basic record behind the cell in the record-edit window.
    CopyBasicRecord = [this](const QString &module, const QString &keyFields, const QString &sourceKey) {
        TKQW *proxy = Proxy ? Proxy : ServerProxy;
        const BillWindowHooks::ModuleCall &copy = BillHooks().copyBasicRecord;
        return proxy && copy ? copy(*proxy, module, keyFields, sourceKey) : vk::Variant::null();
    };
    for (vk::DataGrid *g : {FCdss, FCdss2, FCdss3, FCdss4, FCdss5, FCdss6}) {
        g->installEventFilter(FilterOf(*this, false));
        // A double click on a cell asks for the same as F7.
        connect(g, &vk::DataGrid::pickRequested, this, [this, g](int, int) { DblClick(g); });
        // The cell editor's characters: "-" is refused in FQty of a red/blue bill.
        if (g == FCdss)
            g->setEditorKeyFilter([this](QWidget *editor, QKeyEvent *e) {
                if (e->text().isEmpty())
                    return false;
                QChar c = e->text().front();
                GKeyPress(editor, c);
                return c.isNull();
            });
    }
    // F7 and double clicks on the header's data editors: double clicks on choosers act as F7.
    connect(vk::PickRequests::of(this), &vk::PickRequests::requested, this, [this](QWidget *control) {
        if (qobject_cast<vk::DbComboBox *>(control) || qobject_cast<vk::DbLookupCombo *>(control))
            DblClick(control);
    });
    BuildFloatBoxes();
}

void TFBILL::BindKeys(QWidget *control)
{
    if (!control || control->property("BillKeys").toBool())
        return;
    control->setProperty("BillKeys", true);
    control->installEventFilter(FilterOf(*this, false));
    BindComboFilters(control);
    // FOrderInterID rebuilds the lines from the chosen order.
    if (BoundField(*control).compare(QLatin1String("FOrderInterID"), Qt::CaseInsensitive) == 0)
        if (vk::Field *f = Cds1_.findField(QStringLiteral("FOrderInterID")))
            f->setOnChange([this](vk::Field &changed) { FOrderInterChange(changed); });
}

void TFBILL::BindParamKeys()
{
    for (const BillBuildResult::ParamControl &c : built_.FParamControls)
        if (auto *combo = qobject_cast<vk::DbLookupCombo *>(c.editor); combo && !combo->property("BillKeys").toBool()) {
            combo->setProperty("BillKeys", true);
            combo->installEventFilter(FilterOf(*this, true));
            BindComboFilters(combo);
        }
}

void TFBILL::EndKeyBusy()
{
    if (!keyBusyHeld_)
        return;
    keyBusyHeld_ = false;
    EndBusy();
}

void TFBILL::KeyFocusNext(bool next)
{
    focusNextPrevChild(next);
}

void TFBILL::PKeyDown(QWidget *sender, int &key, Qt::KeyboardModifiers shift)
{
    if (!sender || TryBeginBusy())
        return;
    keyBusyHeld_ = true;
    // The mark goes on every path, a failure's too.
    struct Release {
        QPointer<TFBILL> bill;
        ~Release()
        {
            if (bill)
                bill->EndKeyBusy();
        }
    } release{this};
    const int k = key == Qt::Key_Enter ? Qt::Key_Return : key;
    const QPointer<QWidget> control(sender);
    for (const KeyRow &row : KeyTable()) {
        if (row.key != k || !ModsMatch(row.match, row.mods, shift) || !IsControl(*this, *sender, row.control) ||
            !row.condition(*this, *sender))
            continue;
        // A command's error ends the key, not the program: the key is used up.
        Then then = Then::Taken;
        RunGuarded([&] { then = row.effect(*this, *sender, shift); });
        if (then == Then::Taken)
            key = 0;
        if (then != Then::Next || !control || !release.bill)
            return;
    }
}

void TFBILL::NKeyDown(QWidget *sender, int &key, Qt::KeyboardModifiers shift)
{
    if (key == Qt::Key_Delete) {
        if (auto *combo = qobject_cast<vk::DbLookupCombo *>(sender)) {
            if (vk::DataSet *ds = combo->dataSet(); ds && ds->active()) {
                if (vk::Field *f = combo->field()) {
                    if (ds->state() == vk::DataSetState::Browse)
                        ds->edit();
                    f->setValue(vk::Variant::null());
                }
            }
            combo->setKey(vk::Variant::null());
            key = 0;
        }
        return;
    }
    PKeyDown(sender, key, shift);
}

void TFBILL::PKeyPress(QWidget *, QChar &key)
{
    // Enter moved the focus on key down already.
    if (key == QLatin1Char('\r') || key == QLatin1Char('\n'))
        key = QChar();
}

void TFBILL::GKeyPress(QWidget *, QChar &key)
{
    // The sign of FQty follows the red/blue state.
    if (key != QLatin1Char('-'))
        return;
    QAction *redBlue = Action(QStringLiteral("ActRedBlue"));
    if (redBlue && redBlue->isVisible() && Cdss_[0].findField(QStringLiteral("FQty")))
        key = QChar();
}

void TFBILL::DblClick(QWidget *sender)
{
    int key = Qt::Key_F7;
    PKeyDown(sender, key, Qt::NoModifier);
}
