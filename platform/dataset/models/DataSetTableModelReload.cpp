// The reset kept as a reload of the same rows (see DataSetTableModel.h): the rows' prints as
// they were last drawn, the columns' looks, and the rows announced anew.
#include "dataset/models/DataSetTableModel.h"

#include <bit>
#include <utility>
#include <vector>

namespace vk {

namespace {
// Past this many rows only the rows' prints are kept, not their cells' parts (a column count of
// them per row): a changed row is drawn whole.
constexpr int kCellPrintedRows = 4000;
// At most this many spans of changed cells are announced apart in a row.
constexpr std::size_t kSpansApart = 3;
} // namespace

quint64 DataSetTableModel::mixPrint(quint64 print, quint64 value)
{
    value *= 0xbf58476d1ce4e5b9ull;
    value ^= value >> 31;
    print = (print ^ value) * 0x94d049bb133111ebull;
    return print ^ (print >> 29);
}

quint64 DataSetTableModel::valuePrint(const Variant &v)
{
    // The kind goes in too: Int 1 and Double 1.0 are equal values but may show otherwise.
    const quint64 kind = static_cast<quint64>(v.type());
    switch (v.type()) {
    case VariantType::Unassigned:
    case VariantType::Null: return kind;
    case VariantType::Bool:
    case VariantType::Int: return mixPrint(kind, static_cast<quint64>(v.toInt64()));
    case VariantType::Double: return mixPrint(kind, std::bit_cast<quint64>(v.toDouble()));
    case VariantType::DateTime: return mixPrint(kind, std::bit_cast<quint64>(v.toOleDate()));
    case VariantType::Currency: return mixPrint(kind, static_cast<quint64>(v.toCurrency().scaled));
    case VariantType::Bcd: return mixPrint(kind, qHash(v.toBcd().toString()));
    case VariantType::String: return mixPrint(kind, qHash(v.toString()));
    case VariantType::Bytes: return mixPrint(kind, qHash(v.toBytes()));
    case VariantType::Array: {
        quint64 print = kind;
        for (qsizetype i = 0; i < v.arrayCount(); ++i)
            print = mixPrint(print, valuePrint(v.at(i)));
        return print;
    }
    }
    return kind;
}

quint64 DataSetTableModel::rowPrint(int row, quint32 *cells) const
{
    quint64 print = 0;
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        quint64 cell = 0;
        if (const Field *f = columns_[c]) {
            try {
                cell = valuePrint(cellValue(row, *f));
            } catch (const std::exception &) {
                cell = ~0ull; // shown empty, as data() does
            }
        }
        if (cells)
            cells[c] = cellPart(cell);
        print = mixPrint(print, cell);
    }
    return print;
}

std::vector<DataSetTableModel::ColumnLook> DataSetTableModel::looksOf(const std::vector<Field *> &fields) const
{
    std::vector<ColumnLook> looks(fields.size());
    for (std::size_t c = 0; c < fields.size(); ++c)
        if (const Field *f = fields[c])
            looks[c] = {true, f->fieldName(), f->displayFormat(), f->displayLabel(), f->dataType(), f->fieldKind()};
    return looks;
}

void DataSetTableModel::takePrints()
{
    looks_.clear();
    prints_.clear();
    cellPrints_.clear();
    printed_ = false;
    if (!ds_)
        return;
    // Rows are printed as they are drawn (see notePainted): a row never drawn since counts as
    // changed, which costs nothing to announce while it is off the screen.
    looks_ = looksOf(columns_);
    looksPrint_ = looksPrint();
    prints_.assign(static_cast<std::size_t>(rows_), UnknownPrint);
    printWidth_ = rows_ <= kCellPrintedRows ? columns_.size() : 0;
    cellPrints_.assign(prints_.size() * printWidth_, 0);
    printed_ = true;
}

bool DataSetTableModel::reloadInPlace()
{
    if (!printed_ || insertRow_ >= 0 || ds_->state() == DataSetState::Insert || ds_->recordCount() != rows_ ||
        prints_.size() != static_cast<std::size_t>(rows_))
        return false;
    std::vector<Field *> fields = columnFields();
    if (looksOf(fields) != looks_)
        return false;
    // The fields may be new ones (a reload makes them anew): the old ones are never read again.
    columns_ = std::move(fields);
    if (looksPrint() != looksPrint_)
        return false;
    // Editors go first, as in a reset: a current cell moved with an editor open would post it.
    emit rowsReloaded();
    // A reset loses the view's current cell; the dataset's cursor then puts it back in the first
    // column. So here too, in the same turn as the rows' own updates.
    if (selection_ && selection_->currentIndex().column() > 0)
        selection_->clearCurrentIndex();
    const int lastColumn = static_cast<int>(columns_.size()) - 1;
    if (lastColumn < 0)
        return true;
    const bool cellsKept = printWidth_ > 0 && printWidth_ == columns_.size();
    // Runs of rows changed in the same cells are announced together, a span of changed columns
    // apart from the next: a view draws again the cells changed, not the cells between them
    // (columns off the screen cost nothing).
    using Spans = std::vector<std::pair<int, int>>;
    std::vector<quint32> cells(printWidth_);
    Spans spans, runSpans; // a row's changed columns, and those of the run of rows before it
    int first = -1;        // the first row of a run of changed rows
    for (int row = 0; row <= rows_; ++row) {
        spans.clear();
        if (row < rows_) {
            quint64 &drawn = prints_[static_cast<std::size_t>(row)];
            if (drawn == UnknownPrint) {
                spans.emplace_back(0, lastColumn);
            } else {
                const quint64 print = rowPrint(row, cellsKept ? cells.data() : nullptr);
                if (print != drawn) {
                    if (cellsKept) {
                        quint32 *kept = cellPrints_.data() + static_cast<std::size_t>(row) * printWidth_;
                        for (int c = 0; c <= lastColumn; ++c)
                            if (cells[c] != kept[c]) {
                                if (!spans.empty() && spans.back().second == c - 1)
                                    spans.back().second = c;
                                else
                                    spans.emplace_back(c, c);
                            }
                        std::copy(cells.begin(), cells.end(), kept);
                        // Cells changed all over a row are announced as one span: a signal a span.
                        if (spans.size() > kSpansApart)
                            spans = {{spans.front().first, spans.back().second}};
                    }
                    if (spans.empty()) // the parts agree where the prints do not, or none kept: the whole row
                        spans.emplace_back(0, lastColumn);
                    drawn = print;
                }
            }
        }
        if (first >= 0 && spans != runSpans) {
            for (const auto &[from, to] : runSpans)
                emit dataChanged(index(first, from), index(row - 1, to));
            first = -1;
        }
        if (!spans.empty() && first < 0) {
            first = row;
            runSpans.swap(spans);
        }
    }
    return true;
}

void DataSetTableModel::resetRows()
{
    beginResetModel();
    rebuildColumns();
    rows_ = ds_->recordCount();
    insertRow_ = ds_->state() == DataSetState::Insert ? std::clamp(ds_->insertPosition(), 0, rows_) : -1;
    endResetModel();
    takePrints();
}

void DataSetTableModel::notePrint(int position, bool inserted)
{
    if (!printed_)
        return;
    if (position < 0 || position >= rows_ || prints_.size() + (inserted ? 1 : 0) != static_cast<std::size_t>(rows_)) {
        // Out of step: the next reset is a plain one.
        printed_ = false;
        prints_.clear();
        cellPrints_.clear();
        return;
    }
    // Printed when it is drawn.
    if (inserted) {
        prints_.insert(prints_.begin() + position, UnknownPrint);
        if (printWidth_ > 0)
            cellPrints_.insert(cellPrints_.begin() + static_cast<std::ptrdiff_t>(position * printWidth_), printWidth_,
                               0);
    } else {
        prints_[static_cast<std::size_t>(position)] = UnknownPrint;
    }
}

void DataSetTableModel::dropPrint(int position)
{
    const auto at = static_cast<std::size_t>(position);
    prints_.erase(prints_.begin() + position);
    if (cellPrints_.size() >= (at + 1) * printWidth_)
        cellPrints_.erase(cellPrints_.begin() + static_cast<std::ptrdiff_t>(at * printWidth_),
                          cellPrints_.begin() + static_cast<std::ptrdiff_t>((at + 1) * printWidth_));
}

} // namespace vk
