// DataSet cursor: the visible rows (filter, master range, index order), navigation, bookmarks.
#include "dataset/DataSet.h"

#include "dataset/DataSetShared.h"
#include "dataset/FilterExpr.h"

#include <QVarLengthArray>

#include <algorithm>

namespace vk {

quint32 DataSet::currentRow() const
{
    return cur_ >= 0 && cur_ < static_cast<int>(view_.size()) ? view_[cur_] : 0xFFFFFFFFu;
}

bool DataSet::rowVisible(quint32 row, MasterWalk *walk) const
{
    if (!shared_->live(row))
        return false;
    if (master_ && !inMasterRange(row, walk))
        return false;
    if (filtered_ && filterExpr_ && !filterExpr_->matches(row))
        return false;
    return true;
}

std::vector<quint32> DataSet::visibleRows() const
{
    std::vector<quint32> rows;
    if (shared_) {
        MasterWalk walk;
        for (quint32 r : shared_->order)
            if (rowVisible(r, &walk))
                rows.push_back(r);
        // Lines of one master stored with the same key are equal on it: the other sort fields
        // alone order them (the master's key usually leads a detail's index).
        QVarLengthArray<SortKey, 4> keys;
        const bool alike = master_ && walk.first != ~0u && walk.alike;
        for (const SortKey &k : sortKeys_)
            if (!alike || std::none_of(detailKeys_.begin(), detailKeys_.end(),
                                       [&](const Field *f) { return f->column_ == k.column; }))
                keys.append(k);
        const RecordStore &store = shared_->store;
        const auto less = [&](quint32 a, quint32 b) {
            for (const SortKey &k : keys)
                if (const int c = store.compare(a, b, k.column, k.caseInsensitive); c != 0)
                    return (k.descending ? -c : c) < 0;
            return false;
        };
        // Rows most often come in their order already (lines by number): one pass tells, and a
        // stable sort would leave them as they are.
        if (!keys.empty() && !std::is_sorted(rows.begin(), rows.end(), less))
            std::stable_sort(rows.begin(), rows.end(), less);
    }
    return rows;
}

void DataSet::rebuildView(bool keepCurrent)
{
    showRows(visibleRows(), keepCurrent);
}

void DataSet::showRows(std::vector<quint32> rows, bool keepCurrent)
{
    quint32 keep = keepCurrent ? currentRow() : 0xFFFFFFFFu;
    view_ = std::move(rows);
    int pos = 0;
    if (keep != 0xFFFFFFFFu) {
        auto it = std::find(view_.begin(), view_.end(), keep);
        pos = it == view_.end() ? 0 : static_cast<int>(it - view_.begin());
    }
    cur_ = view_.empty() ? -1 : pos;
    bof_ = cur_ <= 0;
    eof_ = view_.empty();
    touch();
    notify(DataSetObserver::Change::Reset, -1, true);
    scrolled();
}

// Puts a posted row where the order wants it (or removes it when it no longer shows),
// leaving the cursor on it when it shows.
void DataSet::placeRow(quint32 row, int preferredPosition, bool isNew)
{
    // A new row is in no view yet: no need to look for it (appends stay linear).
    // A posted row is most often the current one: no need to look for it either.
    auto old = isNew ? view_.end()
               : cur_ >= 0 && cur_ < static_cast<int>(view_.size()) && view_[cur_] == row
                   ? view_.begin() + cur_
                   : std::find(view_.begin(), view_.end(), row);
    int oldPos = old == view_.end() ? -1 : static_cast<int>(old - view_.begin());
    if (!rowVisible(row)) {
        if (oldPos >= 0) {
            notify(DataSetObserver::Change::RowAboutToBeRemoved, oldPos);
            view_.erase(old);
            notify(DataSetObserver::Change::RowRemoved, oldPos);
            cur_ = view_.empty() ? -1 : std::min(oldPos, static_cast<int>(view_.size()) - 1);
        }
        eof_ = view_.empty();
        touch();
        return;
    }
    int pos;
    if (!sortKeys_.empty()) {
        auto less = [this](quint32 a, quint32 b) { return rowLess(a, b); };
        if (oldPos >= 0) {
            // Still in order where it is: nothing moves.
            bool afterPrev = oldPos == 0 || !rowLess(row, view_[oldPos - 1]);
            bool beforeNext = oldPos + 1 >= static_cast<int>(view_.size()) || !rowLess(view_[oldPos + 1], row);
            if (afterPrev && beforeNext) {
                cur_ = oldPos;
                bof_ = eof_ = false;
                notify(DataSetObserver::Change::RowChanged, oldPos);
                touch();
                return;
            }
            notify(DataSetObserver::Change::RowAboutToBeRemoved, oldPos);
            view_.erase(view_.begin() + oldPos);
            notify(DataSetObserver::Change::RowRemoved, oldPos);
        }
        // A row that sorts last (the next line number of a fill) goes to the end without a search.
        auto it = view_.empty() || !rowLess(row, view_.back())
                      ? view_.end()
                      : std::upper_bound(view_.begin(), view_.end(), row, less);
        pos = static_cast<int>(it - view_.begin());
        notify(DataSetObserver::Change::RowAboutToBeInserted, pos);
        view_.insert(it, row);
        notify(DataSetObserver::Change::RowInserted, pos);
    } else if (oldPos >= 0) {
        pos = oldPos;
        notify(DataSetObserver::Change::RowChanged, pos);
    } else {
        pos = preferredPosition < 0 || preferredPosition > static_cast<int>(view_.size())
                  ? static_cast<int>(view_.size())
                  : preferredPosition;
        notify(DataSetObserver::Change::RowAboutToBeInserted, pos);
        view_.insert(view_.begin() + pos, row);
        notify(DataSetObserver::Change::RowInserted, pos);
    }
    cur_ = pos;
    bof_ = eof_ = false;
    touch();
}

// Another cursor over the same rows changed them: show the rows anew.
void DataSet::dataChangedElsewhere()
{
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) {
        // The edit keeps its row and the next scroll shows the rest, but the rows did change:
        // what is kept by this cursor's version must be read again.
        touch();
        return;
    }
    rebuildView(true);
}

void DataSet::scrolled()
{
    notify(DataSetObserver::Change::CurrentChanged, cur_);
    for (DataSet *d : details_)
        d->masterChanged();
    if (afterScroll && state_ == DataSetState::Browse)
        afterScroll(*this);
}

void DataSet::setCursor(int position, bool fireScroll)
{
    if (view_.empty()) {
        cur_ = -1;
        return;
    }
    position = std::clamp(position, 0, static_cast<int>(view_.size()) - 1);
    bool moved = position != cur_;
    if (moved && fireScroll && beforeScroll && state_ == DataSetState::Browse)
        beforeScroll(*this);
    cur_ = position;
    if (moved && fireScroll)
        scrolled();
}

void DataSet::first()
{
    checkBrowseMode();
    setCursor(0);
    bof_ = true;
    eof_ = view_.empty();
}

void DataSet::last()
{
    checkBrowseMode();
    setCursor(static_cast<int>(view_.size()) - 1);
    eof_ = true;
    bof_ = view_.empty();
}

void DataSet::next()
{
    moveBy(1);
}

void DataSet::prior()
{
    moveBy(-1);
}

int DataSet::moveBy(int distance)
{
    checkBrowseMode();
    if (view_.empty()) {
        bof_ = eof_ = true;
        return 0;
    }
    int target = cur_ + distance;
    int last = static_cast<int>(view_.size()) - 1;
    bof_ = target < 0;
    eof_ = target > last;
    int before = cur_;
    setCursor(std::clamp(target, 0, last));
    return cur_ - before;
}

int DataSet::recNo() const
{
    return cur_ < 0 ? 0 : cur_ + 1;
}

void DataSet::setRecNo(int recNo)
{
    checkBrowseMode();
    if (recNo < 1 || recNo > recordCount())
        return;
    setCursor(recNo - 1);
    bof_ = eof_ = false;
}

int DataSet::recordCount() const
{
    return static_cast<int>(view_.size());
}

Bookmark DataSet::bookmark() const
{
    return Bookmark{currentRow()};
}

bool DataSet::bookmarkValid(Bookmark b) const
{
    return active() && b.isValid() && b.row < shared_->status.size() && positionOf(b) >= 0;
}

void DataSet::gotoBookmark(Bookmark b)
{
    checkBrowseMode();
    int pos = positionOf(b);
    if (pos < 0)
        throw DataSetError(QStringLiteral("Record not found"));
    setCursor(pos);
    bof_ = eof_ = false;
}

int DataSet::positionOf(Bookmark b) const
{
    if (!b.isValid())
        return -1;
    // A row shows once at most, so searching on from the cursor and then wrapping finds the same
    // place; walks in view order (picks, copies) find the next row at once instead of from the top.
    const auto from = view_.begin() + (cur_ >= 0 && cur_ < static_cast<int>(view_.size()) ? cur_ : 0);
    auto it = std::find(from, view_.end(), b.row);
    if (it == view_.end()) {
        it = std::find(view_.begin(), from, b.row);
        if (it == from)
            return -1;
    }
    return static_cast<int>(it - view_.begin());
}

Bookmark DataSet::rowAt(int position) const
{
    if (position < 0 || position >= static_cast<int>(view_.size()))
        return Bookmark{};
    return Bookmark{view_[position]};
}

void DataSet::disableControls()
{
    ++disableCount_;
}

void DataSet::enableControls()
{
    if (disableCount_ > 0 && --disableCount_ == 0) {
        if (pendingReset_) {
            pendingReset_ = false;
            notify(DataSetObserver::Change::Reset, -1, true);
        }
        notify(DataSetObserver::Change::CurrentChanged, cur_);
    }
}

std::vector<Bookmark> DataSet::allRows() const
{
    std::vector<Bookmark> out;
    if (!shared_)
        return out;
    for (quint32 r : shared_->order)
        if (shared_->live(r))
            out.push_back(Bookmark{r});
    return out;
}

Variant DataSet::valueAt(Bookmark row, int fieldIndex) const
{
    requireActive();
    if (!row.isValid() || row.row >= shared_->status.size() || fieldIndex < 0 || fieldIndex >= fieldCount())
        throw DataSetError(QStringLiteral("Record not found"));
    return rowFieldValue(row.row, field(fieldIndex));
}

bool DataSet::quickNumberAt(Bookmark row, int fieldIndex, double &out) const
{
    if (!active() || !row.isValid() || row.row >= shared_->store.rowCount() || fieldIndex < 0 ||
        fieldIndex >= fieldCount())
        return false;
    const Field &f = field(fieldIndex);
    if (f.kind_ == FieldKind::Lookup || f.column_ < 0 || f.column_ >= shared_->store.columnCount())
        return false;
    return shared_->store.quickNumber(row.row, f.column_, out);
}

} // namespace vk
