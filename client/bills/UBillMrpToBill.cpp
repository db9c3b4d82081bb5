// The second "运行MRP" of the bill window: each "MrpToBill(" command of the
// VKI field's script runs a stored query with the bill's values and merges
// the returned rows into a dataset of the bill by key, filling the listed
// fields. The target's master link comes back on every path.
#include "bills/UBill.h"

#include "bills/FillSteps.h"

#include "connection/UnitServer.h"
#include "dataset/Field.h"
#include "engine/BillQuery.h"
#include "engine/MetadataLookups.h"
#include "grid/DataGrid.h"
#include "grid/GridColumns.h"

#include <QAction>
#include <QPointer>

namespace {

// A refused post has told its reason and keeps what was typed: the transfer stops there.
bool Posted(vk::DataSet *d)
{
    if (!d || !d->active() || (d->state() != vk::DataSetState::Edit && d->state() != vk::DataSetState::Insert))
        return true;
    try {
        d->post();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// The target leaves its master while rows are merged, and returns to it.
struct Detached {
    vk::DataSet &d;
    vk::DataSet *master;
    explicit Detached(vk::DataSet &ds)
        : d(ds)
        , master(ds.masterSource())
    {
        d.setMasterSource(nullptr);
    }
    ~Detached() { d.setMasterSource(master); }
};

} // namespace

bool TFBILL::MrpToBillLine(const QString &params)
{
    TKQW *proxy = Proxy ? Proxy : ServerProxy;
    vk::DataSet *from = FindDataSet(GetParamValue(params, QStringLiteral("SetFiledInBill")));
    vk::DataSet *target = FindDataSet(GetParamValue(params, QStringLiteral("ToBill")));
    if (!Posted(from) || !Posted(&Cds1_) || !Posted(target))
        return false;
    if (!proxy || !target || !target->active())
        return true;
    // No data packet: the target stays as it is, even when its rows were to be replaced.
    const vk::Variant packet = OpenQueryBill(*proxy, params, &Cds1_, from);
    if (!packet.isBytes())
        return true;
    vk::DataSet rows;
    rows.setData(packet.toBytes());
    const QStringList keys =
        GetParamValue(params, QStringLiteral("SetBillKey")).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QStringList fields =
        GetParamValue(params, QStringLiteral("SetBillFieldS")).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QStringList onlyEmpty =
        GetParamValue(params, QStringLiteral("CheckISNull")).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    vk::DataGrid *grid = DetailGrid(QLatin1Char('F') + target->name);
    // A fill of many lines: a line's formulas leave it to the merge to post once it is whole.
    const fill::Batch filling(*this, true, true);
    Detached detached(*target);
    if (GetParamValue(params, QStringLiteral("IsDeleteOld")) == QLatin1String("True")) {
        target->cancel();
        while (!target->isEmpty()) {
            target->first();
            target->deleteRecord();
        }
    }
    for (rows.first(); !rows.eof(); rows.next()) {
        vk::VariantList keyValues;
        for (const QString &k : keys)
            keyValues << rows.fieldByName(k).value();
        const bool found = !keys.isEmpty() &&
                           target->locate(keys.join(QLatin1Char(';')),
                                          keyValues.size() == 1 ? keyValues.front() : vk::Variant::array(keyValues));
        if (found) {
            target->edit();
        } else {
            target->append();
            // Detached, a new row takes its link to the bill here.
            if (detached.master) {
                const QStringList own = target->indexFieldNames().split(QLatin1Char(';'));
                const QStringList from = target->masterFields().split(QLatin1Char(';'));
                for (qsizetype i = 0; i < own.size() && i < from.size(); ++i) {
                    vk::Field *f = target->findField(own[i]);
                    const vk::Field *m = detached.master->findField(from[i]);
                    if (f && m && f->isNull())
                        f->setValue(m->value());
                }
            }
        }
        for (const QString &name : fields) {
            if (name == QLatin1String("NewId")) {
                vk::Field *vki = target->findField(QStringLiteral("VKI"));
                if (vki && vki->isNull())
                    vki->setValue(rows.fieldByName(QStringLiteral("NewId")).value());
                continue;
            }
            vk::Field *f = target->findField(name);
            const vk::Field *src = rows.findField(name);
            if (!f || !src || (onlyEmpty.contains(name) && !f->isNull() && !f->asString().isEmpty()))
                continue;
            vk::UpdateData data{src->asString(), src->value()};
            if (grid) {
                const int column = grid->columns().indexOfField(name);
                if (column >= 0 && grid->columns().at(column).onUpdateData)
                    grid->columns().at(column).onUpdateData(data);
            }
            // A formula column stores the value itself and may post the line on the way.
            if (target->state() == vk::DataSetState::Browse)
                target->edit();
            if (!data.handled)
                f->setValue(data.useText ? vk::Variant(data.text) : data.value);
        }
        target->post();
    }
    return true;
}

void TFBILL::ActMRP2Execute(QAction *sender)
{
    if (TryBeginBusy())
        return;
    const QPointer<TFBILL> alive(this);
    struct End {
        QPointer<TFBILL> w;
        ~End()
        {
            if (w)
                w->EndBusy();
        }
    } end{alive};
    for (const QString &line : sender->toolTip().split(QRegularExpression(QStringLiteral("[\r\n]+")))) {
        const qsizetype at = line.indexOf(QStringLiteral("MrpToBill("));
        if (at < 0)
            continue;
        QString params = line.mid(at + 10);
        params.truncate(params.indexOf(QStringLiteral(");")) < 0 ? params.size()
                                                                 : params.indexOf(QStringLiteral(");")));
        const bool posted = MrpToBillLine(params + QLatin1Char(','));
        if (!alive || !posted)
            return;
    }
}
