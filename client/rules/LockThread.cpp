// The record locks of a source pick, written on the lock thread's connection.
#include "rules/LockThread.h"

#include "common/MessageNumbers.h"
#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "connection/UnitTCPClient.h"
#include "protocol/SqlQuote.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

namespace {
const QString CloseText = QStringLiteral("CLOSE");

// Lock threads from their making until their run is over.
std::mutex atWorkLock;
std::condition_variable atWorkChanged;
int atWork = 0;
// Every thread's posted lock batches not written yet, by bill key.
QHash<QString, int> unwrittenBills;

void Unpost(QHash<QString, int> &counts, const QString &billKey, int n)
{
    auto i = counts.find(billKey);
    if (i == counts.end())
        return;
    if ((*i -= n) <= 0)
        counts.erase(i);
}

// A lock's insert is small: a connection that gives no reply in this time is dead, and must not
// hold up the program's end, which waits for the lock threads.
constexpr int LockReplyLimitMs = 5000;

// Address, database and client are read on the thread that makes the lock thread: the global
// proxy may be gone by the time the thread runs.
IKQW *OwnProxy(TVKTCPClient *client, const QString &address, const QString &database)
{
    if (!client)
        return nullptr;
    auto *proxy = new TKQW;
    proxy->AddRef();
    proxy->Address = address;
    proxy->DatabaseName = database;
    proxy->ReplyTimeLimitMs = LockReplyLimitMs;
    try {
        proxy->Connect(*client);
    } catch (const std::exception &) {
        // No connection: the locks are not written, as a failing insert is not reported.
        proxy->Release();
        return nullptr;
    }
    return proxy;
}
} // namespace

LockInsertText::LockInsertText(const QString &billKey, const QString &user, const QString &sourceKind)
    : head_(QStringLiteral("INSERT INTO VKILock(VKI, LockVKI, FUserID, FModuleID, LockTime)VALUES(") +
            QuotedSql(billKey) + QLatin1Char(','))
    , tail_(QLatin1Char(',') + QuotedSql(user) + QLatin1Char(',') + QuotedSql(sourceKind) +
            QStringLiteral(",getdate())"))
{}

QString LockInsertText::operator()(const QString &rowKey) const
{
    return head_ + QuotedSql(rowKey) + tail_;
}

VKLockThread::VKLockThread(ServerFactory server)
    : factory_(server ? std::move(server)
                      : ServerFactory([client = TcpClient, address = ServerProxy ? ServerProxy->Address : QString(),
                                       database = COMPANIES] { return OwnProxy(client, address, database); }))
    , database_(COMPANIES)
{
    std::lock_guard guard(atWorkLock);
    ++atWork;
}

VKLockThread::~VKLockThread()
{
    if (isRunning()) {
        PostClose();
        wait();
    }
    Ended(); // never started
}

void VKLockThread::Ended()
{
    if (!counted_.exchange(false))
        return;
    {
        std::lock_guard guard(atWorkLock);
        --atWork;
        // Batches the thread never wrote are not waited for.
        for (auto i = unwritten_.cbegin(); i != unwritten_.cend(); ++i)
            Unpost(unwrittenBills, i.key(), i.value());
        unwritten_.clear();
    }
    atWorkChanged.notify_all();
}

bool VKLockThread::WaitAllEnded(int ms)
{
    std::unique_lock guard(atWorkLock);
    return atWorkChanged.wait_for(guard, std::chrono::milliseconds(ms), [] { return atWork == 0; });
}

bool VKLockThread::WaitLocksWritten(const QString &billKey, int ms)
{
    std::unique_lock guard(atWorkLock);
    return atWorkChanged.wait_for(guard, std::chrono::milliseconds(ms),
                                  [&] { return !unwrittenBills.contains(billKey); });
}

void VKLockThread::Written(const QString &billKey)
{
    {
        std::lock_guard guard(atWorkLock);
        if (!unwritten_.contains(billKey))
            return;
        Unpost(unwritten_, billKey, 1);
        Unpost(unwrittenBills, billKey, 1);
    }
    atWorkChanged.notify_all();
}

void VKLockThread::PostSql(const QString &text, const QString &key)
{
    postMessage(vk::WM_LOCKSQL, 0, 0, LockSql{text, key});
}

void VKLockThread::PostLocks(LockRows locks)
{
    if (locks.rows.isEmpty())
        return;
    {
        std::lock_guard guard(atWorkLock);
        if (!counted_)
            return; // ended: nothing would write them
        ++unwritten_[locks.billKey];
        ++unwrittenBills[locks.billKey];
    }
    postMessage(vk::WM_LOCKSQL, 0, 0, std::move(locks));
}

void VKLockThread::PostClose()
{
    PostSql(CloseText);
}

void VKLockThread::StartSelfFreeing()
{
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    start();
}

void VKLockThread::run()
{
    server_ = factory_();
    vk::MessageThread::run();
    if (server_)
        server_->Release(); // a proxy of its own closes its connection as it goes
    server_ = nullptr;
    Ended();
}

void VKLockThread::threadMessage(vk::Message &message)
{
    if (message.number() != vk::WM_LOCKSQL)
        return;
    if (const LockRows *locks = message.payloadAs<LockRows>()) {
        const LockInsertText insert(locks->billKey, locks->user, locks->sourceKind);
        for (const LockRows::Row &row : locks->rows)
            Insert(insert(row.rowKey), row.key);
        Written(locks->billKey);
        return;
    }
    const LockSql *sql = message.payloadAs<LockSql>();
    if (!sql || sql->text.isEmpty())
        return;
    if (sql->text == CloseText) {
        emit Closed(refused_);
        quit();
        return;
    }
    Insert(sql->text, sql->key);
}

void VKLockThread::Insert(const QString &text, const QString &key)
{
    // A refused insert is no error of the pick: the row is another's.
    if (server_ && !server_->ExecSQLDB(database_, text) && !key.isEmpty())
        refused_ << key;
}
