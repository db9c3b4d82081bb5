// The bill window's key-lookup column handler: before the column's script it keeps
// the key list and the grid's lookup lists in step, then runs the script's commands
// (ColumnCommands.cpp) under the data lock, released around every fired column.
#include "bills/UBill.h"
#include "bills/FillSteps.h"

#include "runtime/CdssKeyThread.h"

#include "bills/ColumnCommands.h"
#include "windowparts/FieldScript.h"

#include "common/Captions.h"
#include "dataset/Field.h"
#include "forms/MessageBox.h"
#include "grid/DataGrid.h"
#include "grid/GridColumns.h"

#include <QPointer>

#include <stdexcept>

void TFBILL::ColumnUpdateData(vk::DataGrid &grid, int column, vk::UpdateData &data)
{
    auto lock = DataLock();
    grid.columns().setLastText(column, data.text);
    vk::DataSet *ds = grid.dataSet();
    if (!ds || !ds->active())
        return;
    const QPointer<TFBILL> alive(this);
    const QPointer<vk::DataGrid> aliveGrid(&grid);
    // The column's field and the command running, for the message when it fails.
    const QString field = grid.columns().at(column).fieldName;
    fieldscript::ScriptCall current;
    try {
        if (grid.columns().at(column).lookup.list) {
            ColumnKeyListStep(grid, column, data);
            ColumnCacheStep(grid, column);
        }
        ColumnRun run{*this, grid, grid.columns().at(column), *ds, data, lock};
        const QString script = run.column.script.trimmed();
        fieldscript::RunScript(script, fieldscript::HandlerCommands(fieldscript::Handler::Column),
                               [&](const fieldscript::ScriptCall &call) {
                                   // A fired column may have closed the window.
                                   if (!alive || !aliveGrid)
                                       return fieldscript::Step::Stop;
                                   current = call;
                                   return RunColumnCommand(run, call);
                               });
    } catch (const std::exception &e) {
        // The script ends here; what earlier commands wrote stays written.
        if (lock.owns_lock())
            lock.unlock();
        if (alive)
            vk::messageBox(QString::fromUtf8(e.what()) + fieldscript::UnendedCallNote(field, current), vk::CaptionError,
                           vk::MsgButtons::Ok, vk::MsgIcon::Error, vk::ModalResult::None, true, this);
    }
}

void TFBILL::ColumnKeyListStep(vk::DataGrid &grid, int column, vk::UpdateData &data)
{
    const vk::GridColumn &c = grid.columns().at(column);
    vk::DataSet *keys = c.lookup.list;
    if (!keys->name.contains(QLatin1String("KeyTC")) || !keys->active())
        return;
    // While rows are filled in bulk the copy belongs to the lookup-row thread.
    if (FBulkFill) {
        if (VKCdssKey *thread = CdssKeyThread())
            thread->PostKey(CdssKey{FindDataSet(keys->name.mid(3)), data.value, c.lookup.keyField, {}});
        return;
    }
    const QString firstKey = c.lookup.keyField.section(QLatin1Char(';'), 0, 0);
    // A shown text entered in place of a key is taken as the key of its row.
    if (!c.lookup.resultField.isEmpty() && !data.value.isNullOrUnassigned()) {
        const vk::Variant key = keys->lookup(c.lookup.resultField, data.value, firstKey);
        if (!key.isNullOrUnassigned())
            data.value = key;
    }
    if (!keys->locate(c.lookup.keyField, data.value))
        return;
    vk::DataSet *list = FindDataSet(keys->name.mid(3));
    if (!list || !list->active() || list->locate(c.lookup.keyField, data.value))
        return;
    try {
        // Rows copied in need none of the table's required fields.
        for (int i = 0; i < list->fieldCount(); ++i)
            list->field(i).setRequired(false);
        list->append();
        const int n = std::min(list->fieldCount(), keys->fieldCount());
        for (int i = 0; i < n; ++i)
            if (list->field(i).fieldKind() == vk::FieldKind::Data)
                list->field(i).setValue(keys->field(i).value());
        list->post();
    } catch (const std::exception &) {
        // A row that will not copy leaves the list as it was.
        if (fill::Editing(*list))
            list->cancel();
    }
}

void TFBILL::ColumnCacheStep(vk::DataGrid &grid, int column)
{
    const vk::DataSet *senderList = grid.columns().at(column).lookup.list;
    const QString keyedName = senderList->name.mid(3);
    for (int i = 0; i < grid.columns().count(); ++i) {
        const vk::ColumnLookup l = grid.gridModel()->lookupOf(i);
        if (!l.isSet() || !l.list->active())
            continue;
        if ((!FBulkFill && l.list->name == keyedName) || (FPostEditRefresh && !l.list->masterSource()))
            grid.columns().set(i, grid.columns().at(i)); // the column reads its texts again
    }
}

vk::Field &ScriptField(ColumnRun &run, const QString &reference)
{
    const qsizetype dot = reference.indexOf(QLatin1Char('.'));
    vk::DataSet *ds = &run.row;
    QString field = reference;
    if (dot >= 0) {
        const QString name = reference.left(dot);
        ds = run.bill.FindDataSet(name);
        if (!ds || !ds->active())
            throw std::runtime_error(QStringLiteral(u"数据集 '%1' 没有找到").arg(name).toStdString());
        field = reference.mid(dot + 1);
    }
    vk::Field *f = ds->findField(field);
    if (!f)
        throw std::runtime_error(QStringLiteral(u"字段名 '%1' 没有找到").arg(reference).toStdString());
    return *f;
}

void ColumnCascade(ColumnRun &run, const QString &target)
{
    const int at = run.grid.columns().indexOfField(target);
    if (at < 0 || !run.grid.columns().at(at).onUpdateData)
        return;
    const vk::UpdateDataHook hook = run.grid.columns().at(at).onUpdateData;
    const vk::Field &f = ScriptField(run, target);
    vk::UpdateData fired{f.value().isNullOrUnassigned() ? QString() : f.asString(), f.value(), run.data.useText,
                         run.data.handled};
    run.lock.unlock();
    try {
        hook(fired);
    } catch (...) {
        run.lock.lock();
        throw;
    }
    run.lock.lock();
    run.data.useText = fired.useText;
    run.data.handled = fired.handled;
}
