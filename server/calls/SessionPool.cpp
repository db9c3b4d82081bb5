// Sessions by connection number, with idle sessions closed on later acquires.
#include "calls/SessionPool.h"

namespace appserver {

namespace {
constexpr auto IdleLimit = std::chrono::minutes(10);
}

struct SessionPool::Entry {
    std::mutex lock;
    std::unique_ptr<tsql::Session> session;
    std::chrono::steady_clock::time_point lastUsed = std::chrono::steady_clock::now();
    QString pendingUse;
};

SessionPool::SessionPool(QString dataFolder)
    : folder_(std::move(dataFolder)), lastSweep_(std::chrono::steady_clock::now())
{
}

SessionPool::~SessionPool() = default;

SessionPool::Lease SessionPool::acquire(std::int64_t connection)
{
    std::shared_ptr<Entry> entry;
    {
        std::lock_guard guard(lock_);
        const auto now = std::chrono::steady_clock::now();
        if (now - lastSweep_ > std::chrono::minutes(1)) {
            lastSweep_ = now;
            for (auto it = entries_.begin(); it != entries_.end();) {
                // An entry in use is locked; only idle, unlocked ones go.
                std::unique_lock busy(it->second->lock, std::try_to_lock);
                if (busy.owns_lock() && now - it->second->lastUsed > IdleLimit) {
                    busy.unlock();
                    it = entries_.erase(it);
                } else {
                    ++it;
                }
            }
        }
        auto &slot = entries_[connection];
        if (!slot)
            slot = std::make_shared<Entry>();
        entry = slot;
    }
    return Lease(std::move(entry), folder_);
}

SessionPool::Lease::Lease(std::shared_ptr<Entry> entry, const QString &folder)
    : entry_(std::move(entry)), lock_(entry_->lock)
{
    if (!entry_->session)
        entry_->session = std::make_unique<tsql::Session>(folder);
}

SessionPool::Lease::Lease(Lease &&other) noexcept = default;

SessionPool::Lease::~Lease()
{
    if (!entry_ || !lock_.owns_lock())
        return;
    // A batch that opened a transaction and never closed it must not hold its
    // locks until the connection's next call.
    if (entry_->session && entry_->session->inTransaction())
        entry_->session->rollback();
    entry_->lastUsed = std::chrono::steady_clock::now();
}

tsql::Session &SessionPool::Lease::session()
{
    return *entry_->session;
}

void SessionPool::Lease::setPendingUse(const QString &database)
{
    entry_->pendingUse = database;
}

QString SessionPool::Lease::takePendingUse()
{
    return std::exchange(entry_->pendingUse, QString());
}

} // namespace appserver
