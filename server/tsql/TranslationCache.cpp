// The cache of translations, and the engine's run of SELECT, UPDATE, DELETE and IF/WHILE
// conditions through it.
#include "tsql/TranslationCache.h"

#include "tsql/Engine.h"
#include "tsql/Translator.h"

#include <sqlite3.h>

#include <utility>

namespace appserver::tsql {

namespace {

// Enough for the texts a client repeats; a full cache starts over rather than tracking use.
constexpr qsizetype kKeptTranslations = 256;

} // namespace

KeptTranslation *TranslationCache::find(const void *node)
{
    auto it = kept_.find(node);
    return it == kept_.end() ? nullptr : &it.value();
}

void TranslationCache::keep(KeptTranslation t)
{
    if (kept_.size() >= kKeptTranslations)
        kept_.clear();
    const void *key = t.owner.get();
    kept_.insert(key, std::move(t));
}

bool Engine::translationHolds(const TranslationRecord &r, quint64 *heldStamp)
{
    if (r.depth != depth || r.database != currentDb)
        return false;
    for (const auto &[name, type] : r.variables) {
        const Variable *v = findVar(name);
        if (!v || !v->tableName.isEmpty() || !(v->type == type))
            return false;
    }
    // Found holding under the same held stamp: every version it relied on is as it was then.
    const quint64 held = catalogueCache.heldStamp();
    if (held && *heldStamp == held)
        return true;
    for (const CatalogueCache::Reliance &c : r.catalogue)
        if (!catalogueCache.stillHolds(c))
            return false;
    *heldStamp = catalogueCache.heldStamp();
    return true;
}

namespace {

// Runs `translate` with what it reads noted in `record`; a routine run meanwhile (a table
// function) makes translations of its own and notes into theirs.
template <class F>
void noting(Engine &e, TranslationRecord *record, F translate)
{
    struct Noting {
        Engine &e;
        TranslationRecord *outer;
        std::vector<CatalogueCache::Reliance> *outerCatalogue;
        ~Noting()
        {
            e.translating = outer;
            e.catalogueCache.noteReliances(outerCatalogue);
        }
    } guard{e, std::exchange(e.translating, record), e.catalogueCache.noteReliances(&record->catalogue)};
    ++e.translationsMade;
    translate();
}

} // namespace

const KeptTranslation *Engine::keptTranslation(const void *node)
{
    KeptTranslation *kept = translations.find(node);
    if (!kept)
        return nullptr;
    if (!translationHolds(kept->record, &kept->heldStamp)) {
        translations.forget(node);
        return nullptr;
    }
    for (const CatalogueCache::Reliance &c : kept->record.catalogue) {
        auto used = lastUse.find(c.schema);
        if (used != lastUse.end())
            *used = ++useCounter; // as the translation's own lookups would have
    }
    return kept;
}

void Engine::runSelectStatement(const SelectP &s, BatchResult *r, int line)
{
    bool plain = s->into.empty();
    for (const SelectItem &it : s->items)
        if (!it.assignVar.isEmpty())
            plain = false;
    if (!plain) {
        runSelect(*s, r, line);
        return;
    }
    {
        // A new translation may attach a database, which a held read would block.
        const CatalogueCache::ReadHold hold(catalogueCache, sqlite3_get_autocommit(db) != 0);
        if (const KeptTranslation *kept = keptTranslation(s.get())) {
            ResultSet rs;
            rs.columns = kept->columns;
            runQuery(kept->sql, kept->params, kept->columns, &rs, line, true, r == compactFor);
            r->resultSets.push_back(std::move(rs));
            return;
        }
    }
    KeptTranslation made;
    made.record.database = currentDb;
    made.record.depth = depth;
    Query q;
    std::vector<QString> params;
    noting(*this, &made.record, [&] {
        Translator tr(*this);
        q = tr.select(*s, nullptr);
        params = tr.params;
    });
    ResultSet rs;
    rs.columns = q.columns;
    if (made.record.reusable) {
        made.owner = s;
        made.sql = q.sql;
        made.columns = q.columns;
        made.params = params;
        translations.keep(std::move(made));
    }
    runQuery(q.sql, params, q.columns, &rs, line, true, r == compactFor);
    r->resultSets.push_back(std::move(rs));
}

bool Engine::truth(const ExprP &cond, int line)
{
    const std::vector<Column> columns{Column{QString(), SqlType::of(FieldKind::Integer), false}};
    ResultSet rs;
    if (const KeptTranslation *kept = keptTranslation(cond.get())) {
        runQuery(kept->sql, kept->params, columns, &rs, line);
        return !rs.rows.empty() && rs.rows[0][0].toInt() == 1;
    }
    KeptTranslation made;
    made.record.database = currentDb;
    made.record.depth = depth;
    noting(*this, &made.record, [&] {
        Translator tr(*this);
        made.sql =
            QStringLiteral("SELECT CASE WHEN ") + tr.expr(*cond, Scope()).sql + QStringLiteral(" THEN 1 ELSE 0 END");
        made.params = tr.params;
    });
    const QString sql = made.sql;
    const std::vector<QString> params = made.params;
    if (made.record.reusable) {
        made.owner = cond; // the condition's tree, kept alive while its address names it
        made.columns = columns;
        translations.keep(std::move(made));
    }
    runQuery(sql, params, columns, &rs, line);
    return !rs.rows.empty() && rs.rows[0][0].toInt() == 1;
}

void Engine::runChangeStatement(const Stmt &s, BatchResult *r, const std::function<QString(Translator &)> &translate)
{
    if (const KeptTranslation *kept = keptTranslation(&s)) {
        r->rowsAffected += runChange(kept->sql, kept->params, s.line);
        return;
    }
    KeptTranslation made;
    made.record.database = currentDb;
    made.record.depth = depth;
    noting(*this, &made.record, [&] {
        Translator tr(*this);
        made.sql = translate(tr);
        made.params = tr.params;
    });
    const QString sql = made.sql;
    const std::vector<QString> params = made.params;
    // Only a statement of a kept tree can be named by its address.
    made.owner = s.weak_from_this().lock();
    if (made.record.reusable && made.owner)
        translations.keep(std::move(made));
    r->rowsAffected += runChange(sql, params, s.line);
}

} // namespace appserver::tsql
