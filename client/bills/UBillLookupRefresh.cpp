// "刷新资料": the lookup datasets of the ids that notices named since the last
// refresh are loaded again from the lookup cache, each dataset once, keeping
// its sort.
#include "bills/UBill.h"

#include "dataset/Field.h"
#include "runtime/ShellCaches.h"

#include <QAction>
#include <QSet>

namespace {

QSet<int> PendingIds(const QString &text)
{
    QSet<int> ids;
    for (const QString &id : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int n = id.trimmed().toInt(&ok);
        if (ok && n != -1)
            ids.insert(n);
    }
    return ids;
}

// Loads the packet; a dataset in an index order gets that index again over the row's order fields.
void LoadKeepingOrder(vk::DataSet &target, const QByteArray &packet, const QString &orderFields)
{
    const QString index = target.indexName();
    if (index.isEmpty() || orderFields.isEmpty()) {
        target.setData(packet);
        return;
    }
    target.setIndexName(QString());
    target.setData(packet);
    vk::IndexDef def;
    def.name = index;
    def.fields = orderFields;
    def.caseInsensitive = true;
    target.addIndex(def);
    target.setIndexName(index);
}

QString TrimmedFieldText(const vk::DataSet &ds, const char *field)
{
    const vk::Field *f = ds.findField(QString::fromLatin1(field));
    return f && !f->isNull() ? f->asString().trimmed() : QString();
}

} // namespace

void TFBILL::ActRenewItemExecute()
{
    Action(QStringLiteral("ActRenewItem"))->setEnabled(false);
    vk::DataSet rows;
    Lock();
    try {
        if (vk::DataSet *cds = FindDataSet(QStringLiteral("CDS")); cds && cds->active())
            rows.setData(cds->data());
    } catch (const std::exception &) {
    }
    UnLock();
    if (!rows.active() || !rows.findField(QStringLiteral("FLookUpTableID")))
        return;
    const QSet<int> pending = PendingIds(FPendingLookupIds);
    FPendingLookupIds = QStringLiteral("-1");
    ShellCaches *caches = registry_.get();
    if (!caches || pending.isEmpty())
        return;
    QSet<vk::DataSet *> loaded;
    for (rows.first(); !rows.eof(); rows.next()) {
        bool ok = false;
        const int id = TrimmedFieldText(rows, "FLookUpTableID").toInt(&ok);
        if (!ok || !pending.contains(id))
            continue;
        QString sql;
        vk::Variant data;
        caches->FidCache.GetFidData(id, sql, data);
        // Nothing fresh in the cache: the rows the window has stay (an empty load would blank
        // every lookup of the id).
        if (!data.isBytes())
            continue;
        const QString field = TrimmedFieldText(rows, "FFiled");
        const QString order = TrimmedFieldText(rows, "FLookUpFileds");
        const QString idText = QString::number(id);
        QList<vk::DataSet *> targets{FindDataSet(QStringLiteral("TC") + idText)};
        if (vk::DataSet *keyList = FindDataSet(QStringLiteral("KeyTC") + field + idText))
            targets << keyList;
        else
            targets << FindDataSet(QStringLiteral("TC") + field + idText);
        for (vk::DataSet *ds : targets) {
            if (!ds || loaded.contains(ds))
                continue;
            loaded.insert(ds);
            try {
                LoadKeepingOrder(*ds, data.toBytes(), order);
            } catch (const std::exception &) {
                // A packet that does not fit the order keeps its natural order.
            }
        }
    }
}
