#include "engine/DefinitionMemo.h"

#include "connection/UnitServer.h"

std::shared_ptr<DefinitionMemo> DefinitionMemo::Of(TKQW &proxy, const QString &systemDb)
{
    // Read on the GUI thread only, as the table names are.
    if (!proxy.DefinitionCache || proxy.DefinitionCache->systemDb_ != systemDb) {
        proxy.DefinitionCache = std::make_shared<DefinitionMemo>();
        proxy.DefinitionCache->systemDb_ = systemDb;
    }
    return proxy.DefinitionCache;
}

std::optional<QList<QStringList>> DefinitionMemo::rows(const QString &database, const QString &sql) const
{
    std::lock_guard guard(lock_);
    const auto at = rows_.constFind(keyOf(database, sql));
    if (at == rows_.cend())
        return std::nullopt;
    return *at;
}

void DefinitionMemo::keepRows(const QString &database, const QString &sql, const QList<QStringList> &rows)
{
    std::lock_guard guard(lock_);
    rows_.insert(keyOf(database, sql), rows);
}

std::optional<QString> DefinitionMemo::list(const QString &sql) const
{
    std::lock_guard guard(lock_);
    const auto at = lists_.constFind(sql);
    if (at == lists_.cend())
        return std::nullopt;
    return *at;
}

void DefinitionMemo::keepList(const QString &sql, const QString &answer)
{
    std::lock_guard guard(lock_);
    lists_.insert(sql, answer);
}
