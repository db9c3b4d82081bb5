// What goes with a deleted detail line: the record lock of the row it was
// picked from, the quantities it merged into another grid, its share of the
// footer sums, the lines of linked grids under it, a size set's columns; then
// the footer formulas and the line numbers of the lines left.
#include "bills/UBill.h"

#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "dataset/Field.h"
#include "engine/MetadataLookups.h"
#include "grid/DataGrid.h"
#include "grid/GridColumns.h"
#include "protocol/SqlQuote.h"
#include "rules/LockThread.h"

#include <QPointer>
#include <QTimer>
#include <QRegularExpression>

#include <mutex>
#include <utility>

namespace {

QString TextOf(const vk::DataSet &ds, const QString &name)
{
    const vk::Field *f = ds.findField(name);
    return f && !f->isNull() ? f->asString() : QString();
}

// A copy of the window's definitions, taken under the data lock.
bool CopyDefinitions(TFBILL &bill, vk::DataSet &into)
{
    bill.Lock();
    const vk::DataSet *cds = bill.FindDataSet(QStringLiteral("CDS"));
    const bool ok = cds && cds->active();
    if (ok)
        into.setData(cds->data());
    bill.UnLock();
    return ok;
}

// The current line's values of the "/"-separated fields, as locate takes them.
bool KeyValues(const vk::DataSet &ds, const QStringList &names, vk::Variant &values)
{
    vk::VariantList list;
    for (const QString &name : names) {
        const vk::Field *f = ds.findField(name);
        if (!f)
            return false;
        list << f->value();
    }
    values = list.size() == 1 ? list.first() : vk::Variant::array(list);
    return !list.isEmpty();
}

double QtyOf(const vk::Field &f)
{
    return f.isNull() ? 0 : f.asFloat();
}

// The watchdog of a long update waits while a line goes (the delete may ask the server) and goes
// on afterwards from a fresh stamp, so that the delete's own wait does not end the update.
class WatchdogPause {
public:
    explicit WatchdogPause(TFBILL &bill)
        : bill_(&bill)
        , running_(bill.Timer1->isActive())
    {
        if (running_)
            bill.Timer1->stop();
    }
    ~WatchdogPause()
    {
        if (!running_ || !bill_)
            return;
        bill_->FLongUpStamp = TFBILL::TickCount();
        bill_->Timer1->start();
    }
    WatchdogPause(const WatchdogPause &) = delete;
    WatchdogPause &operator=(const WatchdogPause &) = delete;

private:
    QPointer<TFBILL> bill_;
    bool running_;
};

} // namespace

void TFBILL::ReleaseSourceLock(vk::DataSet &ds)
{
    const QString source = TextOf(ds, QStringLiteral("FSrurceVKI"));
    TKQW *proxy = Proxy ? Proxy : ServerProxy;
    if (source.isEmpty() || !proxy)
        return;
    // Only the user's own lock goes: another user's stays whatever this line says.
    const QString sql = QStringLiteral("DELETE FROM VKILock WHERE VKI= ") +
                        QuotedSql(TextOf(ds, QStringLiteral("MASVKI"))) + QStringLiteral(" AND LockVKI =") +
                        QuotedSql(source) + QStringLiteral(" AND FUserID=") + QuotedSql(VkUser);
    VKLockThread::WaitLocksWritten(TextOf(ds, QStringLiteral("MASVKI")), LockWriteWaitMs);
    const QPointer<TFBILL> alive(this);
    proxy->ExecSQLDB(COMPANIES, sql); // a lock that is gone already touches no row
    if (!alive)
        throw vk::AbortError();
}

void TFBILL::ReverseMerge(vk::DataSet &ds)
{
    vk::DataSet defs;
    if (!CopyDefinitions(*this, defs) ||
        !defs.locate(QStringLiteral("FTableType;FFiled"),
                     vk::Variant::array({QStringLiteral("FTableName"), QStringLiteral("VKI")})))
        return;
    const QString script = TextOf(defs, QStringLiteral("DBLookupComboboxEhUpdateData"));
    if (!script.contains(QLatin1String("SumtoBill(")))
        return;
    const QString gridName = QLatin1Char('F') + ds.name;
    for (const QString &line : script.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
        if (!line.contains(QLatin1String("SumtoBill(")) || GetParamValue(line, QStringLiteral("SumBill")) != gridName)
            continue;
        vk::DataGrid *fromGrid = DetailGrid(GetParamValue(line, QStringLiteral("FromBill")));
        vk::DataSet *from = fromGrid ? fromGrid->dataSet() : nullptr;
        if (!from || !from->active() || from == &ds)
            continue;
        const QStringList keys =
            GetParamValue(line, QStringLiteral("SumBillKeyS")).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        const QStringList fromKeys =
            GetParamValue(line, QStringLiteral("FromBillKeyS")).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        const vk::Field *qty = ds.findField(GetParamValue(line, QStringLiteral("SumBillQty")));
        vk::Field *fromQty = from->findField(GetParamValue(line, QStringLiteral("FromBillQty")));
        vk::Variant values;
        if (keys.size() != fromKeys.size() || !qty || !fromQty || !KeyValues(ds, keys, values))
            continue;
        if (from->state() == vk::DataSetState::Edit || from->state() == vk::DataSetState::Insert)
            from->cancel();
        double left = QtyOf(*qty);
        vk::Bookmark last;
        // Each pass finds a line of the merged ones; it ends when none or the same one comes back.
        for (int guard = from->recordCount() + 1; guard > 0; --guard) {
            if (!from->locate(fromKeys.join(QLatin1Char(';')), values))
                break;
            const vk::Bookmark found = from->bookmark();
            if (found == last)
                break;
            last = found;
            const double merged = QtyOf(*fromQty);
            if (left > 0 && merged <= left) {
                from->deleteRecord();
                left -= merged;
            } else if (left != 0) {
                from->edit();
                fromQty->setValue(merged - left);
                from->post();
                left = 0;
                if (QtyOf(*fromQty) == 0)
                    from->deleteRecord();
            }
        }
    }
}

void TFBILL::ZeroSumListField(vk::DataSet &ds)
{
    vk::DataGrid *grid = DetailGrid(QLatin1Char('F') + ds.name);
    vk::DataSet defs;
    if (!grid || !grid->footerVisible() || !CopyDefinitions(*this, defs) ||
        !defs.findField(QStringLiteral("FLookUpFileds")))
        return;
    const QString type = QLatin1Char('F') + ds.name;
    for (defs.first(); !defs.eof(); defs.next()) {
        if (TextOf(defs, QStringLiteral("FTableType")) != type ||
            !TextOf(defs, QStringLiteral("FLookUpFileds")).contains(QLatin1String("SumList(")))
            continue;
        vk::Field *f = ds.findField(TextOf(defs, QStringLiteral("FFiled")));
        if (!f || f->fieldKind() != vk::FieldKind::Data)
            return;
        // The sums built from this field drop the line before it goes.
        ds.edit();
        f->setValue(0);
        try {
            ds.post();
        } catch (const std::exception &) {
            ds.cancel(); // a line that cannot be posted goes without this step
        }
        return;
    }
}

void TFBILL::ResetSizeSet(const QString &sizeField)
{
    vk::DataSet defs;
    if (sizeField.isEmpty() || !CopyDefinitions(*this, defs))
        return;
    for (defs.first(); !defs.eof(); defs.next()) {
        if (TextOf(defs, QStringLiteral("FFiled")) != sizeField)
            continue;
        vk::DataGrid *grid = DetailGrid(TextOf(defs, QStringLiteral("FTableType")));
        if (!grid)
            continue;
        if (const int at = grid->columns().indexOfField(sizeField); at >= 0) {
            vk::GridColumn c = grid->columns().at(at);
            c.title = TextOf(defs, QStringLiteral("FFiledDesc"));
            c.readOnly = true;
            grid->columns().set(at, c);
        }
        vk::DataSet *lines = grid->dataSet();
        vk::Field *f = lines && lines->active() ? lines->findField(sizeField) : nullptr;
        if (!f)
            continue;
        const QString fallback = TextOf(defs, QStringLiteral("Fdefault"));
        const vk::Bookmark at = lines->bookmark();
        lines->disableControls();
        for (lines->first(); !lines->eof(); lines->next()) {
            lines->edit();
            f->setValue(fallback.isEmpty() ? vk::Variant::null() : vk::Variant(fallback));
            lines->post();
        }
        if (at.isValid() && lines->bookmarkValid(at))
            lines->gotoBookmark(at);
        lines->enableControls();
    }
}

void TFBILL::CdssBeforeDelete(vk::DataSet &ds)
{
    if (renumbering_)
        return;
    const WatchdogPause pause(*this);
    ArmFooter();
    ReleaseSourceLock(ds);
    std::lock_guard lock(dataLock_);
    ReverseMerge(ds);
    ZeroSumListField(ds);
    // The lines of the grids linked to this one go first.
    if (&ds != &Cdss_[0])
        return;
    for (vk::DataSet *linked : {&Cdss_[1], &Cdss_[2]}) {
        if (!linked->active() || linked->masterSource() != &ds)
            continue;
        if (linked->state() == vk::DataSetState::Edit || linked->state() == vk::DataSetState::Insert)
            linked->cancel();
        while (!linked->isEmpty()) {
            linked->first();
            linked->deleteRecord();
        }
    }
}

void TFBILL::Cdss2BeforeDelete(vk::DataSet &ds)
{
    if (renumbering_)
        return;
    ArmFooter();
    ReleaseSourceLock(ds);
    // The lines of the size set's grid change once this delete is done: moving
    // through them may move this dataset's master under the delete.
    if (const QString sizeField = TextOf(ds, QStringLiteral("FSetSizeID")); !sizeField.isEmpty())
        pendingSizeSets_ << sizeField;
}

void TFBILL::Cdss3BeforeDelete(vk::DataSet &ds)
{
    if (renumbering_)
        return;
    ArmFooter();
    ReleaseSourceLock(ds);
}

void TFBILL::CdssAfterDelete(vk::DataSet &ds)
{
    if (renumbering_)
        return;
    if (&ds == &Cdss_[1] && !pendingSizeSets_.isEmpty()) {
        std::lock_guard lock(dataLock_);
        for (const QString &sizeField : std::exchange(pendingSizeSets_, {}))
            ResetSizeSet(sizeField);
    }
    const QPointer<TFBILL> alive(this);
    FooterFormulasAfterDelete(ds);
    // Every delete leaves 1..n, also when the line that took the gap is the last.
    if (alive)
        RenumberEntries(ds);
}
