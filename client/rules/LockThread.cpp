// The record locks of a source pick, written on the lock thread's connection.
#include "rules/LockThread.h"

#include "common/MessageNumbers.h"
#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "protocol/SqlQuote.h"

#include <stdexcept>

namespace {
const QString CloseText = QStringLiteral("CLOSE");

IKQW *OwnProxy()
{
    auto *proxy = new TKQW;
    proxy->AddRef();
    proxy->Address = ServerProxy ? ServerProxy->Address : QString();
    proxy->DatabaseName = COMPANIES;
    try {
        proxy->Connect();
    } catch (const std::exception &) {
        // No connection: the locks are not written, as a failing insert is not reported.
        proxy->Release();
        return nullptr;
    }
    return proxy;
}
} // namespace

QString LockInsertSql(const QString &billKey, const QString &rowKey, const QString &user, const QString &sourceKind)
{
    return QStringLiteral("INSERT INTO VKILock(VKI, LockVKI, FUserID, FModuleID, LockTime)VALUES(") +
           QuotedSql(billKey) + QLatin1Char(',') + QuotedSql(rowKey) + QLatin1Char(',') + QuotedSql(user) +
           QLatin1Char(',') + QuotedSql(sourceKind) + QStringLiteral(",getdate())");
}

VKLockThread::VKLockThread(ServerFactory server)
    : factory_(server ? std::move(server) : ServerFactory(OwnProxy))
{}

VKLockThread::~VKLockThread()
{
    if (isRunning()) {
        PostClose();
        wait();
    }
}

void VKLockThread::PostSql(const QString &text, const QString &key)
{
    postMessage(vk::WM_LOCKSQL, 0, 0, LockSql{text, key});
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
}

void VKLockThread::threadMessage(vk::Message &message)
{
    if (message.number() != vk::WM_LOCKSQL)
        return;
    const LockSql *sql = message.payloadAs<LockSql>();
    if (!sql || sql->text.isEmpty())
        return;
    if (sql->text == CloseText) {
        emit Closed(refused_);
        quit();
        return;
    }
    // A refused insert is no error of the pick: the row is another's.
    if (server_ && !server_->ExecSQLDB(COMPANIES, sql->text) && !sql->key.isEmpty())
        refused_ << sql->key;
}
