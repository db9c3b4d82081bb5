// One SQL session per client connection, so that what a connection leaves in
// its session (temporary tables, a "Use [db]" sent as a call of its own) stays
// with that connection. Sessions idle for long are closed.
#pragma once

#include "tsql/Session.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace appserver {

class SessionPool {
    struct Entry;

public:
    explicit SessionPool(QString dataFolder);
    ~SessionPool();

    // Exclusive use of a connection's session while the lease lives.
    class Lease {
    public:
        Lease(std::shared_ptr<Entry> entry, const QString &folder);
        Lease(Lease &&) noexcept;
        ~Lease();
        tsql::Session &session();
        // A database named by a call that held only "Use [db]": the next SQL
        // call of the connection runs there instead of the database it names.
        void setPendingUse(const QString &database);
        QString takePendingUse();

    private:
        std::shared_ptr<Entry> entry_;
        std::unique_lock<std::mutex> lock_;
    };

    Lease acquire(std::int64_t connection);

private:
    QString folder_;
    std::mutex lock_;
    std::map<std::int64_t, std::shared_ptr<Entry>> entries_;
    std::chrono::steady_clock::time_point lastSweep_;
};

} // namespace appserver
