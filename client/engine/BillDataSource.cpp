// The bill builder's reads (see BillDataSource.h).
#include "engine/BillDataSource.h"

#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "definitions/BillDataSql.h"
#include "runtime/Caches.h"

#include <QRegularExpression>

#include <stdexcept>

namespace {

// This zero GUID stands in for the key when the header has a VKI field but no row.
const QString ZeroGuid = QStringLiteral("{00000000-0000-0000-0000-000000000000}");

// A failed read raises: the opener reports the build as a configuration error.
vk::Variant Checked(const vk::Variant &packet, const QString &sql)
{
    // The exception message carries the statement, so the opener's report names the failing read.
    if (packet.isNullOrUnassigned())
        throw std::runtime_error(QStringLiteral("no data: %1").arg(sql).toStdString());
    return packet;
}

} // namespace

QString BillKeyText(const vk::DataSet &header)
{
    // An inactive header yields an empty text, because no field is looked up.
    const bool rows = header.active() && !header.isEmpty();
    // VKI wins over FInterID when a header has both.
    if (const vk::Field *f = header.active() ? header.findField(QStringLiteral("VKI")) : nullptr)
        return QStringLiteral("VKI:") + (rows ? f->asString() : ZeroGuid) + QStringLiteral(";;");
    if (const vk::Field *f = header.active() ? header.findField(QStringLiteral("FInterID")) : nullptr)
        return QStringLiteral("VKI:") + (rows ? f->asString() : QStringLiteral("0")) + QStringLiteral(";;");
    return {};
}

BillDataSource::BillDataSource(TKQW &proxy, TKeyCache *defCache, TFidCache *fidCache)
    : proxy_(proxy)
    , defCache_(defCache)
    , fidCache_(fidCache)
{}

void BillDataSource::AskCombined(const QString &defModule, bool definitionCached, const QString &keyText)
{
    // Under "RILO" nothing is sent, and any earlier reply is kept as it was.
    if (AppName == QLatin1String("RILO"))
        return;
    try {
        // The True/False flag is the inverse of definitionCached.
        QString request =
            definitionCached ? QStringLiteral("GetFidDataList:False;;") : QStringLiteral("GetFidDataList:True;;");
        request += QStringLiteral("DBNAME:") + DBNAME + QStringLiteral(";;COMPANIES:") + COMPANIES +
                   QStringLiteral(";;VkUser:") + VkUser + QStringLiteral(";;Moduleid:") + defModule +
                   QStringLiteral(";;");
        // Without a FID cache, an empty GetFidData entry is sent.
        request += fidCache_ ? fidCache_->BuildGetFidDataText() : QStringLiteral("GetFidData:;;");
        request += keyText;
        QString list;
        const vk::Variant data = proxy_.GetBillData(request, list);
        const QStringList texts = list.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")), Qt::SkipEmptyParts);
        // A reply whose list and packets differ in count pairs no text with a
        // sure packet: take nothing from it.
        if (!data.isArray() || data.arrayCount() != texts.size())
            return;
        // On a mismatched reply the early return keeps the earlier texts and packets; only an
        // exception clears them.
        texts_ = texts;
        packets_ = data.toArray();
    } catch (const std::exception &) {
        texts_.clear();
        packets_.clear();
    }
}

vk::Variant BillDataSource::FromReply(const QString &sql) const
{
    // Matching is an exact, case-insensitive comparison of the whole statement. The first listed
    // match wins.
    for (qsizetype i = 0; i < texts_.size(); ++i)
        if (texts_[i].compare(sql, Qt::CaseInsensitive) == 0)
            return packets_[i];
    return vk::Variant::null();
}

vk::Variant BillDataSource::OpenDB(const QString &database, const QString &sql)
{
    const vk::Variant reply = FromReply(sql);
    // A packet taken from the reply skips the null check that a direct read gets from Checked.
    return reply.isNullOrUnassigned() ? Checked(proxy_.OpenDataDB(database, sql), sql) : reply;
}

vk::Variant BillDataSource::Open(const QString &sql)
{
    const vk::Variant reply = FromReply(sql);
    return reply.isNullOrUnassigned() ? OpenDirect(sql) : reply;
}

vk::Variant BillDataSource::OpenDirect(const QString &sql)
{
    return Checked(proxy_.OpenData(sql), sql);
}

bool BillDataSource::DefinitionCached(const QString &defModule) const
{
    // Without a definition cache, nothing counts as cached.
    if (!defCache_)
        return false;
    QString sql;
    vk::Variant data;
    defCache_->GetKeyData(defModule, sql, data);
    return !data.isNullOrUnassigned();
}

vk::Variant BillDataSource::Definition(const QString &defModule, const QString &sql)
{
    // Keyed by the definition module: a basic record's bill view ("…E") has a
    // definition of its own and must not share the module's.
    if (defCache_) {
        QString cachedSql;
        vk::Variant data;
        defCache_->GetKeyData(defModule, cachedSql, data);
        if (!data.isNullOrUnassigned())
            return data;
    }
    // A failed read throws in Checked, so the cache never stores a null definition.
    const vk::Variant data = OpenDB(DBNAME, sql);
    if (defCache_)
        defCache_->PutKeyData(defModule, data, sql);
    return data;
}

bool BillDataSource::LookupTableData(vk::DataSet &target, int lookupId, const QString &tableName, const QString &tail)
{
    const QString where = zelvo::defs::ShortCondition(tail).trimmed();
    // Table name and lowered WHERE part, joined by a newline, form the memo key. Lookups differing
    // only in letter case of the condition share one packet.
    const QString key = tableName + QLatin1Char('\n') + where.toLower();
    qsizetype at = tableNames_.indexOf(key);
    const bool fresh = at < 0;
    if (fresh) {
        vk::Variant packet = vk::Variant::null();
        QString cachedSql;
        // The FID cache holds a table's rows unfiltered.
        if (fidCache_ && where.isEmpty())
            fidCache_->GetFidData(lookupId, cachedSql, packet);
        if (packet.isNullOrUnassigned()) {
            const QString sql = zelvo::defs::LookupTableQuery(DBNAME, lookupId, tableName, tail);
            // Open tries the combined reply before querying the server.
            packet = Open(sql);
            if (fidCache_ && where.isEmpty())
                fidCache_->PutFidData(lookupId, packet, sql);
        }
        tableNames_ << key;
        tablePackets_ << packet;
        at = tableNames_.size() - 1;
    }
    // Every call reloads the target from the memoized packet, so two datasets of one key get the
    // same rows.
    target.setData(tablePackets_[at].toBytes());
    return fresh;
}
