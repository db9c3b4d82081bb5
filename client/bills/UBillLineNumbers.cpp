// Line numbers of the detail datasets: FEntryID held at 1..n in index order
// through inserts after or before the current line, moves and deletes; the
// stable entry key FKEntryID, whose next value the dataset's tag holds.
#include "bills/UBill.h"

#include "dataset/Field.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <utility>

namespace {

vk::Field *EntryField(const vk::DataSet &ds)
{
    return ds.findField(QStringLiteral("FEntryID"));
}

std::vector<vk::Bookmark> LinesInOrder(const vk::DataSet &ds)
{
    std::vector<vk::Bookmark> rows;
    const int n = ds.recordCount();
    rows.reserve(n);
    for (int i = 0; i < n; ++i)
        rows.push_back(ds.rowAt(i));
    return rows;
}

// Holds a flag and the dataset's controls for the length of a renumbering.
class Renumbering {
public:
    Renumbering(bool &flag, vk::DataSet &ds)
        : flag_(flag)
        , ds_(ds)
        , was_(flag)
    {
        flag_ = true;
        ds_.disableControls();
    }
    ~Renumbering()
    {
        ds_.enableControls();
        flag_ = was_;
    }

private:
    bool &flag_;
    vk::DataSet &ds_;
    bool was_;
};

} // namespace

void TFBILL::SetEntryIDs(vk::DataSet &ds, const std::vector<vk::Bookmark> &order, vk::Bookmark current)
{
    vk::Field *entry = EntryField(ds);
    if (!entry || ds.readOnly())
        return;
    std::lock_guard lock(dataLock_);
    // These posts are no user's: the line handlers stay out of them.
    Renumbering guard(renumbering_, ds);
    for (std::size_t i = 0; i < order.size(); ++i) {
        const int number = static_cast<int>(i) + 1;
        if (!ds.bookmarkValid(order[i]))
            continue;
        ds.gotoBookmark(order[i]);
        if (!entry->isNull() && entry->asInteger() == number)
            continue;
        ds.edit();
        entry->setValue(number);
        ds.post();
    }
    if (current.isValid() && ds.bookmarkValid(current))
        ds.gotoBookmark(current);
}

void TFBILL::RenumberAfterInsert(vk::DataSet &ds, vk::Bookmark added)
{
    vk::Field *entry = EntryField(ds);
    if (!entry || ds.isEmpty() || !ds.bookmarkValid(added))
        return;
    // The new line goes behind the line numbered by the tag, i.e. before the
    // line that was current when Insert was pressed.
    std::vector<vk::Bookmark> order = LinesInOrder(ds);
    std::erase(order, added);
    const auto at = std::clamp<qsizetype>(entry->tag(), 0, static_cast<qsizetype>(order.size()));
    order.insert(order.begin() + at, added);
    SetEntryIDs(ds, order, added);
}

void TFBILL::RenumberEntries(vk::DataSet &ds)
{
    if (!EntryField(ds) || ds.isEmpty())
        return;
    SetEntryIDs(ds, LinesInOrder(ds), ds.bookmark());
}

void TFBILL::CdssBeforeInsert(vk::DataSet &ds)
{
    vk::Field *entry = lineEntryField_.in(ds);
    if (renumbering_ || !entry)
        return;
    if (ds.isEmpty()) {
        entry->setTag(1);
        FEntryInsertStep = 1;
    } else {
        entry->setTag(ds.recNo() + FEntryInsertStep);
    }
}

void TFBILL::CdssBeforePost(vk::DataSet &ds)
{
    ArmFooter();
    if (renumbering_ || ds.state() != vk::DataSetState::Insert)
        return;
    std::lock_guard lock(dataLock_);
    if (FEntryInsertStep != 1)
        linesBeforeInsert_ = ds.allRows();
    if (vk::Field *entry = lineEntryField_.in(ds); entry && entry->isNull())
        // A negative number sorts the line first until it is put in its place.
        entry->setValue(FEntryInsertStep == 1 ? entry->tag() : -entry->tag());
    if (vk::Field *key = lineKeyField_.in(ds); key && key->isNull())
        key->setValue(ds.tag++);
}

void TFBILL::CdssAfterPost(vk::DataSet &ds)
{
    if (renumbering_ || FEntryInsertStep == 1 || !lineEntryField_.in(ds))
        return;
    FEntryInsertStep = 1;
    // The added line is the one that was not there before the post (a grid may
    // have moved the cursor meanwhile).
    std::vector<vk::Bookmark> before = std::exchange(linesBeforeInsert_, {});
    std::vector<vk::Bookmark> now = ds.allRows();
    const auto byRow = [](vk::Bookmark a, vk::Bookmark b) { return a.row < b.row; };
    std::sort(before.begin(), before.end(), byRow);
    std::sort(now.begin(), now.end(), byRow);
    std::vector<vk::Bookmark> added;
    std::set_difference(now.begin(), now.end(), before.begin(), before.end(), std::back_inserter(added), byRow);
    if (added.size() == 1)
        RenumberAfterInsert(ds, added.front());
}

void TFBILL::CdssAfterCancel(vk::DataSet &)
{
    FEntryInsertStep = 1;
}
