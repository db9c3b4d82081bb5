// Translations of SELECT, UPDATE and DELETE statements, kept for the next run of the same parsed
// statement: the
// client sends the same texts again and again, and translating one costs about as much as running
// a small one. A kept translation is used only while everything it was made from still holds: the
// current database, the nesting depth, the catalogue answers it read (tables, temp tables, views,
// functions, in every database it named) and the declared types of the variables it names.
// Translations that bake in a per-call value (@@ROWCOUNT, SCOPE_IDENTITY(), table variables,
// multi-statement table functions, catalogue views) are never kept.
#pragma once

#include "tsql/Ast.h"
#include "tsql/CatalogueCache.h"
#include "tsql/SqlType.h"

#include <QHash>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

namespace appserver::tsql {

// What one translation relied on, noted while it is made.
struct TranslationRecord {
    bool reusable = true;
    QString database;
    int depth = 0;
    std::vector<CatalogueCache::Reliance> catalogue;
    std::vector<std::pair<QString, SqlType>> variables; // upper-case name, declared type
};

struct KeptTranslation {
    std::shared_ptr<const void> owner; // holds the tree, so its address names it while kept
    TranslationRecord record;
    QString sql;
    std::vector<Column> columns;
    std::vector<QString> params;
    quint64 heldStamp = 0; // the catalogue's held stamp when its answers were last found holding
};

class TranslationCache {
public:
    // The kept translation of the statement or query at `node`, or null.
    KeptTranslation *find(const void *node);
    void keep(KeptTranslation t);
    void forget(const void *node) { kept_.remove(node); }
    void clear() { kept_.clear(); }

private:
    QHash<const void *, KeptTranslation> kept_;
};

} // namespace appserver::tsql
