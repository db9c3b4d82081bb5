// The bill window's field-script handlers of header editors and combo columns, and
// the binding of every script handler to its editor or column. The script language
// is FieldScript.h, the header commands HeaderCommands.cpp; the key-lookup column
// handler is UBillColumnScripts.cpp.
#include "bills/UBill.h"

#include "windowparts/FieldScript.h"
#include "bills/ComboColumnCommands.h"
#include "bills/HeaderCommands.h"

#include "common/Captions.h"
#include "connection/LoginContext.h"
#include "engine/FieldKinds.h"

#include "dataset/Field.h"
#include "grid/DataGrid.h"
#include "grid/GridColumns.h"
#include "grid/editors/ChoiceEditors.h"
#include "grid/editors/DateEditors.h"
#include "grid/editors/LookupTreeEditor.h"
#include "grid/editors/TextEditors.h"
#include "forms/MessageBox.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>

using fieldscript::Handler;
using fieldscript::ScriptCall;
using fieldscript::Step;

void TFBILL::BindHeaderScript(QWidget *editor, const QString &dataType)
{
    auto *data = dynamic_cast<vk::DataEditor *>(editor);
    if (!data)
        return;
    const bool scripted = !vk::updateDataStr(editor).isEmpty();
    const FieldType type = FieldTypeOf(dataType);
    using Run = void (TFBILL::*)(QWidget *, vk::UpdateData &);
    Run run = nullptr;
    if (qobject_cast<vk::DbComboBox *>(editor))
        run = scripted ? &TFBILL::DBComboBoxEhUpdateData : nullptr;
    else if (qobject_cast<vk::DbLookupCombo *>(editor))
        run = !scripted                        ? nullptr
              : type.is(FieldKind::TreeLookUp) ? &TFBILL::DBLookupTreeUpdateData
                                               : &TFBILL::DBLookupComboboxEhUpdateData;
    else if (qobject_cast<vk::DbLookupTree *>(editor))
        run = scripted ? &TFBILL::DBLookupTreeUpdateData : nullptr;
    else if (qobject_cast<vk::DbDateTimeEdit *>(editor))
        run = &TFBILL::DBDateTimeUpdateData;
    else if (qobject_cast<vk::DbTextEdit *>(editor) && type.is(FieldKind::String))
        run = &TFBILL::DBEditEhUpdateData;
    if (!run)
        return;
    // A bar-code editor's query pull is told by its hint (the window's key handler reads it).
    if (run == &TFBILL::DBEditEhUpdateData && data->fieldName() == QLatin1String("BarCodeKey") &&
        vk::updateDataStr(editor).startsWith(QLatin1String("GetQueryToBill(")))
        editor->setToolTip(vk::updateDataStr(editor));
    data->setUpdateDataHook([this, editor, run](vk::UpdateData &u) { (this->*run)(editor, u); });
}

void TFBILL::DBEditEhUpdateData(QWidget *sender, vk::UpdateData &data)
{
    HeaderUpdateData(sender, static_cast<int>(Handler::Edit), data);
}

void TFBILL::DBDateTimeUpdateData(QWidget *sender, vk::UpdateData &data)
{
    // A date inside the locked period is refused like every refusal: no number is drawn
    // for it and the lines do not take it.
    if (!data.value.isNullOrUnassigned() && LookDate.isValid() && data.value.toOleDate() < vk::toOleDate(LookDate)) {
        vk::messageBox(QStringLiteral(u"日期不合法！"), vk::CaptionHint, vk::MsgButtons::Ok, vk::MsgIcon::Warning,
                       vk::ModalResult::None, true, this);
        data.handled = true;
        return;
    }
    HeaderUpdateData(sender, static_cast<int>(Handler::DateTime), data);
}

void TFBILL::DBComboBoxEhUpdateData(QWidget *sender, vk::UpdateData &data)
{
    HeaderUpdateData(sender, static_cast<int>(Handler::ComboBox), data);
}

void TFBILL::DBLookupComboboxEhUpdateData(QWidget *sender, vk::UpdateData &data)
{
    HeaderUpdateData(sender, static_cast<int>(Handler::LookupCombo), data);
}

void TFBILL::DBLookupTreeUpdateData(QWidget *sender, vk::UpdateData &data)
{
    HeaderUpdateData(sender, static_cast<int>(Handler::LookupTree), data);
    data.handled = false; // the tree never refuses
}

void TFBILL::HeaderUpdateData(QWidget *sender, int handlerId, vk::UpdateData &data)
{
    const auto handler = static_cast<Handler>(handlerId);
    auto lock = DataLock();
    // A half-built window, or one inside a long update, runs no script.
    const auto *watchdog = findChild<QTimer *>(QStringLiteral("Timer1"));
    if (!FindDataSet(QStringLiteral("CDS")) || (watchdog && watchdog->isActive()))
        return;
    QString script = vk::updateDataStr(sender);
    if (handler == Handler::LookupTree)
        script = script.trimmed();
    // The commands see the new value. A tree never refuses, so its class is stored
    // first too: its codes and lookups are of the class picked, not the one before.
    if ((handler == Handler::ComboBox || handler == Handler::LookupTree) && !script.isEmpty())
        if (auto *editor = dynamic_cast<vk::DataEditor *>(sender))
            if (vk::Field *f = editor->field()) {
                vk::DataSet &ds = *editor->dataSet();
                if (ds.state() != vk::DataSetState::Edit && ds.state() != vk::DataSetState::Insert)
                    ds.edit();
                if (handler == Handler::ComboBox)
                    f->setAsString(data.useText ? data.text : data.value.toString());
                else
                    f->setValue(data.useText ? vk::Variant(data.text) : data.value);
            }
    // The combo's scripts fill detail grids line by line: the working panel tells where they are.
    std::function<void(int, int)> progress;
    if (handler == Handler::ComboBox)
        if (auto *label = findChild<QLabel *>(QStringLiteral("Label3")))
            progress = [label = QPointer<QLabel>(label)](int line, int count) {
                if (label)
                    label->setText(QStringLiteral(u"正在操作第") + QString::number(line) + QStringLiteral(u"行共") +
                                   QString::number(count) + QStringLiteral(u"行"));
            };
    // The commands run (HeaderCommands.cpp); a script that fills detail grids from a stored
    // query shows the working panel for its whole run.
    const QPointer<TFBILL> alive(this);
    const QPointer<QWidget> aliveSender(sender);
    HeaderRun run{*this, *sender, handler, data, &lock};
    const bool fills = handler != Handler::LookupTree && script.contains(QLatin1String("GetQueryToBill("));
    struct LongUp {
        QPointer<TFBILL> bill;
        bool began;
        ~LongUp()
        {
            if (began && bill)
                bill->EndLongUp();
        }
    } longUp{alive, fills && BeginLongUp()};
    ScriptCall current; // the command running, for the message when it fails
    try {
        const bool ran = fieldscript::RunScript(
            script, fieldscript::HandlerCommands(handler),
            [&](const ScriptCall &call) {
                // A box or a server wait may have closed the window.
                if (!alive || !aliveSender)
                    return Step::Stop;
                current = call;
                return RunHeaderCommand(run, call);
            },
            progress);
        // A refusal ends the handler without the push of GetMainField defaults.
        if (ran && alive && aliveSender &&
            (handler == Handler::ComboBox || handler == Handler::LookupCombo || handler == Handler::DateTime)) {
            vk::Variant value = data.useText ? vk::Variant(data.text) : data.value;
            if (handler == Handler::ComboBox)
                if (auto *editor = dynamic_cast<vk::DataEditor *>(sender); editor && editor->field())
                    value = editor->field()->value();
            if (longUp.began) {
                longUp.began = false;
                EndLongUp();
            }
            MainFieldPushAfter(sender, handlerId, value, lock);
        }
    } catch (const vk::AbortError &) {
        if (lock.owns_lock())
            lock.unlock();
    } catch (const std::exception &e) {
        // The script ends here; what earlier commands wrote stays written.
        if (lock.owns_lock())
            lock.unlock();
        if (alive) {
            const auto *editor = aliveSender ? dynamic_cast<vk::DataEditor *>(aliveSender.data()) : nullptr;
            vk::messageBox(QString::fromUtf8(e.what()) +
                               fieldscript::UnendedCallNote(editor ? editor->fieldName() : QString(), current),
                           vk::CaptionError, vk::MsgButtons::Ok, vk::MsgIcon::Error, vk::ModalResult::None, true, this);
        }
    }
}

void TFBILL::ColumnComboBoxUpdateData(vk::DataGrid &grid, int column, vk::UpdateData &data)
{
    const vk::GridColumn &c = grid.columns().at(column);
    const QString script = c.script.trimmed();
    if (script.isEmpty())
        return;
    if (vk::DataSet *ds = grid.dataSet())
        if (vk::Field *f = ds->findField(c.fieldName)) {
            if (ds->state() != vk::DataSetState::Edit && ds->state() != vk::DataSetState::Insert)
                ds->edit();
            f->setValue(data.useText ? vk::Variant(data.text) : data.value);
        }
    ComboColumnRun run{*this, grid, c.fieldName, data};
    const QPointer<TFBILL> alive(this);
    try {
        fieldscript::RunScript(script, fieldscript::HandlerCommands(Handler::ColumnComboBox),
                               [&run](const ScriptCall &call) { return RunComboColumnCommand(run, call); });
    } catch (const vk::AbortError &) {
    } catch (const std::exception &e) {
        if (alive)
            vk::messageBox(QString::fromUtf8(e.what()), vk::CaptionError, vk::MsgButtons::Ok, vk::MsgIcon::Error,
                           vk::ModalResult::None, true, this);
    }
}

void TFBILL::BindColumnUpdateData(vk::DataGrid &grid, const QString &fieldName)
{
    const int at = grid.columns().indexOfField(fieldName);
    if (at < 0 || grid.columns().at(at).onUpdateData)
        return;
    vk::GridColumn c = grid.columns().at(at);
    const QPointer<vk::DataGrid> g(&grid);
    c.onUpdateData = [this, g, fieldName](vk::UpdateData &u) {
        if (!g)
            return;
        // Columns move: the handler finds its column by field at the time.
        const int column = g->columns().indexOfField(fieldName);
        if (column < 0)
            return;
        const QStringList handlers = DetailHandlers(*g, fieldName);
        if (handlers.contains(QStringLiteral("ColumnComboBoxUpdateData")))
            ColumnComboBoxUpdateData(*g, column, u);
        if (handlers.contains(QStringLiteral("ColumnUpdateData")))
            ColumnUpdateData(*g, column, u);
        if (handlers.contains(QStringLiteral("FAmountChange")) && !u.handled) {
            bool handled = false;
            FAmountChange(*g, column, u.text, u.value, u.useText, handled);
            // The formulas stored the typed number themselves, or refused it and said so.
            u.handled = true;
        }
    };
    grid.columns().set(at, c);
}
