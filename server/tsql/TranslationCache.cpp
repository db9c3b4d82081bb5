// The cache of SELECT translations, and the engine's run of a SELECT through it.
#include "tsql/TranslationCache.h"

#include "tsql/Engine.h"
#include "tsql/Translator.h"

#include <utility>

namespace appserver::tsql {

namespace {

// Enough for the texts a client repeats; a full cache starts over rather than tracking use.
constexpr qsizetype kKeptTranslations = 256;

} // namespace

const KeptTranslation *TranslationCache::find(const Select *s) const
{
    auto it = kept_.constFind(s);
    return it == kept_.constEnd() ? nullptr : &it.value();
}

void TranslationCache::keep(KeptTranslation t)
{
    if (kept_.size() >= kKeptTranslations)
        kept_.clear();
    const Select *key = t.select.get();
    kept_.insert(key, std::move(t));
}

bool Engine::translationHolds(const TranslationRecord &r)
{
    if (r.depth != depth || r.database != currentDb)
        return false;
    for (const auto &[name, type] : r.variables) {
        const Variable *v = findVar(name);
        if (!v || !v->tableName.isEmpty() || !(v->type == type))
            return false;
    }
    for (const CatalogueCache::Reliance &c : r.catalogue)
        if (!catalogueCache.stillHolds(c))
            return false;
    return true;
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
    const KeptTranslation *kept = translations.find(s.get());
    if (kept && !translationHolds(kept->record)) {
        translations.forget(s.get());
        kept = nullptr;
    }
    if (kept) {
        for (const CatalogueCache::Reliance &c : kept->record.catalogue) {
            auto used = lastUse.find(c.schema);
            if (used != lastUse.end())
                *used = ++useCounter; // as the translation's own lookups would have
        }
        ResultSet rs;
        rs.columns = kept->columns;
        runQuery(kept->sql, kept->params, kept->columns, &rs, line, true, r == compactFor);
        r->resultSets.push_back(std::move(rs));
        return;
    }
    KeptTranslation made;
    made.record.database = currentDb;
    made.record.depth = depth;
    Query q;
    std::vector<QString> params;
    {
        // A routine run while translating (a table function) makes translations of its own.
        struct Noting {
            Engine &e;
            TranslationRecord *outer;
            std::vector<CatalogueCache::Reliance> *outerCatalogue;
            ~Noting()
            {
                e.translating = outer;
                e.catalogueCache.noteReliances(outerCatalogue);
            }
        } noting{*this, std::exchange(translating, &made.record), catalogueCache.noteReliances(&made.record.catalogue)};
        Translator tr(*this);
        q = tr.select(*s, nullptr);
        params = tr.params;
    }
    ResultSet rs;
    rs.columns = q.columns;
    if (made.record.reusable) {
        made.select = s;
        made.sql = q.sql;
        made.columns = q.columns;
        made.params = params;
        translations.keep(std::move(made));
    }
    runQuery(q.sql, params, q.columns, &rs, line, true, r == compactFor);
    r->resultSets.push_back(std::move(rs));
}

} // namespace appserver::tsql
