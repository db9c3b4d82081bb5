// Stored-query fills of a detail grid (see QueryToBill.h).
#include "bills/QueryToBill.h"

#include "windowparts/FieldScript.h"
#include "bills/FillSteps.h"
#include "bills/UBill.h"

#include "engine/BillQuery.h"
#include "engine/MetadataLookups.h"
#include "rules/SourcePick.h"
#include "dataset/Field.h"
#include "forms/MessageBox.h"
#include "grid/DataGrid.h"

#include <QPointer>

#include <stdexcept>

namespace {

using fieldscript::IsTrueParam;
using fieldscript::Param;

// FBulkFill for the time of one fill, cleared on every ending.
class BulkFill {
public:
    // The flag is set only when this fill asked for it, so a fill that did not set it never clears
    // it.
    BulkFill(TFBILL &bill, bool on)
        : bill_(&bill)
        , on_(on)
    {
        if (on_)
            bill.FBulkFill = true;
    }
    ~BulkFill()
    {
        if (on_ && bill_)
            bill_->FBulkFill = false;
    }

private:
    // A QPointer, so the destructor does not touch a bill that was destroyed during the fill.
    QPointer<TFBILL> bill_;
    bool on_;
};

vk::DataSet &TargetOf(TFBILL &bill, const QString &name)
{
    vk::DataSet *ds = bill.FindDataSet(name);
    if (!ds || !ds->active())
        throw vk::DataSetError(QStringLiteral(u"数据集 '%1' 没有找到").arg(name));
    return *ds;
}

vk::DataGrid &GridOf(TFBILL &bill, const QString &target)
{
    // The grid bears the target's name with "F" before it: target "Cds2" is shown by grid "FCds2".
    vk::DataGrid *grid = bill.DetailGrid(QLatin1Char('F') + target);
    if (!grid)
        throw vk::DataSetError(QStringLiteral(u"表格 'F%1' 没有找到").arg(target));
    return *grid;
}

void DeleteAll(TFBILL &bill, vk::DataSet &target, bool progress)
{
    const int count = target.recordCount();
    // The first row is deleted until none are left; count is read beforehand, so progress runs
    // from 1 to the starting row count.
    for (int row = 1; !target.isEmpty(); ++row) {
        if (progress)
            fill::Step(bill, row, count);
        target.first();
        target.deleteRecord();
    }
}

// The combo form's marking: every existing row takes MessageDefault, each edited and posted.
void MarkRows(vk::DataSet &target, const QString &field, const QString &value)
{
    for (int pos = 1; pos <= target.recordCount(); ++pos) {
        target.setRecNo(pos);
        target.edit();
        target.fieldByName(field).setValue(vk::Variant(value));
        target.post();
    }
}

// The combo form's end: target rows the result no longer holds go when the user agrees;
// "No" keeps the row and the next such row asks again.
void DropRowsNotInResult(TFBILL &bill, vk::DataSet &target, vk::DataSet &source, const QStringList &copy)
{
    if (fill::Editing(target))
        target.post();
    // The rows are matched on the copied fields, not on the key fields, joined with ';' for
    // locate.
    const QString keys = copy.join(QLatin1Char(';'));
    const QPointer<TFBILL> alive(&bill);
    // One "Yes" deletes every later unmatched row without asking again; after "No" the next such
    // row asks again.
    bool agreed = false;
    for (int pos = 1; pos <= target.recordCount();) {
        target.setRecNo(pos);
        if (source.locate(keys, fill::RowValues(target, copy))) {
            ++pos;
            continue;
        }
        if (!agreed) {
            agreed = vk::messageBox(QStringLiteral(u"检测到有不同项目，是否删除！"), QStringLiteral(u"选择"),
                                    vk::MsgButtons::YesNo, vk::MsgIcon::Question, vk::ModalResult::No, true,
                                    &bill) == vk::ModalResult::Yes;
            // The modal question lets the bill be closed or destroyed, and then the fill stops.
            if (!alive || bill.Closed())
                throw vk::AbortError();
        }
        if (!agreed) {
            ++pos;
            continue;
        }
        target.setRecNo(pos);
        // pos is not advanced after a delete.
        target.deleteRecord(); // the next row moves up to pos
    }
}

} // namespace

void QueryToBill(TFBILL &bill, TKQW &proxy, const QString &params, const vk::DataSet *header, QueryToBillForm form)
{
    const bool combo = form == QueryToBillForm::ComboBox;
    const QString toBill = Param(params, "ToBill");
    vk::DataSet &target = TargetOf(bill, toBill);
    // A pending edit of the target is posted; if the post fails, the edit is dropped and the fill
    // goes on from the stored rows.
    if (fill::Editing(target)) {
        try {
            target.post();
        } catch (const std::exception &) {
            target.cancel();
        }
    }
    const bool bulkFill = !combo && IsTrueParam(Param(params, "IsOnF7Bill"));
    const BulkFill bulk(bill, bulkFill);
    const QStringList keys = fill::Names(Param(params, "SetBillKey"));
    const QStringList copy = fill::Names(Param(params, "SetBillFieldS"));
    // Slashes on both sides make the later test match whole names: "Qty/Price" becomes
    // "/Qty/Price/", where "/Qty/" is found and "/Qt/" is not.
    const QString fillIfEmpty = QLatin1Char('/') + Param(params, "CheckISNull") + QLatin1Char('/');

    const vk::Variant packet = RunQueryBill(proxy, params, header, nullptr);
    // No packet means no result; the target keeps its rows.
    if (!packet.isBytes())
        return;
    const QPointer<TFBILL> alive(&bill);
    vk::DataSet source;
    source.setData(packet.toBytes());
    // Rows are handled as one batch for a bulk fill or when the result has more than BulkFillRows
    // rows.
    const fill::Batch batch(bill, bulkFill || source.recordCount() > BulkFillRows);
    if (IsTrueParam(Param(params, "IsDeleteOld"))) {
        if (fill::Editing(target))
            target.cancel();
        DeleteAll(bill, target, !combo);
    }
    const QString indexField = Param(params, "IndexField");
    if (!source.isEmpty() && !indexField.isEmpty()) {
        source.setIndexFieldNames(QString(indexField).replace(QLatin1Char('/'), QLatin1Char(';')));
        source.first();
    }
    // An empty result returns after the delete, so IsDeleteOld with no rows leaves the target
    // empty.
    if (source.isEmpty())
        return;
    if (combo && params.contains(QLatin1String(",MessageField:")))
        MarkRows(target, Param(params, "MessageField"), Param(params, "MessageDefault"));
    vk::DataGrid &grid = GridOf(bill, toBill);
    const QString keyFields = keys.join(QLatin1Char(';'));
    const bool lastAppend = !combo && IsTrueParam(Param(params, "LastAppend"));
    // Only the exact text "False" skips the result's rows that match no target row.
    const bool skipUnmatched = !combo && Param(params, "NotLocateAppend") == QLatin1String("False");
    const int count = source.recordCount();
    for (int row = 1; row <= count; ++row) {
        source.setRecNo(row);
        fill::Step(bill, row, count);
        // A matching row is edited; otherwise a row is added at the end with LastAppend, skipped,
        // or appended where the cursor stands.
        if (target.locate(keyFields, fill::RowValues(source, keys))) {
            target.edit();
        } else if (lastAppend) {
            target.last();
            target.append();
        } else if (skipUnmatched) {
            continue;
        } else {
            target.append();
        }
        for (const QString &f : copy) {
            // "NewId" fills VKI and only while it is empty, so a matched row keeps its key.
            if (f == QLatin1String("NewId")) {
                vk::Field *key = target.findField(QStringLiteral("VKI"));
                if (key && key->value().isNullOrUnassigned()) {
                    fill::EditRow(target);
                    key->setValue(source.fieldByName(f).value());
                }
                continue;
            }
            vk::Field &to = target.fieldByName(f);
            // Fields listed in CheckISNull are filled only where the target value is empty.
            if (fillIfEmpty.contains(QLatin1Char('/') + f + QLatin1Char('/')) && !to.value().isNullOrUnassigned())
                continue;
            const vk::Variant value = source.fieldByName(f).value();
            // The column's own script and formula run first, as for a typed value.
            fill::FireColumn(bill, &grid, f, value);
            // The column's handler may close the bill, which ends the fill.
            if (!alive || bill.Closed())
                throw vk::AbortError();
            // The row is put in edit again after the handler ran, before the value is written.
            fill::EditRow(target);
            target.fieldByName(f).setValue(value);
        }
    }
    if (combo)
        DropRowsNotInResult(bill, target, source, copy);
}
