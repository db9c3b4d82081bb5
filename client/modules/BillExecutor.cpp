// Opening bills from a standard-bill list: the frame (busy mark, right,
// record-lock test, the bill key condition) and the opener of the bill window.
#include "modules/BillExecutor.h"
#include "modules/ListActionCodes.h"
#include "modules/ListActionFrame.h"

#include "modules/BillCopy.h"
#include "modules/BillListActions.h"
#include "modules/BillListReads.h"
#include "modules/CachedDefinitions.h"
#include "modules/CustomActions.h"
#include "modules/ListStatusActions.h"
#include "modules/ListRunEnd.h"
#include "modules/UChild.h"

#include "bills/BillBuildError.h"
#include "bills/UBill.h"
#include "common/Captions.h"
#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "dataset/Field.h"
#include "engine/BillBuilders.h"
#include "engine/BillKeyCondition.h"
#include "engine/MetadataLookups.h"
#include "forms/MessageBox.h"
#include "protocol/CallText.h"
#include "protocol/SqlQuote.h"
#include "serverapi/IKQW.h"
#include "shell/ProxyWait.h"
#include "shell/WaitGuard.h"

#include <QAction>
#include <QDateTime>
#include <QStatusBar>
#include <QRegularExpression>
#include <QSet>

namespace {

const QString NoVkiKey = QStringLiteral("{00000000-0000-0000-0000-000000000000}");

QString ActionCaption(const QAction *action)
{
    const QString text = action->text();
    const qsizetype at = text.indexOf(QLatin1Char('('));
    return at < 0 ? text : text.left(at);
}

QStringList Lines(const QString &text)
{
    return text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")), Qt::SkipEmptyParts);
}

QString Holder(IKQW &proxy, const QString &sql)
{
    const vk::Variant v = proxy.GetVarDB(COMPANIES, sql);
    return v.isNullOrUnassigned() ? QString() : v.toString().trimmed();
}

// Who holds the bill or one of its detail rows; empty when nobody does. One
// question: a lock of the bill itself is named before one of its rows.
QString LockHolder(IKQW &proxy, const QString &module, const QString &key)
{
    const QStringList tables = Lines(CachedDefinitionList(
        proxy, QStringLiteral("SELECT AA FROM (SELECT DISTINCT CASE WHEN TClassBillEntry.FTableType = 'FCdss' THEN "
                              "TClassBill.FCdss WHEN (FCdss2Enabled=1 and TClassBillEntry.FTableType = 'FCdss2') THEN "
                              "TClassBill.FCdss2 WHEN (FCdss3Enabled=1 and TClassBillEntry.FTableType = 'FCdss3') THEN "
                              "TClassBill.FCdss3 WHEN (FCdss4Enabled=1 and TClassBillEntry.FTableType = 'FCdss4') THEN "
                              "TClassBill.FCdss4 WHEN (FCdss5Enabled=1 and TClassBillEntry.FTableType = 'FCdss5') THEN "
                              "TClassBill.FCdss5 WHEN (FCdss6Enabled=1 and TClassBillEntry.FTableType = 'FCdss6') THEN "
                              "TClassBill.FCdss6 END as AA , TClassBillEntry.FTableType FROM TClassBill INNER JOIN "
                              "TClassBillEntry ON TClassBill.FID = TClassBillEntry.FID where TClassBill.FNumber=") +
                   QuotedSql(module) + QStringLiteral(") as T where not AA is null")));
    const QString own = QStringLiteral("SELECT FUserID from VKILock WHERE LockVKI=") + QuotedSql(key) +
                        QStringLiteral(" or VKI=") + QuotedSql(key);
    // The locks are kept in the company; system management's bills live in the system database.
    const QString home = AppName == QLatin1String("RILO") ? BracketName(DBNAME) + QStringLiteral(".dbo.") : QString();
    QString rows;
    for (const QString &table : tables)
        rows += QStringLiteral(" OR LockVKI in (select VKI from ") + home + table.trimmed() +
                QStringLiteral(" where MASVKI=") + QuotedSql(key) + QLatin1Char(')');
    if (rows.isEmpty())
        return Holder(proxy, own);
    return Holder(proxy, QStringLiteral("SELECT FUserID FROM (SELECT FUserID, 0 AS FRowLock FROM (") + own +
                             QStringLiteral(") AS B UNION ALL SELECT FUserID, 1 FROM VKILock where") + rows.mid(3) +
                             QStringLiteral(") AS L ORDER BY FRowLock"));
}

// "本单据被 … 锁定不能 …!\r是否进入浏览模式？": true when the user goes on in browse mode.
bool AskBrowse(TFChild &list, const QString &holder, const QString &right)
{
    return vk::messageBox(QStringLiteral(u"本单据被 ") + holder + QStringLiteral(u" 锁定不能 ") + right +
                              QStringLiteral(u"!\r是否进入浏览模式？"),
                          vk::CaptionHint, vk::MsgButtons::YesNo, vk::MsgIcon::Question, vk::ModalResult::Yes, true,
                          &list) == vk::ModalResult::Yes;
}

// Takes the bill's record lock for modifying; false when the run ends.
bool TakeLock(TFChild &list, IKQW &proxy, const QString &key, const QString &right, bool &mayModify)
{
    const QString module = list.FModuleID;
    const TAfterWait after(&list);
    QString holder = LockHolder(proxy, module, key);
    if (!after.MayGoOn())
        return false;
    if (holder.isEmpty() || holder == VkUser) {
        const QString insert =
            QStringLiteral("INSERT INTO VKILock(VKI, LockVKI, FUserID, FModuleID, LockTime)VALUES(") + QuotedSql(key) +
            QLatin1Char(',') + QuotedSql(key) + QLatin1Char(',') + QuotedSql(VkUser) + QLatin1Char(',') +
            QuotedSql(module) + QStringLiteral(",getdate())");
        if (proxy.ExecSQLDB(COMPANIES, insert))
            return true;
        // Someone may have taken it between the test and the insert: read the holder again.
        holder = LockHolder(proxy, module, key);
        if (!after.MayGoOn())
            return false;
        if (holder.isEmpty() || holder == VkUser)
            return true;
    }
    const bool browse = AskBrowse(list, holder, right);
    if (!after.MayGoOn())
        return false;
    if (!browse) {
        EndRun(list);
        return false;
    }
    mayModify = false;
    return true;
}

void ShowBill(TFChild &list, TFBILL *bill)
{
    const TAfterWait after(&list);
    EndRun(list);
    const vk::ModalResult result = bill->showModal();
    const bool guard = after.MayGoOn();
    if (result == vk::ModalResult::No) {
        // Parked: the window, its data and its lock stay for the next opening.
        if (guard && !list.FParkedBill) {
            list.FParkedBill = bill;
            return;
        }
        bill->FormClose(vk::ModalResult::Ok);
    } else if (!bill->Closed()) {
        bill->FormClose(result);
    }
    if (guard && bill->FDataChanged && !list.FAutoRefresh) {
        list.RetakeBusy();
        if (after.MayGoOn()) {
            list.RequeryList();
            if (after.MayGoOn())
                list.EndBusy();
        }
    }
    delete bill;
}

// "本模块有寄存单据是否打开": the parked window to show again, or null (a declined one is closed).
// False when the run ends.
bool AskParked(TFChild &list, TFBILL *&reuse)
{
    reuse = nullptr;
    if (!list.FParkedBill)
        return true;
    ProxyWait::Hide();
    list.EndBusy();
    const TAfterWait after(&list);
    const bool open =
        vk::messageBox(QStringLiteral(u"本模块有寄存单据是否打开"), vk::CaptionHint, vk::MsgButtons::YesNo,
                       vk::MsgIcon::Question, vk::ModalResult::No, true, &list) == vk::ModalResult::Yes;
    if (!after.MayGoOn())
        return false;
    if (!open) {
        CloseParkedBill(list);
        return !list.BeginBusy();
    }
    if (list.BeginBusy())
        return false;
    reuse = list.FParkedBill;
    return true;
}

// The current row is the user's own bill when a header field that defaults to the user's name
// holds the user's name.
bool OwnBill(TFChild &list)
{
    const vk::DataSet &defs = list.CDS;
    const vk::Field *byDefault = defs.active() ? defs.findField(QStringLiteral("Fdefault")) : nullptr;
    const vk::Field *name = defs.active() ? defs.findField(QStringLiteral("FFiled")) : nullptr;
    if (!byDefault || !name)
        return false;
    for (const vk::Bookmark b : defs.allRows()) {
        if (defs.valueAt(b, byDefault->index()).toString() != QLatin1String("UserName()"))
            continue;
        const vk::Field *column = list.Cds1.findField(defs.valueAt(b, name->index()).toString());
        if (column && column->asString() == UserName)
            return true;
    }
    return false;
}

// Another user's bill needs "高级修改" where the module offers it; without it the bill is browsed.
// False when the run ends.
bool CheckOwner(TFChild &list, IKQW &proxy, bool &mayModify)
{
    if (!mayModify || !list.FHasAdvancedModify || OwnBill(list))
        return true;
    const TAfterWait after(&list);
    vk::Variant msgs;
    const bool advanced = proxy.CheckRight(VkUser, list.FModuleID, QStringLiteral(u"高级修改"), msgs);
    if (!after.MayGoOn())
        return false;
    if (advanced)
        return true;
    EndRun(list);
    ListBox(list,
            QStringLiteral(u"你没有模块 ") + list.FModuleID + QStringLiteral(u" 的高级修改权限!\r不能修改非本人单据！"),
            vk::MsgIcon::Information);
    if (!after.MayGoOn() || list.BeginBusy())
        return false;
    mayModify = false;
    return true;
}

// Seconds between two moments, as the diagnostic line shows them.
QString Seconds(const QDateTime &from, const QDateTime &to)
{
    return QString::number(from.msecsTo(to) / 1000.0, 'g', 15);
}

} // namespace

void ApplyBillOpenState(TFBILL &bill, bool browse)
{
    const vk::Field *status = bill.Cds1().findField(QStringLiteral("FStatus"));
    if (status && !bill.Cds1().isEmpty() && status->asInteger() > 0) {
        for (const char *name : {"ActSave", "ActInput", "ActSumtoBill"})
            bill.Action(QString::fromLatin1(name))->setEnabled(false);
        if (status->asInteger() != 5)
            bill.Panel3().show();
    }
    // Before the build as well, so that its lock rule leaves the header read-only.
    if (browse)
        ApplyBrowseState(bill);
}

void ApplyBrowseState(TFBILL &bill)
{
    for (const char *name : {"ActSave", "ActInput", "ActSumtoBill", "ActRowDel", "ActInsert", "ActInputEdit",
                             "ActPrior", "ActNext", "ActA"})
        bill.Action(QString::fromLatin1(name))->setEnabled(false);
}

bool IsBillOpening(int code)
{
    return code == ListAction::New || code == ListAction::Modify || code == ListAction::Copy;
}

void ExecuteBillS(TFChild &list, IKQW &proxy, QAction *action)
{
    const TAfterWait after(&list);
    const int code = action->data().toInt();
    const QString right = action->toolTip();
    if (!EnterListAction(list, after))
        return;
    const QDateTime started = QDateTime::currentDateTime();
    TFBILL *parked = nullptr;
    if (IsBillOpening(code) && (!AskParked(list, parked) || !after.MayGoOn()))
        return;
    const QString module = list.FModuleID;
    ProxyWait wait;
    const std::optional<bool> granted = AskActionRight(proxy, module, right, after);
    if (!granted)
        return;
    // Without the right to modify, the bill opens to be browsed.
    bool mayModify = *granted;
    if (!mayModify && code != ListAction::Modify) {
        RefuseListAction(list, module, right);
        return;
    }
    const QDateTime dispatched = QDateTime::currentDateTime();
    if (IsBillListRead(code)) {
        RunBillListRead(list, proxy, action,
                        list.Cds1.active() ? BillKeyCondition(proxy, module, list.Cds1, &list) : QString());
        return;
    }
    if (IsBillListAction(code)) {
        RunBillListAction(list, proxy, action);
        return;
    }
    if (IsBillStatusAction(code)) {
        RunBillStatusAction(list, proxy, action);
        return;
    }
    if (IsBillCustomAction(code)) {
        RunCustomAction(list, proxy, *action);
        return;
    }
    const bool emptyList = !list.Cds1.active() || list.Cds1.isEmpty();
    // Modify on an empty list ends before anything is shown; a parked bill stays parked.
    if (code == ListAction::Modify && emptyList) {
        EndRun(list);
        return;
    }
    if (parked) {
        // The parked window is shown as it was left, whatever asked for it; its
        // own lock still stands, so no other is taken.
        list.FParkedBill = nullptr;
        ShowBill(list, parked);
        return;
    }
    if (code == ListAction::Copy && emptyList) {
        EndRun(list);
        return;
    }
    auto *server = dynamic_cast<TKQW *>(&proxy);
    if (!server) {
        EndRun(list);
        return;
    }
    // The bill is the current row's as it is now: the key, the owner and the condition are read
    // together, since the list may be read again (its cursor on another bill) during the waits below.
    const QString condition = list.Cds1.active() ? BillKeyCondition(proxy, module, list.Cds1, &list) : QString();
    if (!after.MayGoOn())
        return;
    const vk::Field *vki = list.Cds1.active() ? list.Cds1.findField(QStringLiteral("VKI")) : nullptr;
    const bool keyed = vki != nullptr;
    const QString key = keyed ? vki->asString() : NoVkiKey;
    QString lockedKey;
    if (code == ListAction::Modify) {
        // Before the lock: a bill refused to the user is browsed, and browsing takes no lock.
        if (!CheckOwner(list, proxy, mayModify))
            return;
        if (keyed && mayModify && !TakeLock(list, proxy, key, right, mayModify))
            return;
        if (!after.MayGoOn())
            return;
        if (keyed && mayModify)
            lockedKey = key;
    }
    const QString master = GetModuleTableName(*server, module, QStringLiteral("FTableName"));
    if (!after.MayGoOn())
        return;
    const bool browse = code == ListAction::Modify && !mayModify;
    const QDateTime building = QDateTime::currentDateTime();
    auto *bill = new TFBILL;
    bill->ModuleIdText = module;
    bill->Proxy = server;
    bill->setWindowTitle(browse ? QStringLiteral(u"浏览") : ActionCaption(action));
    try {
        if (code == ListAction::New || code == ListAction::Copy) {
            bill->Cds1().setData(
                proxy.OpenData(QStringLiteral("select * from ") + master + QStringLiteral(" where 1=-1")).toBytes());
        } else {
            bill->Cds1().setData(
                proxy
                    .OpenDataDB(AppName == QLatin1String("RILO") ? DBNAME : COMPANIES,
                                QStringLiteral("select * from ") + master + QStringLiteral(" where ") + condition)
                    .toBytes());
            if (bill->Cds1().isEmpty()) {
                // Deleted since the list was read: an empty header would open as a new bill
                // under "修改", and the lock taken for the row would outlive the window.
                bill->FormClose(vk::ModalResult::Ok);
                delete bill;
                if (!lockedKey.isEmpty())
                    proxy.ExecSQLDB(COMPANIES, QStringLiteral("DELETE FROM VKILock WHERE VKI=") + QuotedSql(lockedKey) +
                                                   QStringLiteral(" AND FUserID=") + QuotedSql(VkUser));
                if (!after.MayGoOn())
                    return;
                EndRun(list);
                ListBox(list, QStringLiteral(u"单据已删除！"), vk::MsgIcon::Information);
                return;
            }
        }
        ApplyBillOpenState(*bill, browse);
        InitBillForm(*bill, module, *server);
        // The module's commands may have turned saving on again: browsing stays browsing.
        if (browse)
            ApplyBrowseState(*bill);
        if (!after.MayGoOn()) {
            delete bill;
            return;
        }
    } catch (const std::exception &e) {
        // Nothing half-built stays: the record lock taken for it is freed, the window goes, the marks end.
        bill->FormClose(vk::ModalResult::Ok);
        delete bill;
        if (!after.MayGoOn())
            return;
        EndRun(list);
        vk::messageBox(BillBuildErrorText(list.windowTitle(), e), vk::CaptionHint, vk::MsgButtons::Ok,
                       vk::MsgIcon::Warning, vk::ModalResult::None, true, &list);
        return;
    }
    if (code == ListAction::Modify && VkUser == DiagnosticUserId)
        list.StatusBar1->showMessage(Seconds(building, QDateTime::currentDateTime()) + QLatin1Char(' ') +
                                     Seconds(dispatched, building) + QLatin1Char(' ') + Seconds(started, dispatched));
    if (code == ListAction::Copy) {
        // The copy fills the built window; a fill that fails leaves nothing half-copied on screen.
        try {
            FillBillCopy(*bill, *server, module, condition);
        } catch (const std::exception &e) {
            delete bill;
            if (!after.MayGoOn())
                return;
            EndRun(list);
            vk::showException(e, &list);
            return;
        }
        if (!after.MayGoOn()) {
            delete bill;
            return;
        }
    }
    ShowBill(list, bill);
}

bool IsBillCustomAction(int code)
{
    // Close or reopen, search, add, modify, delete, audit, export, print, query analysis,
    // copy, design and the process steps are the list's own.
    using namespace ListAction;
    static const QSet<int> builtIn{Close, Run,   New,  Modify, Delete,   Audit, Export,
                                   Print, Query, Copy, Design, StepBack, StepOn};
    return !builtIn.contains(code);
}

void CloseParkedBill(TFChild &list)
{
    TFBILL *bill = list.FParkedBill;
    if (!bill)
        return;
    list.FParkedBill = nullptr;
    bill->FormClose(vk::ModalResult::Ok);
    delete bill;
}

QString BillLockHolder(IKQW &proxy, const QString &module, const QString &key)
{
    return LockHolder(proxy, module, key);
}
