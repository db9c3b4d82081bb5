// Reply journal rows: one per connection number, replaced by its next
// journalled reply. Digests and replies are stored as hex text.
#include "calls/SqlReplyJournal.h"

#include <QDateTime>

#include <stdexcept>

namespace appserver::calls {

namespace {
const QString Table = QLatin1Char('[') + SqlReplyJournal::Database + QStringLiteral("].dbo.Replies");

qint64 Now()
{
    return QDateTime::currentSecsSinceEpoch();
}

bool Write(tsql::Session &session, std::int64_t dna, const QByteArray &digest, const QByteArray &reply,
           tsql::SqlError *error)
{
    const tsql::ColumnValues values = {{QStringLiteral("Digest"), QString::fromLatin1(digest.toHex())},
                                       {QStringLiteral("Reply"), QString::fromLatin1(reply.toHex())},
                                       {QStringLiteral("Delivered"), 0},
                                       {QStringLiteral("Stamp"), Now()}};
    const qint64 updated = session.updateRows(Table, values, {{QStringLiteral("DNA"), qint64(dna)}}, error);
    if (updated != 0)
        return updated > 0;
    tsql::ColumnValues row = values;
    row.emplace_back(QStringLiteral("DNA"), qint64(dna));
    return session.insertRow(Table, row, error) == 1;
}
} // namespace

SqlReplyJournal::SqlReplyJournal(const QString &dataFolder)
{
    QString error;
    if (!tsql::Session::databaseExists(dataFolder, Database) &&
        !tsql::Session::createDatabase(dataFolder, Database, &error))
        throw std::runtime_error("cannot create the reply journal: " + error.toStdString());
    session_ = std::make_unique<tsql::Session>(dataFolder, Database);
    const tsql::BatchResult made = session_->execute(
        QStringLiteral("IF OBJECT_ID('Replies') IS NULL CREATE TABLE Replies (DNA bigint NOT NULL PRIMARY KEY, "
                       "Digest varchar(64) NOT NULL, Reply varchar(max) NOT NULL, Delivered int NOT NULL, "
                       "Stamp bigint NOT NULL)"));
    if (!made.ok)
        throw std::runtime_error("cannot create the reply journal: " + made.error.message.toStdString());
}

SqlReplyJournal::~SqlReplyJournal() = default;

std::optional<JournalEntry> SqlReplyJournal::Find(std::int64_t dna)
{
    std::lock_guard guard(lock_);
    const tsql::BatchResult found =
        session_->execute(QStringLiteral("SELECT Digest, Reply, Delivered FROM Replies WHERE DNA = %1").arg(dna));
    if (!found.ok || found.resultSets.empty() || found.resultSets.front().rows.empty())
        return std::nullopt;
    const auto &row = found.resultSets.front().rows.front();
    return JournalEntry{QByteArray::fromHex(row[0].toString().toLatin1()),
                        QByteArray::fromHex(row[1].toString().toLatin1()), row[2].toInt() != 0};
}

bool SqlReplyJournal::Record(std::int64_t dna, const QByteArray &digest, const QByteArray &reply)
{
    std::lock_guard guard(lock_);
    return Write(*session_, dna, digest, reply, nullptr);
}

void SqlReplyJournal::MarkDelivered(std::int64_t dna)
{
    std::lock_guard guard(lock_);
    // A row operation keeps its statement: the mark follows every journalled reply.
    session_->updateRows(Table, {{QStringLiteral("Delivered"), 1}}, {{QStringLiteral("DNA"), qint64(dna)}});
}

void SqlReplyJournal::Forget(std::int64_t dna)
{
    std::lock_guard guard(lock_);
    session_->deleteRows(Table, {{QStringLiteral("DNA"), qint64(dna)}});
}

void SqlReplyJournal::Prune(std::chrono::seconds age)
{
    std::lock_guard guard(lock_);
    session_->execute(QStringLiteral("DELETE FROM Replies WHERE Stamp < %1").arg(Now() - age.count()));
}

bool SqlReplyJournal::Prepare(tsql::Session &session, tsql::SqlError *error)
{
    return session.attach(Database, error);
}

bool SqlReplyJournal::Ready(tsql::Session &session)
{
    return session.tableInfo(Table).has_value();
}

bool SqlReplyJournal::RecordIn(tsql::Session &session, std::int64_t dna, const QByteArray &digest,
                               const QByteArray &reply, tsql::SqlError *error)
{
    return Write(session, dna, digest, reply, error);
}

} // namespace appserver::calls
