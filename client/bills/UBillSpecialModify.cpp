// "特别修改": an item of the menu names another module's record by the bill's
// values; the record is added or changed in the record-edit window and stored,
// and the bill's lookup list of that module is read again.
#include "edit/EditRecordSave.h"
#include "bills/UBill.h"
#include "edit/UEdit.h"

#include "common/Captions.h"
#include "connection/UnitServer.h"
#include "engine/InitEditForm.h"
#include "engine/MetadataLookups.h"
#include "protocol/SqlQuote.h"
#include "runtime/ShellCaches.h"

#include "dataset/Field.h"
#include "forms/MessageBox.h"

#include <QAction>
#include <QPointer>

namespace {

// The value after the first "name:" up to the next ";"; empty when the name is absent.
QString GetItemValue(const QString &text, const QString &name)
{
    // Only the first "name:" counts. For example, in "Moduleid:12;ExecType:Add;" the name
    // "ExecType" gives "Add", and the last entry needs no ";".
    const qsizetype at = text.indexOf(name + QLatin1Char(':'));
    if (at < 0)
        return QString();
    QString value = text.mid(at + name.size() + 1);
    if (const qsizetype end = value.indexOf(QLatin1Char(';')); end >= 0)
        value.truncate(end);
    return value;
}

} // namespace

// The menu item's tooltip carries the parameters FindWhere, Moduleid, ExecType, ButtonName and
// RecNewFid, read through GetItemValue. An empty tooltip does nothing.
void TFBILL::ActEOtherExecute(QAction *sender)
{
    const QString hint = sender ? sender->toolTip() : QString();
    if (hint.isEmpty() || TryBeginBusy())
        return;
    const QPointer<TFBILL> alive(this);
    auto lock = DataLock();
    // On every exit, exceptions included, the data lock is released first and EndBusy then runs
    // only while the window still exists. Because it is declared outside the try, it runs after
    // the catch block.
    struct End {
        QPointer<TFBILL> bill;
        std::unique_lock<QRecursiveMutex> &lock;
        ~End()
        {
            if (lock.owns_lock())
                lock.unlock();
            if (bill)
                bill->EndBusy();
        }
    } end{alive, lock};
    // The window's own proxy is used, else the shared server proxy.
    TKQW *proxy = Proxy ? Proxy : ServerProxy;
    if (!proxy)
        return;
    try {
        // The record: each entry "field!dataset.field" asks field = the bill's value.
        QString condition;
        // Entries are split on "/". For example, "FNo!Cds1.FNo" adds " and FNo = " with the quoted
        // FNo of Cds1, and a null or missing field quotes an empty string.
        for (const QString &entry :
             GetItemValue(hint, QStringLiteral("FindWhere")).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            // The dot is searched from the "!", so only a dot after the dataset name counts.
            // Entries without both marks are skipped.
            const qsizetype bang = entry.indexOf(QLatin1Char('!')), dot = entry.indexOf(QLatin1Char('.'), bang);
            if (bang < 0 || dot < 0)
                continue;
            vk::DataSet *ds = FindDataSet(entry.mid(bang + 1, dot - bang - 1));
            const vk::Field *f = ds ? ds->findField(entry.mid(dot + 1)) : nullptr;
            condition += QStringLiteral(" and ") + entry.left(bang) + QStringLiteral(" = ") +
                         QuotedSql(f && !f->isNull() ? f->asString() : QString());
        }
        const QString module = GetItemValue(hint, QStringLiteral("Moduleid"));
        const QString table = GetModuleTableName(*proxy, module, QStringLiteral("FTableName"));
        // A module without a table name opens nothing.
        if (table.isEmpty())
            return;
        auto edit = std::make_unique<TFEdit>(proxy);
        // " where 1=1" lets every condition start with " and ". With no conditions, every row is
        // read.
        const vk::Variant packet =
            proxy->OpenData(QStringLiteral("select * from ") + table + QStringLiteral(" where 1=1") + condition);
        // The window may have closed while the server answered.
        if (!alive || packet.isNullOrUnassigned())
            return;
        edit->Cds1().setData(packet.toBytes());
        const QString execType = GetItemValue(hint, QStringLiteral("ExecType"));
        // "Add" appends a blank record before the form is initialised. "Edit" puts the found
        // record into edit mode afterwards, and only when one was found.
        if (execType == QLatin1String("Add"))
            edit->Cds1().append();
        InitEditForm(*edit, *proxy, module, edit->Registry());
        edit->setWindowTitle(GetItemValue(hint, QStringLiteral("ButtonName")));
        if (execType == QLatin1String("Edit") && !edit->Cds1().isEmpty())
            edit->Cds1().edit();
        // A refused store shows the server's words and keeps the input in the window.
        while (edit->showModal() == vk::ModalResult::Ok) {
            if (!alive)
                return;
            QString error;
            if (SaveEditRecord(*proxy, edit->Cds1(), table, error, edit->StoreChecks()))
                break;
            vk::messageBox(error, vk::CaptionHint, vk::MsgButtons::Ok, vk::MsgIcon::Information, vk::ModalResult::None,
                           true, edit.get());
            if (OutcomeUnknown(error))
                break; // stored or not, it must not be sent again
        }
        if (!alive)
            return;
        // RecNewFid must be an integer: "17" reloads the dataset "TC17". Anything else skips the
        // reload.
        const QString lookupId = GetItemValue(hint, QStringLiteral("RecNewFid"));
        bool isId = false;
        const int id = lookupId.toInt(&isId);
        vk::DataSet *list = isId ? FindDataSet(QStringLiteral("TC") + QString::number(id)) : nullptr;
        if (list && registry_) {
            QString sql;
            vk::Variant cached;
            // The cache gives the lookup's SQL, and an empty SQL means there is nothing to read
            // again.
            registry_->FidCache.GetFidData(id, sql, cached);
            if (!sql.isEmpty()) {
                // The active index and its fields are remembered before they are dropped. When
                // several definitions share the name, the last one wins.
                const QString index = list->indexName();
                QString fields;
                for (const vk::IndexDef &d : list->indexDefs())
                    if (d.name == index)
                        fields = d.fields;
                const vk::Variant fresh = proxy->OpenData(sql);
                if (alive && !fresh.isNullOrUnassigned()) {
                    // The index is cleared before the new rows replace the data. It is then
                    // rebuilt case-insensitive under its old name.
                    list->setIndexName(QString());
                    list->setData(fresh.toBytes());
                    // The cache keeps the fresh rows so later readers of this lookup get them too.
                    registry_->FidCache.PutFidData(id, fresh, sql);
                    if (!index.isEmpty() && !fields.isEmpty()) {
                        vk::IndexDef def;
                        def.name = index;
                        def.fields = fields;
                        def.caseInsensitive = true;
                        list->addIndex(def);
                        list->setIndexName(index);
                    }
                }
            }
        }
    } catch (const std::exception &e) {
        // The message shows while the lock is still held and the window is still busy, since the
        // End guard runs only at the function's end.
        if (alive)
            vk::messageBox(QString::fromUtf8(e.what()), vk::CaptionHint, vk::MsgButtons::Ok, vk::MsgIcon::Information,
                           vk::ModalResult::None, true, this);
    }
}
