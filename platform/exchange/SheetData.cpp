#include "exchange/SheetData.h"

#include <algorithm>

namespace vk {

namespace {
const Variant kEmpty;
}

const Variant &SheetData::cell(int row, int column) const
{
    if (row < 1 || row > static_cast<int>(rows_.size()))
        return kEmpty;
    const Row &r = rows_[row - 1];
    const auto it = std::lower_bound(r.begin(), r.end(), column,
                                     [](const std::pair<int, Variant> &c, int col) { return c.first < col; });
    return it != r.end() && it->first == column ? it->second : kEmpty;
}

QString SheetData::text(int row, int column) const
{
    return cell(row, column).toString();
}

bool SheetData::rowBlank(int row) const
{
    if (row < 1 || row > static_cast<int>(rows_.size()))
        return true;
    return std::all_of(rows_[row - 1].begin(), rows_[row - 1].end(), [](const std::pair<int, Variant> &c) {
        return c.second.isNullOrUnassigned() || (c.second.isString() && c.second.toString().trimmed().isEmpty());
    });
}

bool SheetData::set(int row, int column, Variant value)
{
    if (row < 1 || row > kMaxRows || column < 1 || column > kMaxColumns)
        return false;
    if (static_cast<int>(rows_.size()) < row)
        rows_.resize(row);
    Row &r = rows_[row - 1];
    if (r.empty() || r.back().first < column) {
        if (cellCount_ >= kMaxCells)
            return false;
        r.emplace_back(column, std::move(value));
        ++cellCount_;
    } else {
        const auto it = std::lower_bound(r.begin(), r.end(), column,
                                         [](const std::pair<int, Variant> &c, int col) { return c.first < col; });
        if (it != r.end() && it->first == column) {
            it->second = std::move(value); // a repeated reference: the last one counts
        } else {
            if (cellCount_ >= kMaxCells)
                return false;
            r.emplace(it, column, std::move(value));
            ++cellCount_;
        }
    }
    rowCount_ = std::max(rowCount_, row);
    columnCount_ = std::max(columnCount_, column);
    return true;
}

bool SheetData::absorb(SheetData &&other)
{
    for (int r = 1; r <= static_cast<int>(other.rows_.size()); ++r) {
        Row &from = other.rows_[r - 1];
        if (from.empty())
            continue;
        if (static_cast<int>(rows_.size()) >= r && !rows_[r - 1].empty()) {
            for (auto &[column, value] : from)
                if (!set(r, column, std::move(value)))
                    return false;
            continue;
        }
        if (cellCount_ + static_cast<qsizetype>(from.size()) > kMaxCells)
            return false;
        if (static_cast<int>(rows_.size()) < r)
            rows_.resize(r);
        cellCount_ += static_cast<qsizetype>(from.size());
        columnCount_ = std::max(columnCount_, from.back().first);
        rowCount_ = std::max(rowCount_, r);
        rows_[r - 1] = std::move(from);
    }
    return true;
}

} // namespace vk
