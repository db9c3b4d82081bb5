// The main window's first showing: self-update, the approval flag, the message
// connection and the worker threads, then the message window.
#include "shell/UMain.h"

#include "common/MessageNumbers.h"
#include "protocol/CallText.h"
#include "connection/Delay.h"
#include "dataset/Packet.h"
#include "shell/Favourites.h"
#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "connection/UnitTCPClient.h"
#include "connection/StartupConfig.h"
#include "common/Captions.h"
#include "forms/MessageBox.h"
#include "shell/ModuleBar.h"
#include "shell/ModuleOpener.h"
#include "shell/ProxyWait.h"
#include "runtime/ShellCaches.h"
#include "shell/SelfUpdate.h"
#include "shell/UMessage.h"
#include "shell/VKMessageThread.h"
#include "shell/WaitGuard.h"
#include "shell/WorkerThreads.h"
#include "runtime/CdssKeyThread.h"
#include "protocol/SqlQuote.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QShowEvent>
#include <QTimer>

void TFMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (shown_)
        return;
    shown_ = true;
    // After the window is on screen, as the first showing does.
    QTimer::singleShot(0, this, &TFMain::FormShow);
}

void TFMain::FormShow()
{
    // Every wait here may run the shut-down (the user's Esc): checked after each.
    const TAfterWait after(this);
    // The module rows could not be read: said once; the "系统" menu still works.
    if (!created_)
        vk::messageBox(QStringLiteral(u"读取系统模块失败，请与系统管理员联系！"), vk::CaptionError, vk::MsgButtons::Ok,
                       vk::MsgIcon::Error, vk::ModalResult::None, true, this);
    if (!after.MayGoOn())
        return;
    if (Shell().selfUpdate && UpdateSystemFiles(*link_.proxy)) {
        if (!after.MayGoOn())
            return;
        skipExitQuestion_ = true;
        close();
        return;
    }
    if (!after.MayGoOn())
        return;
    // Whatever fails here, the threads and the message window still start.
    try {
        const vk::Variant reviewed = link_.proxy->GetVarDB(
            DBNAME,
            QStringLiteral("if EXISTS(select FID from TClassBill where FTableName='Reviewed') select 1 else select 0"));
        // A failed read keeps approvals on: a bill that needs them is never audited without them.
        ReviewedEnabled = reviewed.isNullOrUnassigned() || reviewed.toString() != QLatin1String("0");
    } catch (const std::exception &) {
        ReviewedEnabled = true;
    }
    if (!after.MayGoOn())
        return;
    startThreads();
    ActMessage->trigger();
    vk::postMessage(this, vk::WM_MAINCOMMAND, MainCommandFill, 0);
    if (Shell().startDelayMs > 0)
        Delay(Shell().startDelayMs);
}

void TFMain::startThreads()
{
    // No processor affinity: the scheduler places the threads.
    if (link_.tcp) {
        VKMessageThread::Setup setup;
        setup.address = link_.proxy->Address;
        setup.systemDb = DBNAME;
        setup.companyDb = COMPANIES;
        setup.account = SDBNAME;
        setup.tcp = link_.tcp;
        setup.caches = caches_;
        messageThread_ = std::make_unique<VKMessageThread>(setup);
        messageThread_->SetMainWindow(this);
        link_.tcp->SetMainWindow(this);
        link_.tcp->SetMessageThread(messageThread_->receiver());
        messageThread_->start();
        QString host;
        int port = 0;
        SplitHostPort(link_.proxy->Address, host, port);
        link_.tcp->OpenMessageConnection(host, quint16(port));
    }
    cdssKeyThread_ = std::make_unique<VKCdssKey>();
    cdssKeyThread_->start();
    SetCdssKeyThread(cdssKeyThread_.get());
    filterThread_ = std::make_unique<IdleWaiterThread>(vk::WM_LISTFILTER);
    filterThread_->start();
}

bool TFMain::event(QEvent *e)
{
    if (auto *m = vk::asMessage(e, vk::WM_MAINCOMMAND)) {
        switch (m->wParam()) {
        case MainCommandFill: InitMainForm(); break;
        case MainCommandUpdate:
            FExitBox.clear();
            FExitTicks = 0;
            Timer1->start();
            close();
            break;
        default:
            if (const NoticePayload *p = m->payloadAs<NoticePayload>())
                VKMessageWork(*p);
            break;
        }
        return true;
    }
    return QMainWindow::event(e);
}

void TFMain::VKMessageWork(const NoticePayload &payload)
{
    if (!payload.notice.message || !FMessage)
        return;
    FMessage->Messages()->Store(payload.notice, VkUser);
}

qint64 (*TFMain::BusyClock)() = [] { return qint64(TVKTCPClient::TickCount()); };

bool TFMain::BeginBusy()
{
    const qint64 now = BusyClock();
    // A mark older than 20 s is stale (a window that never ended it).
    if (busy_ && quint32(now - busyTick_) < 20001)
        return false;
    busy_ = true;
    busyTick_ = now;
    return true;
}

void TFMain::EndBusy()
{
    busy_ = false;
}

void TFMain::ChildExecute(const QString &moduleText)
{
    if (!BeginBusy())
        return;
    const TAfterWait after(this);
    struct EndOnExit {
        const TAfterWait &after;
        TFMain *main;
        ~EndOnExit()
        {
            if (after.MayGoOn())
                main->EndBusy();
        }
    } endOnExit{after, this};
    const ModuleTextParts parts = SplitModuleText(moduleText);
    const QString caption = (parts.number + QLatin1Char(' ') + parts.name).trimmed();
    ProxyWait wait;
    vk::Variant msgs;
    const bool may = link_.proxy->CheckRight(VkUser, parts.number, QStringLiteral(u"浏览"), msgs);
    if (!after.MayGoOn())
        return;
    if (!may) {
        ProxyWait::Hide();
        EndBusy();
        vk::messageBox(QStringLiteral(u"你没有权限进入 ") + caption, vk::CaptionHint, vk::MsgButtons::Ok,
                       vk::MsgIcon::Information, vk::ModalResult::None, true, this);
        return;
    }
    if (BringModuleToFront(caption))
        return;
    try {
        OpenModule(ModuleOpenRequest{parts.number, parts.name, parts.cls, {}, {}}, this);
    } catch (const std::exception &) {
        if (!after.MayGoOn())
            return;
        ProxyWait::Hide();
        EndBusy();
        vk::messageBox(QStringLiteral(u"系统模块") + caption + QStringLiteral(u"配置错误请与系统管理员联系！"),
                       vk::CaptionHint, vk::MsgButtons::Ok, vk::MsgIcon::Information, vk::ModalResult::None, true,
                       this);
    }
}

bool TFMain::BringModuleToFront(const QString &caption)
{
    const auto windows = MdiArea->subWindowList();
    bool found = false;
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        QMdiSubWindow *sub = *it;
        if (sub == messageSub_ || !sub->widget() || sub->widget()->windowTitle() != caption)
            continue;
        sub->show();
        MdiArea->setActiveSubWindow(sub);
        found = true;
    }
    if (found && messageSub_)
        messageSub_->hide();
    QMdiSubWindow *active = MdiArea->activeSubWindow();
    const QString activeCaption = active && active->widget() ? active->widget()->windowTitle() : QString();
    return found && activeCaption == caption;
}

bool TFMain::OpenMessageBill(const MessageRow &row)
{
    if (!BeginBusy())
        return false;
    // Taken: the message counts as read, whatever becomes of its bill.
    if (FMessage)
        FMessage->MarkRead(row.vki);
    const TAfterWait after(this);
    OpenBillOfMessage(*link_.proxy, VkUser, row.moduleId, row.moduleName, row.vki, this);
    if (after.MayGoOn())
        EndBusy();
    return true;
}

void TFMain::InitMainForm()
{
    if (!BeginBusy())
        return;
    EndBusy();
    if (!FMessage || !FMessage->isVisible())
        return;
    // Each read waits for the server, and the wait may close this window (a
    // "SYSUPDATE" among the messages it runs): nothing is touched after that.
    const TAfterWait after(FMessage);
    // The to-do senders: the administrator and everyone sharing a group with the user.
    QSet<QString> senders{AdminUserId.toUpper()};
    std::vector<FavouriteModule> favourites;
    bool favouritesRead = false;
    try {
        const vk::Variant names = link_.proxy->OpenDataDB(
            COMPANIES,
            "SELECT UPPER(isnull(user_name_s,'00')) AS N FROM sysuser WHERE (user_id_s IN (SELECT S.user_id_s "
            "FROM(SELECT sysgroup_id_s FROM sysgu WHERE (user_id_s = " +
                QuotedSql(VkUser) + ")) AS T INNER JOIN sysgu AS S ON T.sysgroup_id_s = S.sysgroup_id_s))");
        if (names.isBytes())
            for (const vk::PacketRow &r : vk::readPacket(names.toBytes()).rows) {
                QByteArray n = r.values.value(0).toString().toUtf8();
                for (char &c : n)
                    if (c >= 'a' && c <= 'z')
                        c = char(c - 'a' + 'A');
                senders.insert(QString::fromUtf8(n));
            }
        if (!after.MayGoOn())
            return;
        favourites = ReadFavourites(*link_.proxy, COMPANIES, DBNAME, VkUser, AppName);
        favouritesRead = true;
    } catch (const std::exception &) {
        // What could be read is shown; "刷新" asks again.
    }
    if (!after.MayGoOn())
        return;
    if (favouritesRead) {
        // The favourites are laid out in the width the message window has beside the bar.
        FMessage->resize(width() - mxOutlookBarPro1->width() - 3, FMessage->height());
        FMessage->SetFavourites(favourites);
    }
    FMessage->Todo()->SetSenders(senders);
}
