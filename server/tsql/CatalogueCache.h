// What the catalogue read of each attached database: table shapes and stored routines by name,
// kept while the database's schema (and, for routines, its data) stays as it was.
#pragma once

#include "tsql/ResultSet.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace appserver::tsql {

// A table (or temp table) as the translator sees it.
struct TableSchema {
    QString database; // display name of the database; "tempdb" for #tables
    QString schema;   // SQLite schema name
    QString name;     // the table's stored spelling
    std::vector<Column> columns;
    QStringList primaryKey;
    std::vector<bool> identity;
    std::vector<QString> defaults; // per column: the stored DEFAULT's SQL, empty when none
    int columnIndex(const QString &name) const;
    bool operator==(const TableSchema &) const = default;
};

// A stored view, procedure or function.
struct RoutineDef {
    QString database;
    QString name;
    QString kind; // "V", "P", "FN" (scalar), "IF" (inline table), "TF" (multi-statement table)
    QString definition;
};

class CatalogueCache {
public:
    CatalogueCache() = default;
    ~CatalogueCache() { clear(); }
    CatalogueCache(const CatalogueCache &) = delete;
    CatalogueCache &operator=(const CatalogueCache &) = delete;

    void setDatabase(sqlite3 *db) { db_ = db; }
    // Versions are read again once per statement: call before each.
    void newStatement() { ++epoch_; }
    // After anything of this session's own that may change a schema or start or end a
    // transaction (DDL, attachments, BEGIN, COMMIT, ROLLBACK, savepoints): versions are read
    // again, inside a transaction too.
    void mayHaveChanged()
    {
        ++epoch_;
        ++changes_;
    }
    // Inside a transaction a schema read in it changes only by this session's own statements,
    // each followed by mayHaveChanged(): until then its versions are not read again. Off: read at
    // every statement, as outside a transaction.
    bool keepReadsInTransaction = true;
    // Nonzero inside a transaction: while it stays the same, every schema whose versions were read
    // under it still has them (no version read would find a change).
    quint64 heldStamp() const;

    // A kept answer for `key` (the upper-case name) in `schema`: null when not asked yet; the
    // optional inside is empty when the object was looked for and not found.
    const std::optional<TableSchema> *table(const QString &schema, const QString &key);
    void keepTable(const QString &schema, const QString &key, std::optional<TableSchema> t);
    const std::optional<RoutineDef> *routine(const QString &schema, const QString &key);
    void keepRoutine(const QString &schema, const QString &key, std::optional<RoutineDef> r);
    void forgetRoutines(const QString &schema);
    // The schema was detached: its statements end, its answers go.
    void drop(const QString &schema);
    // Ends every kept statement (before the connection closes).
    void clear();

    // What a reader of the catalogue relied on: a schema's tables or routines as of a generation.
    // Generations never repeat, so a schema detached and attached again reads as changed.
    struct Reliance {
        QString schema;
        bool routines = false;
        quint64 generation = 0;
        bool operator==(const Reliance &) const = default;
    };
    // While set, every answer given is noted in `*into`; returns the list noted in before.
    std::vector<Reliance> *noteReliances(std::vector<Reliance> *into) { return std::exchange(noting_, into); }
    // Whether what `r` relied on still holds (versions read as for a new statement).
    bool stillHolds(const Reliance &r);

    // Outside a transaction each version read is a read transaction of its own. While reads are
    // held, a version statement stays open after its row, so that a query run next reads in the
    // same transaction (and the same snapshot) as the versions it was checked by. Only for reading
    // statements: a write cannot upgrade a held read. Ending the hold ends those reads.
    void holdReads(bool hold);

    class ReadHold {
    public:
        ReadHold(CatalogueCache &cache, bool hold)
            : cache_(hold ? &cache : nullptr)
        {
            if (cache_)
                cache_->holdReads(true);
        }
        ~ReadHold()
        {
            if (cache_)
                cache_->holdReads(false);
        }
        ReadHold(const ReadHold &) = delete;
        ReadHold &operator=(const ReadHold &) = delete;

    private:
        CatalogueCache *cache_;
    };

private:
    struct Entry {
        sqlite3_stmt *version = nullptr;
        sqlite3_stmt *dataVersion = nullptr; // changes when another connection commits
        int seenVersion = -1;
        int seenDataVersion = -1;
        quint64 checkedEpoch = 0;     // the statement the schema version was read for
        quint64 checkedDataEpoch = 0; // and the data version
        quint64 heldChanges = 0;      // changes_ when the schema version was read in a transaction
        quint64 heldDataChanges = 0;  // and the data version
        quint64 tablesGeneration = 0;
        quint64 routinesGeneration = 0;
        QHash<QString, std::optional<TableSchema>> tables;
        QHash<QString, std::optional<RoutineDef>> routines;
    };
    // The schema's answers as of this statement; `routines` when routines are read too.
    Entry &entry(const QString &schema, bool routines = false);
    void note(const QString &schema, bool routines, quint64 generation);
    int readVersion(sqlite3_stmt *st);
    bool inTransaction() const;
    void release(sqlite3_stmt *st); // ends a held read of the statement, if any

    sqlite3 *db_ = nullptr;
    QHash<QString, Entry> entries_;
    quint64 epoch_ = 1;
    quint64 changes_ = 1; // counts mayHaveChanged() and versions found changed
    quint64 lastGeneration_ = 0;
    std::vector<Reliance> *noting_ = nullptr;
    bool holding_ = false;
    std::vector<sqlite3_stmt *> held_;
};

} // namespace appserver::tsql
