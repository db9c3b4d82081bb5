// The lock thread of one source pick: on a server connection of its own it
// writes the pick's record locks (rows of VKILock) in the order they were
// posted while the user goes on working, and ends at "CLOSE". A lock that
// another pick took first (the locked row is a unique key) is reported back
// by the row key the insert carried.
#pragma once

#include "forms/MessageThread.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

class IKQW;

// How long a bill that frees its locks waits for its picks' locks to be written: a dead
// connection gives up on each insert after its own limit, and the bill goes on after this.
inline constexpr int LockWriteWaitMs = 10000;

// WM_LOCKSQL's payload: a statement, or "CLOSE"; key names the locked row (for the report).
struct LockSql {
    QString text;
    QString key;
};

// The locks of one bill, user and source kind for many rows, written one insert per row on the
// thread (a refused insert names its row alone).
struct LockRows {
    QString billKey, user, sourceKind;
    struct Row {
        QString rowKey; // the locked row
        QString key;    // names it in the report
    };
    QList<Row> rows;
};

class VKLockThread : public vk::MessageThread {
    Q_OBJECT
public:
    // The thread's server: made and connected on the thread, released when it ends. The
    // default is a proxy of its own on the global client, at the global proxy's address, in the
    // company database, all as they are when the thread is made.
    using ServerFactory = std::function<IKQW *()>;
    explicit VKLockThread(ServerFactory server = {});
    ~VKLockThread() override;

    // Queues a statement (key: the row it locks) or, with "CLOSE", the end.
    void PostSql(const QString &text, const QString &key = QString());
    void PostClose();
    // Queues the inserts of many rows as one message; the statements are built on the thread.
    void PostLocks(LockRows locks);

    // A thread started with this frees itself once it has ended.
    void StartSelfFreeing();

    // Waits up to ms until no lock thread is left at work; true when none is. The transport
    // and the global proxy must outlive them: call before the session ends.
    static bool WaitAllEnded(int ms);
    // Waits up to ms until every lock posted for the bill is written (or its thread has ended);
    // true when none is left. A bill that frees its locks calls this first: a lock written after
    // the free would hold its row for no bill.
    static bool WaitLocksWritten(const QString &billKey, int ms);

signals:
    // After "CLOSE": the row keys whose inserts the server refused.
    void Closed(const QStringList &refusedKeys);

protected:
    void run() override;
    void threadMessage(vk::Message &message) override;

private:
    void Insert(const QString &text, const QString &key);
    void Written(const QString &billKey);
    void Ended();

    ServerFactory factory_;
    QString database_;                // the company database when the pick began
    std::atomic<bool> counted_{true}; // still counted among the threads at work
    IKQW *server_ = nullptr;
    QStringList refused_;
    QHash<QString, int> unwritten_; // the bills' posted lock batches not written yet (under the at-work lock)
};

// The record lock of picked rows of one bill, user and source kind: bill key, row key, user and
// source kind, each quoted; the constant parts are quoted once.
class LockInsertText {
public:
    LockInsertText(const QString &billKey, const QString &user, const QString &sourceKind);
    QString operator()(const QString &rowKey) const;

private:
    QString head_, tail_;
};
