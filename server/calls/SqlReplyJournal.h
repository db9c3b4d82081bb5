// The reply journal kept as a database of the data folder ("AppServerJournal"),
// so that a bill batch can write its entry inside its own transaction: the
// batch and the record that it ran commit together or not at all.
#pragma once

#include "net/ReplyJournal.h"
#include "tsql/Session.h"

#include <QString>

#include <chrono>
#include <memory>
#include <mutex>

namespace appserver::calls {

class SqlReplyJournal : public ReplyJournal {
public:
    static inline const QString Database = QStringLiteral("AppServerJournal");

    // Creates the database and its table when missing; throws
    // std::runtime_error when it cannot.
    explicit SqlReplyJournal(const QString &dataFolder);
    ~SqlReplyJournal() override;

    std::optional<JournalEntry> Find(std::int64_t dna) override;
    bool Record(std::int64_t dna, const QByteArray &digest, const QByteArray &reply) override;
    void MarkDelivered(std::int64_t dna) override;
    void Forget(std::int64_t dna) override;
    // Drops the entries older than the age.
    void Prune(std::chrono::seconds age);

    // Makes the journal reachable from the session's next transaction (call
    // before it begins).
    static bool Prepare(tsql::Session &session, tsql::SqlError *error);
    // Whether the journal's table is there (call inside the transaction: its
    // catalogue read then takes no read of its own).
    static bool Ready(tsql::Session &session);
    // Writes the entry through the caller's session, inside its transaction.
    static bool RecordIn(tsql::Session &session, std::int64_t dna, const QByteArray &digest, const QByteArray &reply,
                         tsql::SqlError *error);

private:
    std::mutex lock_;
    std::unique_ptr<tsql::Session> session_;
};

} // namespace appserver::calls
