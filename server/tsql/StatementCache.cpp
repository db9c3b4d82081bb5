// The cache of prepared statements.
#include "tsql/StatementCache.h"

#include <sqlite3.h>

namespace appserver::tsql {

namespace {

constexpr int kMaxKept = 256;
constexpr qsizetype kMaxKeptText = 8192;

} // namespace

sqlite3_stmt *StatementCache::take(const QString &sql)
{
    auto hit = kept_.find(sql);
    if (hit == kept_.end())
        return nullptr;
    sqlite3_stmt *st = hit.value();
    kept_.erase(hit);
    return st;
}

void StatementCache::giveBack(const QString &sql, sqlite3_stmt *st)
{
    // SQLite prepares a kept statement again by itself when a schema changes (also on ATTACH
    // and DETACH), so a kept statement means what its text means now.
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    if (sql.size() > kMaxKeptText) {
        sqlite3_finalize(st);
        return;
    }
    if (kept_.size() >= kMaxKept && !kept_.contains(sql))
        clear();
    // One lookup: the slot is new (null) unless a statement of the same text is kept already.
    sqlite3_stmt *&slot = kept_[sql];
    if (slot) {
        sqlite3_finalize(st);
        return;
    }
    slot = st;
}

void StatementCache::clear()
{
    for (sqlite3_stmt *st : std::as_const(kept_))
        sqlite3_finalize(st);
    kept_.clear();
}

} // namespace appserver::tsql
