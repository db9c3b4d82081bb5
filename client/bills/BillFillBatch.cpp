// A fill of many lines at once (see BillFillBatch.h).
#include "bills/BillFillBatch.h"

#include "dataset/DataSet.h"
#include "dataset/FieldNameIndex.h"

#include <algorithm>

BillFillBatch::BillFillBatch(std::vector<vk::DataSet *> header, std::vector<vk::DataSet *> lines, bool postsLines)
    : header_(std::move(header))
    , lines_(std::move(lines))
    , postsLines_(postsLines)
{
    for (vk::DataSet *ds : header_)
        ds->disableControls();
    for (vk::DataSet *ds : lines_)
        ds->disableControls();
}

BillFillBatch::~BillFillBatch()
{
    ReleaseLines();
    ReleaseHeader();
}

bool BillFillBatch::Among(const std::vector<vk::DataSet *> &sets, const vk::DataSet *ds)
{
    return std::find(sets.begin(), sets.end(), ds) != sets.end();
}

bool BillFillBatch::Defer(const DeferredTotal &total)
{
    if (!total.target || !Among(lines_, total.lines) || Among(lines_, total.target))
        return false;
    auto same = [&](const DeferredTotal &p) {
        return p.target == total.target && vk::sameFieldName(p.targetField, total.targetField);
    };
    // Every line of a fill defers the same total again: the last one takes its place. Its texts are
    // shared, not copied: taking them costs less than comparing them first.
    if (!pending_.empty() && same(pending_.back())) {
        pending_.back() = total;
        return true;
    }
    // The same total again: only its last statement counts, and it moves to the end.
    std::erase_if(pending_, same);
    pending_.push_back(total);
    return true;
}

bool BillFillBatch::Holds(const vk::DataSet &ds, const QString &field) const
{
    return std::any_of(pending_.begin(), pending_.end(), [&](const DeferredTotal &p) {
        return p.target == &ds && vk::sameFieldName(p.targetField, field);
    });
}

std::vector<DeferredTotal> BillFillBatch::Take()
{
    return std::exchange(pending_, {});
}

bool BillFillBatch::HoldScroll(const vk::DataSet &ds)
{
    if (!Among(lines_, &ds))
        return false;
    if (scrolled_.empty() || scrolled_.back() != &ds) {
        std::erase(scrolled_, &ds);
        scrolled_.push_back(&ds);
    }
    return true;
}

std::vector<const vk::DataSet *> BillFillBatch::TakeScrolls()
{
    return std::exchange(scrolled_, {});
}

void BillFillBatch::ReleaseLines()
{
    for (vk::DataSet *ds : std::exchange(lines_, {}))
        ds->enableControls();
}

void BillFillBatch::ReleaseHeader()
{
    for (vk::DataSet *ds : std::exchange(header_, {}))
        ds->enableControls();
}
