#include "modules/CachedDefinitions.h"

#include "serverapi/IKQW.h"
#include "runtime/ShellCaches.h"

namespace {
// The cache's entries are keyed by name; these share it with the bill windows' packets.
const QString Prefix = QStringLiteral("DefinitionList:");
} // namespace

QString CachedDefinitionList(IKQW &proxy, const QString &sql)
{
    const std::shared_ptr<ShellCaches> caches = Caches;
    if (caches) {
        QString cachedSql;
        vk::Variant data;
        caches->BillDefCache.GetKeyData(Prefix + sql, cachedSql, data);
        if (!data.isNullOrUnassigned())
            return data.toString();
    }
    const QString answer = proxy.GetList(sql);
    if (caches && !answer.isEmpty())
        caches->BillDefCache.PutKeyData(Prefix + sql, vk::Variant(answer), sql);
    return answer;
}
