// The dialect layer's entry point: one Session per server connection (or per call), over a data
// folder holding one SQLite file per database, "<folder>/<NAME>.db".
//
// A Session owns one sqlite3 connection. Every database of the folder is reachable from it by
// three-part names ("[db].dbo.t", "db..t"), attached on demand, so that one transaction can span
// them. Several Sessions may work on the same files at once (WAL journal, busy timeout).
//
// Typical use by the server:
//     Session s(folder, "VK");
//     BatchResult r = s.execute("select VKID from VKDATA where VKID='1'");
//     if (!r.ok) reply(r.error.text()); else packet(r.resultSets.front());
//
// A Session is not thread-safe: use it from one thread at a time.
//
// What the dialect gives SQL Server's meaning: text comparisons, ORDER BY, GROUP BY, DISTINCT,
// LIKE (with [...] classes) and IN ignore case and trailing blanks; GUIDs are stored as
// "{XXXXXXXX-…}" in upper case and compare regardless of braces and case; "+" concatenates or
// adds by the operands' types; values written to columns are converted to the declared type
// (a text too long for its column is an error, as on SQL Server); DATENAME speaks the simplified
// Chinese language setting (months "01"…"12"). Tables keep their declared SQL Server types.
// Views, procedures and functions are stored as written in a table "__tsql_objects" of their
// database and run by this layer. What it cannot run with SQL Server's meaning (CTEs, APPLY,
// window functions, cursors, MERGE, TOP … PERCENT, CHECK/FOREIGN KEY constraints, index options,
// orderings of collations other than *_CI_*, *_CS_* and *_BIN) is refused with an error that
// names the construct.
#pragma once

#include "tsql/ResultSet.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace appserver::tsql {

class Engine;
class RowsObserver;
class TableWriter;

// Column values by column name, for applying deltas. Names compare case-insensitively.
using ColumnValues = std::vector<std::pair<QString, Value>>;

class Session {
public:
    // `defaultDatabase` is the database unqualified names go to; it may be empty until the first
    // USE or execute(…, database). The folder must exist.
    explicit Session(const QString &dataFolder, const QString &defaultDatabase = QString());
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    QString dataFolder() const;
    QString defaultDatabase() const;
    // Like "USE [name]": fails with SQL Server's message 911 when the database does not exist.
    bool setDefaultDatabase(const QString &name, SqlError *error = nullptr);
    // Attaches the database, so that the next transaction spans it; 911 as above.
    bool attach(const QString &name, SqlError *error = nullptr);

    // Runs a Transact-SQL batch statement by statement. The first error stops the batch. Result
    // sets come in the order produced (the caller usually takes the first). "USE [db]" inside the
    // batch switches the default database for the rest of the batch and for later calls.
    BatchResult execute(const QString &batch);
    // Runs the batch with `database` as the default for this call. A USE inside the batch still
    // persists; otherwise the session's former default is restored after the call.
    BatchResult execute(const QString &batch, const QString &database);
    // The same, the rows of the result sets it gives in compact form (ResultSet::compact) for
    // writing a packet; the observer, if any, watches the first of them while it is stepped.
    BatchResult executeForPacket(const QString &batch, const QString &database, RowsObserver *observer = nullptr);

    // Explicit transaction around several execute() calls and row operations. Inside it, the
    // batches' own BEGIN/COMMIT TRANSACTION nest as SQL Server's do (only the outermost commits).
    bool begin(SqlError *error = nullptr);
    bool commit(SqlError *error = nullptr);
    bool rollback(SqlError *error = nullptr);
    bool inTransaction() const;
    // Write transactions committed so far: a call that leaves it as it was changed no data.
    std::uint64_t writesCommitted() const;

    // The shape of a table: `table` may be "T", "dbo.T", "[db].dbo.T" or "db..T".
    std::optional<TableInfo> tableInfo(const QString &table, SqlError *error = nullptr);
    // The table named by a query such as "select * from [db].dbo.T where 1=2" (the FROM's first
    // table), as a name tableInfo() accepts; empty when the query names no single table.
    QString tableOfQuery(const QString &selectText);

    // Row operations for applying deltas, with values bound as parameters and converted to the
    // column types the way INSERT/UPDATE convert them. `key` selects rows by equality (a null
    // Value matches NULL). They return the rows affected, or -1 with `error` set.
    qint64 insertRow(const QString &table, const ColumnValues &values, SqlError *error = nullptr);
    qint64 updateRows(const QString &table, const ColumnValues &set, const ColumnValues &key,
                      SqlError *error = nullptr);
    qint64 deleteRows(const QString &table, const ColumnValues &key, SqlError *error = nullptr);
    // The same row operations for many rows of one table, its shape and statements resolved once
    // and kept for the table's next delta; valid while this Session lives. Null with `error` set
    // when there is no such table.
    std::shared_ptr<TableWriter> tableWriter(const QString &table, SqlError *error = nullptr);

    // Database files of a folder.
    static bool databaseExists(const QString &dataFolder, const QString &name);
    static bool createDatabase(const QString &dataFolder, const QString &name, QString *error = nullptr);
    static std::vector<QString> databases(const QString &dataFolder);

private:
    BatchResult run(const QString &batch, const QString &database, bool compactRows, RowsObserver *observer = nullptr);

    std::unique_ptr<Engine> engine_;
};

} // namespace appserver::tsql
