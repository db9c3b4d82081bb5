// Close, delete, audit and the process steps from the standard-bill list (see ListStatusActions.h).
#include "modules/ListStatusActions.h"
#include "modules/ListActionCodes.h"

#include "modules/BillExecutor.h"
#include "modules/CustomActions.h"
#include "modules/ListRuleHost.h"
#include "modules/ListStatusDelete.h"
#include "modules/ListRunEnd.h"
#include "modules/UChild.h"

#include "common/Captions.h"
#include "connection/LoginContext.h"
#include "connection/ServerWait.h"
#include "connection/UnitServer.h"
#include "dataset/Field.h"
#include "bills/ReviewEntries.h"
#include "engine/BillKeyCondition.h"
#include "engine/MetadataLookups.h"
#include "forms/MessageBox.h"
#include "rules/ModuleNotices.h"
#include "rules/RunRules.h"
#include "rules/StatusBatch.h"
#include "protocol/SqlQuote.h"
#include "serverapi/IKQW.h"
#include "shell/ProxyWait.h"
#include "shell/WaitGuard.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QSet>

#include "grid/DataGrid.h"

namespace {

const QString ZeroGuid = QStringLiteral("{00000000-0000-0000-0000-000000000000}");

// One operation on the list's current bill.
struct ListRun {
    TFChild &list;
    TKQW &proxy;
    QAction *action;
    TAfterWait after;
    QString module, word, key, condition;
    // The rules' notice lines, sent when the run ends well.
    QString notices;
    // The stored status the operation was decided on; its batch holds only while the bill keeps it.
    int status = -1;
};

// Ends the run, then shows the text.
void Refuse(TFChild &list, const QString &text, vk::MsgIcon icon = vk::MsgIcon::None)
{
    EndRun(list);
    ListBox(list, text, icon);
}

// The question with the busy mark given up; false when the answer is not Yes
// or the window went meanwhile (the run has then ended).
bool Ask(ListRun &run, const QString &text)
{
    EndRun(run.list);
    const bool yes = vk::messageBox(text, vk::CaptionHint, vk::MsgButtons::YesNo, vk::MsgIcon::Question,
                                    vk::ModalResult::No, true, &run.list) == vk::ModalResult::Yes;
    if (!run.after.MayGoOn() || !yes)
        return false;
    run.list.RetakeBusy();
    return run.after.MayGoOn();
}

bool MayDo(ListRun &run, const QString &right)
{
    vk::Variant msgs;
    return run.proxy.CheckRight(VkUser, run.module, right, msgs);
}

void NoRight(ListRun &run, const QString &right)
{
    Refuse(run.list,
           QStringLiteral(u"你没有模块 ") + run.module + QStringLiteral(u" 的 ") + right + QStringLiteral(u"权限!"),
           vk::MsgIcon::Information);
}

// The end of a run that reached the server: the list read again (unless
// notices refresh it), the marks given back, the notice lines sent.
void Finish(ListRun &run, bool announce)
{
    if (!run.list.FAutoRefresh)
        run.list.RequeryList();
    if (!run.after.MayGoOn())
        return;
    EndRun(run.list);
    if (announce)
        SendModuleNotices(run.notices, ListNoticeTcp(run.list));
}

QString DefinitionText(const TFChild &list, const char *column)
{
    const vk::Field *field = list.CDS.active() ? list.CDS.findField(QString::fromLatin1(column)) : nullptr;
    return field && !list.CDS.isEmpty() ? list.CDS.valueAt(list.CDS.rowAt(0), field->index()).toString().trimmed()
                                        : QString();
}

bool HasVki(const TFChild &list)
{
    return list.Cds1.findField(QStringLiteral("VKI")) != nullptr;
}

// The approval state of the current bill: 0 no approval needed, 1 all passed,
// 2 none passed, 3 cancelled or not the user's turn, 5 partly passed.
int ReviewState(ListRun &run, bool showOnly)
{
    return BuildReviewEntries(run.proxy, run.module, run.key, &run.list.Cds1, showOnly, &run.list);
}

bool Send(ListRun &run, const StatusBatch &batch, QString &error)
{
    return batch.isEmpty() || batch.send(run.proxy, error);
}

// The AfterSave check and statements join the batch; false when the run stops here.
bool AddAfterRules(ListRun &run, const QString &word, ListRuleHost &host, StatusBatch &batch)
{
    QString check, after;
    const bool may = RunAfterSaveRules(run.module, word, run.key, check, after, run.notices, host);
    if (!run.after.MayGoOn())
        return false;
    if (!may) {
        Finish(run, false);
        return false;
    }
    batch.add("UpdateCheck", check);
    batch.add("ExecSQL", after);
    return true;
}

// Sends an audit's or unaudit's batch; on success notes the change (when it made one) and logs it.
void SendStatusBatch(ListRun &run, const StatusBatch &batch, const QString &word, bool changed, const QString &failure)
{
    QString error;
    const bool sent = Send(run, batch, error);
    if (!run.after.MayGoOn())
        return;
    if (!sent) {
        Finish(run, false);
        if (run.after.MayGoOn())
            ListBox(run.list,
                    ChangedMeanwhile(error) ? BillChangedMeanwhile
                    : OutcomeUnknown(error) ? error
                                            : failure,
                    vk::MsgIcon::Warning);
        return;
    }
    if (changed)
        run.notices += QStringLiteral("MESSAGE:") + word + QStringLiteral(";Moduleid:") + run.module +
                       QStringLiteral(";VKI:") + run.key + QStringLiteral(";\r");
    WriteSysLog(run.proxy, run.module, word, 0, run.condition);
    if (run.after.MayGoOn())
        Finish(run, true);
}

void AuditBill(ListRun &run)
{
    const QString word = QStringLiteral(u"审核");
    ListRuleHost host(run.list, run.proxy);
    QString before;
    if (!RunBeforeSaveRules(run.module, word, run.key, before, run.notices, host)) {
        if (run.after.MayGoOn())
            Finish(run, false);
        return;
    }
    if (!run.after.MayGoOn())
        return;
    int state = ReviewState(run, false);
    if (!run.after.MayGoOn())
        return;
    if (state == 3) {
        Finish(run, false);
        return;
    }
    const bool decided = state != 0;
    if (decided) {
        // Another approver's decision may have moved the bill between not audited and under
        // approval while the dialog was open: the audit goes on from the status stored now.
        const int now = StoredBillStatus(run.proxy, run.module, run.condition);
        if (!run.after.MayGoOn())
            return;
        if (now == 0 || now == 5)
            run.status = now;
    }
    if (state == 0) {
        if (!Ask(run, QStringLiteral(u"是否审核?"))) {
            if (run.after.MayGoOn())
                Finish(run, false);
            return;
        }
        state = 1;
    }
    StatusBatch batch;
    // Everything holds only while nobody else changed the bill's status, nor its steps since
    // they were counted.
    batch.add("ExecSQL", BillStatusGuard(run.proxy, run.module, run.condition, run.status));
    if (decided)
        batch.add("ExecSQL", ReviewStateGuard(run.key, state));
    batch.add("ExecSQL", before);
    if (state == 2 || state == 5) {
        batch.add("ExecSQL", BillStatusUpdate(run.proxy, run.module, state == 2 ? 0 : 5, run.condition, run.status));
    } else if (state == 1) {
        batch.add("ExecSQL", BillStatusUpdate(run.proxy, run.module, 1, run.condition, run.status));
        if (!AddAfterRules(run, word, host, batch))
            return;
    }
    SendStatusBatch(run, batch, word, state == 1, QStringLiteral(u"提交审核不成功！"));
}

void UnauditBill(ListRun &run)
{
    const QString word = QStringLiteral(u"反审");
    if (!MayDo(run, word)) {
        if (!run.after.MayGoOn())
            return;
        EndRun(run.list);
        // A bill under approval shows its steps instead of the refusal.
        if (ReviewState(run, true) == 0 && run.after.MayGoOn())
            ListBox(run.list, QStringLiteral(u"你没有模块 ") + run.module + QStringLiteral(u" 的 反审权限!"),
                    vk::MsgIcon::Information);
        return;
    }
    ListRuleHost host(run.list, run.proxy);
    QString before;
    const bool may = RunBeforeSaveRules(run.module, word, run.key, before, run.notices, host);
    if (!run.after.MayGoOn())
        return;
    if (!may) {
        Finish(run, false);
        return;
    }
    int state = ReviewState(run, false);
    if (!run.after.MayGoOn())
        return;
    if (state == 3) {
        Finish(run, false);
        return;
    }
    StatusBatch batch;
    batch.add("ExecSQL", BillStatusGuard(run.proxy, run.module, run.condition, run.status));
    // The steps still give the state they were counted to.
    if (state != 0)
        batch.add("ExecSQL", ReviewStateGuard(run.key, state));
    batch.add("ExecSQL", before);
    if (state == 0) {
        if (!Ask(run, QStringLiteral(u"是否反审?"))) {
            if (run.after.MayGoOn())
                Finish(run, false);
            return;
        }
        state = 2;
    }
    const bool changes = state == 2 || state == 5;
    if (changes) {
        batch.add("ExecSQL", BillStatusUpdate(run.proxy, run.module, state == 2 ? 0 : 5, run.condition, run.status));
        if (!AddAfterRules(run, word, host, batch))
            return;
    }
    SendStatusBatch(run, batch, word, changes, QStringLiteral(u"提交反审不成功！"));
}

void AuditOrUnaudit(ListRun &run)
{
    if (!HasVki(run.list)) {
        EndRun(run.list);
        return;
    }
    const int status = StoredBillStatus(run.proxy, run.module, run.condition);
    if (!run.after.MayGoOn())
        return;
    run.status = status;
    if (status == 2 || status == 3) {
        Refuse(run.list,
               status == 2 ? QStringLiteral(u"本单已经完成,不能反审!") : QStringLiteral(u"本单已经关闭,不能反审!"));
        return;
    }
    if (status == 0 || status == 5)
        AuditBill(run);
    else if (status == 1)
        UnauditBill(run);
    else
        Finish(run, false);
}

// Close (status 1 to 3) or reopen (3 to 1): the rules and the status update in one batch.
void CloseOrReopen(ListRun &run)
{
    const int status = StoredBillStatus(run.proxy, run.module, run.condition);
    if (!run.after.MayGoOn())
        return;
    run.status = status;
    if (status == 0 || status == 2) {
        Refuse(run.list, status == 2 ? QStringLiteral(u"本单已完成!") : QStringLiteral(u"本单未审核,不能关闭!"));
        return;
    }
    if (status != 1 && status != 3) {
        Finish(run, false);
        return;
    }
    const bool closing = status == 1;
    const QString word = closing ? QStringLiteral(u"关闭") : QStringLiteral(u"反关");
    if (!closing && !MayDo(run, word)) {
        if (run.after.MayGoOn())
            NoRight(run, word);
        return;
    }
    if (!run.after.MayGoOn() || !Ask(run, closing ? QStringLiteral(u"是否关闭?") : QStringLiteral(u"是否反关?")))
        return;
    ListRuleHost host(run.list, run.proxy);
    StatusBatch batch;
    const TAfterWait &after = run.after;
    const bool built = AddStatusRules(
        run.module, word, run.key, BillStatusGuard(run.proxy, run.module, run.condition, status),
        BillStatusUpdate(run.proxy, run.module, closing ? 3 : 1, run.condition, status),
        !DefinitionText(run.list, "BeforeSave").isEmpty(), !DefinitionText(run.list, "AfterSave").isEmpty(), host,
        [&after] { return after.MayGoOn(); }, batch, run.notices);
    if (!run.after.MayGoOn())
        return;
    if (!built) {
        EndRun(run.list);
        return;
    }
    QString error;
    const bool sent = batch.send(run.proxy, error);
    if (!run.after.MayGoOn())
        return;
    if (!sent) {
        Finish(run, false);
        if (run.after.MayGoOn())
            ListBox(run.list, error, vk::MsgIcon::Warning);
        return;
    }
    WriteSysLog(run.proxy, run.module, word, 0, run.condition);
    if (run.after.MayGoOn())
        Finish(run, true);
}

// The grid rows the process step works on: the selected ones in the order
// they were selected, else the current one.
QList<int> StepRows(TFChild &list)
{
    QList<int> rows;
    if (QItemSelectionModel *s = list.DBGridEh1->selectionModel())
        for (const QModelIndex &i : s->selectedIndexes())
            if (!rows.contains(i.row()))
                rows << i.row();
    return rows;
}

// The step as the row shows it, as a condition; empty when the list shows no step.
QString ShownStep(const vk::DataSet &rows)
{
    const vk::Field *step = rows.findField(QStringLiteral("FProcess"));
    if (!step)
        return {};
    if (step->isNull())
        return QStringLiteral(" AND FProcess IS NULL");
    bool number = false;
    const qlonglong shown = step->asString().trimmed().toLongLong(&number);
    return number ? QStringLiteral(" AND FProcess=") + QString::number(shown) : QString();
}

void ProcessStep(ListRun &run, bool forward)
{
    TFChild &list = run.list;
    const QString master = GetModuleTableName(run.proxy, run.module, QStringLiteral("FTableName"));
    if (!run.after.MayGoOn())
        return;
    const QList<int> selected = StepRows(list);
    QList<int> rows = selected;
    if (rows.isEmpty())
        rows << list.Cds1.recNo() - 1;
    bool changed = false;
    QSet<qlonglong> moved; // a bill listed on several lines moves one step
    for (int row : rows) {
        if (row < 0 || row >= list.Cds1.recordCount())
            continue;
        list.Cds1.setRecNo(row + 1);
        const vk::Field *id = list.Cds1.findField(QStringLiteral("FInterID"));
        bool number = false;
        const qlonglong interId = id ? id->asString().trimmed().toLongLong(&number) : 0;
        if (number && moved.contains(interId))
            continue;
        const QString shownStep = ShownStep(list.Cds1);
        const vk::Variant status =
            number ? run.proxy.GetVarDB(UseCOMPANIES, QStringLiteral("Select FStatus from ") + master +
                                                          QStringLiteral(" where FInterID=") + QString::number(interId))
                   : vk::Variant();
        if (!run.after.MayGoOn())
            return;
        if (status.isNullOrUnassigned() || status.toString().trimmed().toInt() != 1) {
            ListBox(list, QStringLiteral(u"本单未审核,不能用此功能!"), vk::MsgIcon::None);
            if (!run.after.MayGoOn())
                return;
            continue;
        }
        moved.insert(interId);
        // The step moves only from where the user saw it, and only while the bill is still audited:
        // another desktop may have moved, unaudited or closed it since.
        StatusBatch batch;
        batch.add("ExecSQL", GuardedBillUpdate(run.proxy, run.module,
                                               forward ? QStringLiteral("FProcess=FProcess+1")
                                                       : QStringLiteral("FProcess=FProcess-1"),
                                               QStringLiteral("FInterID=") + QString::number(interId) + shownStep, 1));
        QString error;
        const bool done = batch.send(run.proxy, error);
        if (!run.after.MayGoOn())
            return;
        if (done) {
            changed = true;
            WriteSysLog(run.proxy, run.module, run.word, int(interId), QString());
        } else if (ChangedMeanwhile(error)) {
            changed = true; // the list shows the bill as it stands now
            ListBox(list, BillChangedMeanwhile, vk::MsgIcon::Warning);
        } else {
            ListBox(list, error, vk::MsgIcon::Warning);
        }
        if (!run.after.MayGoOn())
            return;
    }
    if (!selected.isEmpty() || changed)
        list.RequeryList();
    if (run.after.MayGoOn())
        EndRun(list);
}

// The record-lock test: false (with the message) when another user holds the bill or one of its lines.
bool NotLocked(ListRun &run)
{
    const QString holder = BillLockHolder(run.proxy, run.module, run.key);
    if (!run.after.MayGoOn())
        return false;
    if (holder.isEmpty() || holder == VkUser)
        return true;
    Refuse(run.list,
           QStringLiteral(u"本单据被 ") + holder + QStringLiteral(u" 锁定不能 ") + run.word + QStringLiteral(u"!"),
           vk::MsgIcon::Question);
    return false;
}

} // namespace

bool IsBillStatusAction(int code)
{
    using namespace ListAction;
    return code == Close || code == Delete || code == Audit || code == StepBack || code == StepOn;
}

void RunBillStatusAction(TFChild &list, IKQW &proxy, QAction *action)
{
    auto *server = dynamic_cast<TKQW *>(&proxy);
    if (!server || !list.Cds1.active() || list.Cds1.isEmpty()) {
        EndRun(list);
        return;
    }
    const int code = action->data().toInt();
    ListRun run{list, *server, action, TAfterWait(&list), list.FModuleID, action->toolTip(), {}, {}, {}};
    try {
        if (code == ListAction::StepBack || code == ListAction::StepOn) {
            ProcessStep(run, code == ListAction::StepOn);
            return;
        }
        const vk::Field *vki = list.Cds1.findField(QStringLiteral("VKI"));
        run.key = vki ? vki->asString() : ZeroGuid;
        if (vki && !NotLocked(run))
            return;
        run.condition = BillKeyCondition(proxy, run.module, list.Cds1, &list);
        if (!run.after.MayGoOn())
            return;
        if (run.condition.trimmed().isEmpty()) {
            EndRun(list);
            return;
        }
        if (code == ListAction::Delete)
            DeleteBill(run.list, *server, *action, run.key, run.condition);
        else if (code == ListAction::Audit)
            AuditOrUnaudit(run);
        else
            CloseOrReopen(run);
    } catch (const TWaitCancelled &) {
        if (run.after.MayGoOn())
            EndRun(list);
    } catch (const std::exception &e) {
        if (!run.after.MayGoOn())
            return;
        Refuse(list, QString::fromUtf8(e.what()), vk::MsgIcon::Warning);
    }
}
