// The message thread.
#include "shell/VKMessageThread.h"

#include "common/MessageNumbers.h"
#include "connection/StartupConfig.h"
#include "connection/UnitServer.h"
#include "connection/UnitTCPClient.h"
#include "dataset/Packet.h"
#include "forms/Messages.h"
#include "protocol/CallText.h"
#include "protocol/SqlQuote.h"
#include "shell/MainCommand.h"

VKMessageThread::VKMessageThread(Setup setup)
    : setup_(std::move(setup))
{}

VKMessageThread::~VKMessageThread()
{
    Stop(5000);
}

void VKMessageThread::SetMainWindow(QObject *window)
{
    std::lock_guard guard(windowLock_);
    mainWindow_ = window;
}

bool VKMessageThread::Stop(int ms)
{
    if (!isRunning())
        return true;
    requestInterruption();
    postMessage(vk::WM_DATACHANGED, vk::DataChangedWake, 0);
    return wait(QDeadlineTimer(ms));
}

void VKMessageThread::run()
{
    if (setup_.tcp) {
        // A data connection of its own, so it never waits behind the main thread.
        proxy_ = TKQWRef(new TKQW);
        proxy_->Address = setup_.address;
        proxy_->DatabaseName = setup_.companyDb;
        QString host;
        int port = 0;
        SplitHostPort(setup_.address, host, port);
        proxy_->DataContext = setup_.tcp->AddDataConnection(host, quint16(port));
        proxy_->ReplyTimeLimitMs = 30000;
    }
    exec();
    proxy_.reset();
}

void VKMessageThread::threadMessage(vk::Message &message)
{
    if (message.number() != vk::WM_DATACHANGED)
        return;
    if (isInterruptionRequested()) {
        quit();
        return;
    }
    const bool own = message.wParam() == vk::DataChangedOwnLine;
    if (message.wParam() != vk::DataChangedLine && !own)
        return;
    if (const QByteArray *raw = message.payloadAs<QByteArray>()) {
        try {
            if (own)
                handleOwnLine(*raw);
            else
                handleLine(*raw);
        } catch (...) {
            // One bad line never stops the thread.
        }
    }
    ++handled_;
}

void VKMessageThread::handleOwnLine(const QByteArray &plain)
{
    const QString line = OwnNoticeLine(plain);
    if (line.isEmpty() || !NoticeForAccount(line, setup_.account))
        return;
    // This desktop changed the module's data, whether it told the others by a
    // "BASIC:" or a "MESSAGE:" line: its own lists and lookups follow. The
    // message list takes only what other desktops send.
    if (const std::optional<Notice> notice = ParseNotice(line))
        VKMessageLond(*notice);
}

void VKMessageThread::handleLine(const QByteArray &raw)
{
    const QString line = DecodeNoticeLine(raw);
    if (line.isEmpty() || !NoticeForAccount(line, setup_.account))
        return;
    std::optional<Notice> notice = ParseNotice(line);
    if (!notice)
        return;
    // A stamp of another account: the relay would never send it here.
    if (!notice->senderAccount.isEmpty() && notice->senderAccount != setup_.account.toUpper())
        return;
    if (notice->message)
        ApplySender(*notice, [this](const QString &userId) { return userName(userId); });
    QString ids;
    if (notice->basic)
        ids = VKMessageLond(*notice);
    std::lock_guard guard(windowLock_);
    if (mainWindow_)
        vk::postMessage(mainWindow_, vk::WM_MAINCOMMAND, MainCommandNotice, 0, NoticePayload{ids, line, *notice});
}

QString VKMessageThread::userName(const QString &userId)
{
    const auto known = names_.constFind(userId);
    if (known != names_.constEnd())
        return *known;
    if (!proxy_)
        return {};
    QString name;
    try {
        const vk::Variant value = proxy_->GetVarDB(
            setup_.companyDb, QStringLiteral("select user_name_s from sysuser where user_id_s=") + QuotedSql(userId));
        QByteArray bytes = value.isNullOrUnassigned() ? QByteArray() : value.toString().toUtf8();
        for (char &c : bytes) // as the line itself was upper-cased
            if (c >= 'a' && c <= 'z')
                c = char(c - 'a' + 'A');
        name = QString::fromUtf8(bytes);
    } catch (const std::exception &) {
        return {}; // asked again with the next notice
    }
    names_.insert(userId, name);
    return name;
}

QString VKMessageThread::VKMessageLond(const Notice &notice)
{
    ShellCaches *caches = setup_.caches.get();
    if (!caches || !proxy_)
        return {};
    const std::vector<TOpenFormList::Entry> windows = caches->OpenFormList.Snapshot();
    const bool hasWindows = !windows.empty();
    if (!hasWindows && caches->FidCache.IsEmpty())
        return {};
    QString ids;
    try {
        ids = proxy_->GetVarDB(setup_.systemDb, SharedClassIdsSql(notice.moduleId)).toString();
    } catch (const std::exception &) {
        return {}; // no ids: nothing refreshed, the line still goes on
    }
    if (ids.isEmpty())
        return {};
    QSet<int> idSet;
    for (const QString &id : ids.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int fid = id.trimmed().toInt(&ok);
        if (!ok)
            continue;
        idSet.insert(fid);
        QString sql;
        vk::Variant data;
        caches->FidCache.GetFidData(fid, sql, data);
        if (sql.isEmpty())
            continue;
        vk::Variant fresh = vk::Variant::null();
        // A bounded re-read: a lookup that keeps failing is stored as Null, and
        // the next reader fetches it again.
        for (int attempt = 0; hasWindows && attempt < setup_.rereadLimit; ++attempt) {
            try {
                const vk::Variant got = proxy_->OpenDataDB(setup_.companyDb, sql);
                if (got.isBytes()) {
                    fresh = got;
                    break;
                }
            } catch (const std::exception &) {
            }
        }
        caches->FidCache.PutFidData(fid, fresh, sql);
    }
    for (const TOpenFormList::Entry &w : windows) {
        switch (w.kind) {
        case OpenFormKind::Bill:
        case OpenFormKind::Edit: caches->OpenFormList.PostIfOpen(w.form, vk::WM_DATACHANGED, 0, 0, ids); break;
        case OpenFormKind::List: {
            if (!w.list.autoRefresh || w.list.query.isEmpty() || !w.list.fids.intersects(idSet))
                break;
            // The window's own database, not the company database.
            const QString db = w.list.database.isEmpty() ? setup_.companyDb : w.list.database;
            try {
                const vk::Variant packet = proxy_->OpenDataDB(db, w.list.query);
                if (packet.isBytes())
                    caches->OpenFormList.PostIfOpen(w.form, vk::WM_DATACHANGED, 0, 0, packet);
            } catch (const std::exception &) {
            }
            break;
        }
        case OpenFormKind::Other: break;
        }
    }
    return ids;
}
