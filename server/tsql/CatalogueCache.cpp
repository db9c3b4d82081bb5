// The catalogue's cache of table shapes and routines.
#include "tsql/CatalogueCache.h"

#include <sqlite3.h>

namespace appserver::tsql {

namespace {

QString quoted(const QString &name)
{
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

} // namespace

int CatalogueCache::readVersion(sqlite3_stmt *st)
{
    // -2 means no version was read, either because there is no statement or because the step gave
    // no row. entry() treats -2 as a change every time, so the schema's answers are dropped.
    if (!st)
        return -2;
    // If the statement is still held from an earlier read, it is reset first, so this step starts
    // a fresh read instead of running on past the row it already gave.
    release(st); // a held statement is past its row: read afresh
    int v = -2;
    if (sqlite3_step(st) == SQLITE_ROW) {
        v = sqlite3_column_int(st, 0);
        // The statement is left open only while reads are held and no transaction is open; its
        // open read keeps the snapshot for the query run next. Each statement is in held_ at most
        // once, because the release above comes first.
        if (holding_ && sqlite3_get_autocommit(db_)) {
            held_.push_back(st);
            return v;
        }
    }
    // The reset ends the statement, so no read is left open once its row has been read.
    sqlite3_reset(st);
    return v;
}

void CatalogueCache::release(sqlite3_stmt *st)
{
    // A linear search is enough here: held_ holds at most the two version statements of each
    // schema.
    for (auto it = held_.begin(); it != held_.end(); ++it)
        if (*it == st) {
            sqlite3_reset(st);
            held_.erase(it);
            return;
        }
}

void CatalogueCache::holdReads(bool hold)
{
    holding_ = hold;
    // Turning the hold on keeps nothing yet. Turning it off resets every held statement, which
    // ends the reads they kept open.
    if (hold)
        return;
    for (sqlite3_stmt *st : held_)
        sqlite3_reset(st);
    held_.clear();
}

CatalogueCache::Entry &CatalogueCache::entry(const QString &schema, bool routines)
{
    // operator[] makes an empty Entry for a new schema. Its generation 0 marks it as new, so it
    // gets fresh generations from a counter that only grows.
    Entry &c = entries_[schema];
    if (!c.tablesGeneration) {
        c.tablesGeneration = ++lastGeneration_;
        c.routinesGeneration = ++lastGeneration_;
    }
    if (!c.version) {
        const QByteArray q = QStringLiteral("PRAGMA %1.schema_version").arg(quoted(schema)).toUtf8();
        // Each statement is prepared once per schema and finalized only by drop() or clear(). If
        // preparing fails, the pointer stays null and readVersion gives -2.
        sqlite3_prepare_v3(db_, q.constData(), int(q.size()), SQLITE_PREPARE_PERSISTENT, &c.version, nullptr);
        const QByteArray d = QStringLiteral("PRAGMA %1.data_version").arg(quoted(schema)).toUtf8();
        sqlite3_prepare_v3(db_, d.constData(), int(d.size()), SQLITE_PREPARE_PERSISTENT, &c.dataVersion, nullptr);
    }
    // Each version is read once a statement, and the data's only for routines: outside a
    // transaction every read is a read transaction of its own.
    const quint64 held = heldStamp();
    if (routines && c.checkedDataEpoch != epoch_) {
        c.checkedDataEpoch = epoch_;
        // Inside a transaction, held is changes_. If nothing has changed since this entry's last
        // read, the read is skipped. Outside a transaction, held is 0, so the version is read
        // every time.
        if (!held || c.heldDataChanges != held) {
            const int dv = readVersion(c.dataVersion);
            if (dv != c.seenDataVersion || dv == -2) {
                // stored routines are rows: any commit of another session may have changed them
                c.routines.clear();
                c.routinesGeneration = ++lastGeneration_;
                c.seenDataVersion = dv;
                // Raising changes_ makes the held stamps of all other entries stale. The line
                // after then stamps this entry with the new value, so this entry alone is current.
                ++changes_;
            }
            c.heldDataChanges = held ? changes_ : 0;
        }
    }
    // The schema version is read at most once per statement (epoch_).
    if (c.checkedEpoch == epoch_)
        return c;
    c.checkedEpoch = epoch_;
    if (held && c.heldChanges == held)
        return c;
    const int v = readVersion(c.version);
    // A schema change drops the tables and routines both, and gives both new generations. Any
    // Reliance on either then stops holding.
    if (v != c.seenVersion || v == -2) {
        // another session (or this one) changed the schema: forget what was read
        c.tables.clear();
        c.routines.clear();
        c.tablesGeneration = ++lastGeneration_;
        c.routinesGeneration = ++lastGeneration_;
        c.seenVersion = v;
        ++changes_;
    }
    c.heldChanges = held ? changes_ : 0;
    return c;
}

bool CatalogueCache::inTransaction() const
{
    // A cache with no database counts as outside a transaction.
    return db_ && !sqlite3_get_autocommit(db_);
}

quint64 CatalogueCache::heldStamp() const
{
    // Returns zero when keepReadsInTransaction is off, which turns off both skips in entry().
    return keepReadsInTransaction && inTransaction() ? changes_ : 0;
}

const std::optional<TableSchema> *CatalogueCache::table(const QString &schema, const QString &key)
{
    Entry &c = entry(schema);
    // The reliance is noted even when the lookup misses. A caller that goes on to read the
    // catalogue relies on this generation.
    note(schema, false, c.tablesGeneration);
    auto hit = c.tables.constFind(key);
    return hit == c.tables.constEnd() ? nullptr : &hit.value();
}

void CatalogueCache::keepTable(const QString &schema, const QString &key, std::optional<TableSchema> t)
{
    entry(schema).tables.insert(key, std::move(t));
}

const std::optional<RoutineDef> *CatalogueCache::routine(const QString &schema, const QString &key)
{
    Entry &c = entry(schema, true);
    note(schema, true, c.routinesGeneration);
    auto hit = c.routines.constFind(key);
    return hit == c.routines.constEnd() ? nullptr : &hit.value();
}

void CatalogueCache::keepRoutine(const QString &schema, const QString &key, std::optional<RoutineDef> r)
{
    entry(schema, true).routines.insert(key, std::move(r));
}

void CatalogueCache::forgetRoutines(const QString &schema)
{
    Entry &c = entry(schema, true);
    c.routines.clear();
    c.routinesGeneration = ++lastGeneration_;
    // The new generation makes earlier reliances fail, and raising changes_ makes the next
    // statement in a transaction read the versions again.
    ++changes_;
}

void CatalogueCache::note(const QString &schema, bool routines, quint64 generation)
{
    if (!noting_)
        return;
    const Reliance r{schema, routines, generation};
    // Duplicates are left out by a linear scan over the list noted so far.
    for (const Reliance &known : *noting_)
        if (known == r)
            return;
    noting_->push_back(r);
}

bool CatalogueCache::stillHolds(const Reliance &r)
{
    // entry() would create an entry for an unknown schema, so a missing schema is checked first.
    if (!entries_.contains(r.schema))
        return false; // detached since
    const Entry &c = entry(r.schema, r.routines);
    // entry() reads the versions again when the epoch has moved. A change it finds gives a new
    // generation, and this comparison then fails.
    return (r.routines ? c.routinesGeneration : c.tablesGeneration) == r.generation;
}

void CatalogueCache::drop(const QString &schema)
{
    ++changes_;
    auto it = entries_.find(schema);
    if (it == entries_.end())
        return;
    // Each statement is released before it is finalized, so held_ keeps no pointer to a finalized
    // statement.
    release(it->version);
    release(it->dataVersion);
    sqlite3_finalize(it->version);
    sqlite3_finalize(it->dataVersion);
    entries_.erase(it);
}

void CatalogueCache::clear()
{
    // The held statements are reset and held_ is emptied before their statements are finalized
    // below.
    holdReads(false);
    ++changes_;
    for (Entry &c : entries_) {
        sqlite3_finalize(c.version);
        sqlite3_finalize(c.dataVersion);
    }
    entries_.clear();
}

} // namespace appserver::tsql
