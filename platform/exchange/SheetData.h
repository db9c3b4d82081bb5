// SheetData: the typed cells of one worksheet as a reader found them. Rows and columns count
// from 1 as a spreadsheet shows them; a cell never written reads as Unassigned.
// Cells are kept per row and only where they exist, so a sheet that names a far-away cell costs
// nothing for the empty space in between.
#pragma once

#include "dataset/Variant.h"

#include <utility>
#include <vector>

namespace vk {

class SheetData {
public:
    // A reader refuses sheets beyond these limits (a spreadsheet's own, and a memory bound).
    static constexpr int kMaxRows = 1048576;
    static constexpr int kMaxColumns = 16384;
    static constexpr qsizetype kMaxCells = 5'000'000;

    QString name; // the worksheet's name

    // The last row and column that hold a value (0 for an empty sheet).
    int rowCount() const { return rowCount_; }
    int columnCount() const { return columnCount_; }
    qsizetype cellCount() const { return cellCount_; }

    const Variant &cell(int row, int column) const;
    // The value as text (numbers without a trailing ".0", dates as "yyyy-mm-dd[ hh:mm:ss]").
    QString text(int row, int column) const;
    // No cell of the row holds anything but blanks.
    bool rowBlank(int row) const;

    // Same cells with the same values (the name aside).
    friend bool operator==(const SheetData &a, const SheetData &b)
    {
        return a.rowCount_ == b.rowCount_ && a.columnCount_ == b.columnCount_ && a.cellCount_ == b.cellCount_ &&
               a.rows_ == b.rows_;
    }

    // Readers: false when the cell lies outside the limits or the sheet is full.
    bool set(int row, int column, Variant value);
    // Takes over the other sheet's cells (a piece read apart); false when the sheet is full.
    bool absorb(SheetData &&other);

private:
    using Row = std::vector<std::pair<int, Variant>>; // by column, ascending
    std::vector<Row> rows_;                           // index row - 1
    int rowCount_ = 0, columnCount_ = 0;
    qsizetype cellCount_ = 0;
};

} // namespace vk
