// Fills of many lines at once in the bill window (see BillFillBatch.h).
#include "bills/UBill.h"

#include "bills/BillFillBatch.h"

#include "grid/DataGrid.h"

namespace {

void ReleaseLines(TFBILL &bill, BillFillBatch &batch)
{
    batch.ReleaseLines();
    // The footers follow each line's last scroll once, now that the lines are no longer held.
    for (const vk::DataSet *ds : batch.TakeScrolls())
        bill.FooterAfterScroll(*ds);
}

} // namespace

void TFBILL::BeginFillBatch(bool fillPostsLines)
{
    if (fillBatchDepth_++ > 0)
        return;
    std::vector<vk::DataSet *> lines;
    for (vk::DataSet &ds : Cdss_)
        if (ds.active())
            lines.push_back(&ds);
    fillBatch_ = std::make_unique<BillFillBatch>(std::vector<vk::DataSet *>{&Cds1_}, std::move(lines), fillPostsLines);
}

void TFBILL::EndFillBatch()
{
    if (fillBatchDepth_ <= 0 || --fillBatchDepth_ > 0 || !fillBatch_)
        return;
    // The grids and footers count the lines again first: the held-back totals read them.
    ReleaseLines(*this, *fillBatch_);
    WriteHeldTotals();
    fillBatch_.reset();
}

bool TFBILL::ReleaseFillLines()
{
    if (fillBatchDepth_ != 1 || !fillBatch_)
        return false;
    ReleaseLines(*this, *fillBatch_);
    return true;
}

bool TFBILL::DeferFillTotal(const DeferredTotal &total)
{
    return fillBatch_ && fillBatch_->Defer(total);
}

void TFBILL::FillTotalRead(vk::DataSet &ds, const QString &field)
{
    if (fillBatch_ && fillBatch_->Holds(ds, field))
        WriteHeldTotals();
}

bool TFBILL::FillPostsLine(const vk::DataSet &ds) const
{
    return fillBatch_ && fillBatch_->PostsLine(ds);
}
