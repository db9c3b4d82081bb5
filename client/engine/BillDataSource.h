// Where the bill window builder gets its datasets: the combined reply of the
// server first, then the client's caches, then a direct query. Lookup tables
// are fetched at most once per window per table name.
#pragma once

#include "dataset/Variant.h"

#include <QString>
#include <QStringList>

class TKQW;
class TKeyCache;
class TFidCache;
namespace vk {
class DataSet;
}

// "VKI:" + the header's key + ";;" (the all-zero GUID or 0 without a row), or
// empty for a header without VKI and FInterID.
QString BillKeyText(const vk::DataSet &header);

class BillDataSource {
public:
    BillDataSource(TKQW &proxy, TKeyCache *defCache, TFidCache *fidCache);

    // The combined call (never in "RILO"); a failure leaves the reply empty.
    void AskCombined(const QString &defModule, bool definitionCached, const QString &keyText);
    // The packet of a statement from the reply; Null when it is not listed.
    vk::Variant FromReply(const QString &sql) const;
    // From the reply, else OpenDataDB on the database.
    vk::Variant OpenDB(const QString &database, const QString &sql);
    // From the reply, else OpenData.
    vk::Variant Open(const QString &sql);
    // Always asks the server.
    vk::Variant OpenDirect(const QString &sql);

    // The definition packet of a module: from the cache keyed by the
    // definition module, else read and stored there.
    vk::Variant Definition(const QString &defModule, const QString &sql);
    bool DefinitionCached(const QString &defModule) const;

    // The rows of a lookup table into a dataset (see BillDataSql). Lookups of
    // one table share one packet only when the tails' WHERE parts are equal
    // (the order does not matter); true when the packet was new to the window.
    bool LookupTableData(vk::DataSet &target, int lookupId, const QString &tableName, const QString &tail);

    int ReplyCount() const { return static_cast<int>(texts_.size()); }
    TKQW &Proxy() { return proxy_; }

private:
    TKQW &proxy_;
    TKeyCache *defCache_;
    TFidCache *fidCache_;
    QStringList texts_;
    vk::VariantList packets_;
    QStringList tableNames_;
    vk::VariantList tablePackets_;
};
