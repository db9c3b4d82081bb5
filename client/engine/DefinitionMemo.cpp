#include "engine/DefinitionMemo.h"

namespace {

std::mutex registryLock;
QHash<QString, std::shared_ptr<DefinitionMemo>> &Registry()
{
    static QHash<QString, std::shared_ptr<DefinitionMemo>> memos;
    return memos;
}

} // namespace

std::shared_ptr<DefinitionMemo> DefinitionMemo::Of(const QString &serverAddress, const QString &systemDb)
{
    std::lock_guard guard(registryLock);
    std::shared_ptr<DefinitionMemo> &memo = Registry()[serverAddress + QLatin1Char('\n') + systemDb];
    if (!memo)
        memo = std::make_shared<DefinitionMemo>();
    return memo;
}

void DefinitionMemo::ForgetAll()
{
    std::lock_guard guard(registryLock);
    Registry().clear();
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
