// The basic-data list's record operations in the record-edit window: add (one
// record after another until the user cancels), modify, copy and the picture
// view. Each stores the record the window accepted, refreshes the list and
// tells the other desktops.
#include "modules/BasicEditOpeners.h"
#include "bills/BillBuildError.h"

#include "edit/EditRecordSave.h"
#include "edit/UEdit.h"
#include "modules/BasicRecordCopy.h"
#include "modules/CustomActions.h"
#include "modules/UChild.h"

#include "common/Captions.h"
#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "engine/BillKeyCondition.h"
#include "engine/FieldKinds.h"
#include "engine/InitEditForm.h"
#include "engine/MetadataLookups.h"
#include "rules/RunRules.h"
#include "shell/ProxyWait.h"
#include "runtime/ShellCaches.h"

#include "dataset/Field.h"
#include "forms/MessageBox.h"
#include "grid/DataGrid.h"
#include "grid/GridSearchPanel.h"
#include "grid/TreeList.h"

#include <QAction>
#include <QCheckBox>
#include <QPointer>

#include <stdexcept>

#include <memory>

namespace {

// The caption of an opened window: the action's caption up to its first "(".
QString EditCaption(const QAction &action)
{
    return action.text().section(QLatin1Char('('), 0, 0);
}

QString TableOf(TFChild &list)
{
    auto *server = dynamic_cast<TKQW *>(&list.Proxy());
    return server ? GetModuleTableName(*server, list.FModuleID, QStringLiteral("FTableName")) : QString();
}

// Ends the operation's run (wait display, busy state) once, when the window
// comes up or when the operation stops before it.
struct RunEnd {
    QPointer<TFChild> list;
    bool ended = false;
    void operator()()
    {
        if (ended)
            return;
        ended = true;
        ProxyWait::Hide();
        if (list)
            list->EndBusy();
    }
};

void Tell(QWidget *parent, const QString &text)
{
    vk::messageBox(text, vk::CaptionHint, vk::MsgButtons::Ok, vk::MsgIcon::Information, vk::ModalResult::None, true,
                   parent);
}

// A record window whose definition does not build names the module and why, as a bill's does;
// the bare reason named no module.
void BuildRecordWindow(TFChild &list, TFEdit &edit, IKQW &proxy, const QString &module)
{
    try {
        InitEditForm(edit, proxy, module, edit.Registry());
    } catch (const std::exception &e) {
        throw std::runtime_error(BillBuildErrorText(list.windowTitle(), e).toStdString());
    }
}

std::unique_ptr<TFEdit> NewEdit(TFChild &list)
{
    InstallRecordEditPick();
    return std::make_unique<TFEdit>(&list.Proxy(), list.SharedCaches());
}

// The current list row's record: by FID, else by the module's key fields.
QString LoadQuery(TFChild &list, const QString &table)
{
    if (const vk::Field *fid = list.Cds1.findField(QStringLiteral("FID"))) {
        bool number = false;
        const qlonglong id = fid->asString().toLongLong(&number);
        return number ? QStringLiteral("select * from ") + table + QStringLiteral(" where FID=") + QString::number(id)
                      : QString();
    }
    const QString condition = KeyConditionOf(list.Proxy().GetList(KeyFieldsSql(list.FModuleID, DBNAME)), list.Cds1);
    return condition.isEmpty() ? QString()
                               : QStringLiteral("select * from ") + table + QStringLiteral(" where ") + condition;
}

bool Load(IKQW &proxy, vk::DataSet &target, const QString &sql)
{
    if (sql.isEmpty())
        return false;
    const vk::Variant packet = proxy.OpenData(sql);
    if (!packet.isBytes())
        return false;
    target.setData(packet.toBytes());
    return true;
}

// The list's tree shows this module: read it again, on the same node. Each
// read waits for the server, and the user may close the list meanwhile.
void ReloadTree(TFChild &list)
{
    if (list.FTreeModule.isEmpty() || list.FModuleID != list.FTreeModule || !list.Tree.active())
        return;
    auto *server = dynamic_cast<TKQW *>(&list.Proxy());
    if (!server)
        return;
    const QPointer<TFChild> alive(&list);
    const int recNo = list.Tree.recNo();
    const QString table = GetModuleTableName(*server, list.FTreeModule, QStringLiteral("FTableName"));
    if (!alive)
        return;
    const vk::Variant rows =
        server->OpenDataDB(COMPANIES, QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" Order By ") +
                                          list.FTreeParentField + QLatin1Char(',') + list.FTreeKeyField);
    if (!alive || !rows.isBytes())
        return;
    list.Tree.setData(rows.toBytes());
    if (recNo > 0 && recNo <= list.Tree.recordCount())
        list.Tree.setRecNo(recNo);
}

// The list's own rows read again into it; false when none came. The list may
// be closed while the read waits: the caller asks before it touches it again.
bool ReloadListRows(TFChild &list, IKQW &proxy)
{
    const QPointer<TFChild> alive(&list);
    const vk::Variant packet = proxy.OpenData(list.FListSelect + list.FListWhere + list.FListOrder);
    if (!alive || !packet.isBytes())
        return false;
    // The search filter names the old rows' values: the new rows are searched anew.
    list.DBGridEh1->setSearchText(QString());
    list.Cds1.setData(packet.toBytes());
    list.SearchPanel->applySearch();
    return true;
}

// After a stored record the list is read again (unless notices refresh it);
// false when the user closed the list meanwhile.
bool RefreshAfterStore(TFChild &list)
{
    const QPointer<TFChild> alive(&list);
    if (!list.RefreshB->isChecked()) {
        list.RequeryList();
        if (alive && !list.Closed())
            ReloadTree(list);
    }
    return alive && !list.Closed();
}

QString RecordKey(vk::DataSet &rec)
{
    const vk::Field *vki = rec.findField(QStringLiteral("VKI"));
    return vki && !vki->isNull() ? vki->asString() : QString();
}

// Shows the window until the user cancels or the record is stored; a refused
// store shows the server's words and keeps the input. A store whose reply never
// came ends it: stored or not, it must not be sent again.
bool ShowAndSave(TFEdit &edit, IKQW &proxy, const QString &table)
{
    const QPointer<TFEdit> alive(&edit);
    while (edit.showModal() == vk::ModalResult::Ok) {
        QString error;
        if (SaveEditRecord(proxy, edit.Cds1(), table, error, edit.StoreChecks()))
            return true;
        if (!alive)
            return false;
        Tell(&edit, error);
        if (OutcomeUnknown(error))
            return false;
    }
    return false;
}

// The tree's selected node, when it is below another node: its row.
bool ChildNodeSelected(TFChild &list)
{
    if (!list.Tree.active() || list.Tree.isEmpty() || !list.dxDBTreeView1 || list.dxDBTreeView1->isHidden())
        return false;
    const vk::Bookmark node = list.dxDBTreeView1->currentRecord();
    const vk::Field *parent = list.Tree.findField(list.FTreeParentField);
    if (!node.isValid() || !parent)
        return false;
    const vk::Variant up = list.Tree.valueAt(node, parent->index());
    if (up.isNullOrUnassigned() || up.toString().trimmed().isEmpty())
        return false;
    if (!list.Tree.lookup(list.FTreeKeyField, up, list.FTreeKeyField).isNullOrUnassigned()) {
        list.Tree.gotoBookmark(node);
        return true;
    }
    return false;
}

// A new record under the selected child node takes the node's key in its tree fields.
void FillFromTree(TFChild &list, TFEdit &edit)
{
    vk::DataSet *cds = edit.FindDataSet(QStringLiteral("CDS"));
    if (!cds || !cds->active() || !ChildNodeSelected(list))
        return;
    const vk::Field *type = cds->findField(QStringLiteral("FDataType"));
    const vk::Field *index = cds->findField(QStringLiteral("FIndex"));
    const vk::Field *name = cds->findField(QStringLiteral("FFiled"));
    const vk::Field *key = cds->findField(QStringLiteral("FKeyFiled"));
    if (!type || !index || !name || !key)
        return;
    for (const vk::Bookmark b : cds->allRows()) {
        if (!FieldTypeOf(cds->valueAt(b, type->index()).toString()).is(FieldKind::TreeLookUp))
            continue;
        QWidget *editor = edit.findChild<QWidget *>(QStringLiteral("TE") + cds->valueAt(b, index->index()).toString());
        vk::Field *target = edit.Cds1().findField(cds->valueAt(b, name->index()).toString());
        const vk::Field *source = list.Tree.findField(cds->valueAt(b, key->index()).toString());
        if (!editor || !target || !source)
            continue;
        target->setValue(source->value());
        edit.FireUpdateData(editor);
    }
}

} // namespace

void BasicAddRecords(TFChild &list, QAction &action)
{
    const QPointer<TFChild> alive(&list);
    RunEnd end{&list};
    IKQW &proxy = list.Proxy();
    const QString module = list.FModuleID, caption = EditCaption(action);
    try {
        const QString table = TableOf(list);
        if (table.isEmpty()) {
            end();
            return;
        }
        for (;;) {
            auto edit = NewEdit(list);
            const bool loaded =
                Load(proxy, edit->Cds1(), QStringLiteral("select * from ") + table + QStringLiteral(" where 1=2"));
            if (!alive)
                return;
            if (!loaded)
                break;
            edit->Cds1().append();
            if (const vk::Field *code = list.Cds1.findField(QStringLiteral("CODE")); code && !list.Cds1.isEmpty())
                edit->ParentCode = code->asString();
            BuildRecordWindow(list, *edit, proxy, module);
            if (!alive)
                return;
            FillFromTree(list, *edit);
            edit->setWindowTitle(caption);
            end();
            if (!ShowAndSave(*edit, proxy, table) || !alive)
                break;
            const QString key = RecordKey(edit->Cds1());
            const vk::DataSet *cds = edit->FindDataSet(QStringLiteral("CDS"));
            const vk::Field *after = cds ? cds->findField(QStringLiteral("AfterSave")) : nullptr;
            if (after && !after->asString().trimmed().isEmpty() && !key.isEmpty()) {
                QString check, sql, notices;
                if (RunAfterSaveRules(module, caption, key, check, sql, notices, *edit) && !sql.isEmpty())
                    proxy.ExecSQLDB(COMPANIES, sql);
            }
            if (!alive)
                return;
            // The record is stored: the others are told even when the list goes in its re-read.
            TVKTCPClient *tcp = ListNoticeTcp(list);
            const bool listStays = RefreshAfterStore(list);
            const QString notice = key.isEmpty() ? QString() : BasicNotice(caption, module, key) + QLatin1Char('\r');
            edit.reset();
            SendBasicNotices(notice, tcp);
            if (!listStays)
                return;
        }
        end();
    } catch (const std::exception &e) {
        end();
        if (!alive)
            return;
        Tell(&list, QString::fromUtf8(e.what()));
    }
}

void BasicModifyRecord(TFChild &list, QAction &action)
{
    const QPointer<TFChild> alive(&list);
    RunEnd end{&list};
    IKQW &proxy = list.Proxy();
    try {
        const QString table = TableOf(list);
        auto edit = NewEdit(list);
        if (table.isEmpty() || list.Cds1.isEmpty() || !Load(proxy, edit->Cds1(), LoadQuery(list, table)) ||
            edit->Cds1().isEmpty()) {
            end();
            return;
        }
        BuildRecordWindow(list, *edit, proxy, list.FModuleID);
        // The list's action goes with the list, which may close during the re-read below.
        const QString caption = EditCaption(action);
        edit->setWindowTitle(caption);
        edit->Cds1().edit();
        end();
        const QString module = list.FModuleID;
        if (!ShowAndSave(*edit, proxy, table) || !alive)
            return;
        TVKTCPClient *tcp = ListNoticeTcp(list);
        RefreshAfterStore(list);
        const QString key = RecordKey(edit->Cds1());
        const QString notice = key.isEmpty() ? QString() : BasicNotice(caption, module, key) + QLatin1Char('\r');
        edit.reset();
        SendBasicNotices(notice, tcp);
    } catch (const std::exception &e) {
        end();
        if (!alive)
            return;
        Tell(&list, QString::fromUtf8(e.what()));
    }
}

void BasicCopyRecord(TFChild &list, QAction &action)
{
    const QPointer<TFChild> alive(&list);
    RunEnd end{&list};
    IKQW &proxy = list.Proxy();
    try {
        const QString table = TableOf(list);
        vk::DataSet scratch;
        if (table.isEmpty() || list.Cds1.isEmpty()) {
            end();
            return;
        }
        Load(proxy, scratch, LoadQuery(list, table));
        auto edit = NewEdit(list);
        if (!Load(proxy, edit->Cds1(), QStringLiteral("select * from ") + table + QStringLiteral(" where 1=2"))) {
            end();
            return;
        }
        vk::DataSet &rec = edit->Cds1();
        rec.append();
        if (const vk::Field *code = list.Cds1.findField(QStringLiteral("CODE")))
            edit->ParentCode = code->asString();
        BuildRecordWindow(list, *edit, proxy, list.FModuleID);
        FillCopiedRecord(*edit, scratch);
        edit->setWindowTitle(EditCaption(action));
        const int recNo = list.Cds1.recNo();
        const QString module = list.FModuleID;
        end();
        if (!ShowAndSave(*edit, proxy, table) || !alive)
            return;
        TVKTCPClient *tcp = ListNoticeTcp(list);
        // The list again at once, on the new record when it has a code.
        if (ReloadListRows(list, proxy)) {
            if (recNo > 0 && recNo <= list.Cds1.recordCount())
                list.Cds1.setRecNo(recNo);
            if (list.Cds1.findField(QStringLiteral("CODE")))
                if (const vk::Field *code = rec.findField(QStringLiteral("CODE")))
                    list.Cds1.locate(QStringLiteral("CODE"), code->value());
        }
        const QString key = RecordKey(rec);
        const QString notice =
            key.isEmpty() ? QString() : BasicNotice(QStringLiteral(u"添加"), module, key) + QLatin1Char('\r');
        edit.reset();
        SendBasicNotices(notice, tcp);
    } catch (const std::exception &e) {
        end();
        if (!alive)
            return;
        Tell(&list, QString::fromUtf8(e.what()));
    }
}

void BasicPictureView(TFChild &list, QAction &action)
{
    const QPointer<TFChild> alive(&list);
    RunEnd end{&list};
    IKQW &proxy = list.Proxy();
    try {
        const QString table = TableOf(list);
        auto edit = NewEdit(list);
        edit->ShowPictureView();
        if (table.isEmpty() || list.Cds1.isEmpty() || !Load(proxy, edit->Cds1(), LoadQuery(list, table)) ||
            edit->Cds1().isEmpty()) {
            end();
            return;
        }
        edit->setWindowTitle(EditCaption(action));
        edit->Cds1().edit();
        const int recNo = list.Cds1.recNo();
        end();
        if (!ShowAndSave(*edit, proxy, table) || !alive)
            return;
        if (ReloadListRows(list, proxy) && recNo > 0 && recNo <= list.Cds1.recordCount())
            list.Cds1.setRecNo(recNo);
    } catch (const std::exception &e) {
        end();
        if (!alive)
            return;
        Tell(&list, QString::fromUtf8(e.what()));
    }
}
