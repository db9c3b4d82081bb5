// The lines a rule command walks: every live row of a window dataset in its natural order, the
// stored fields only, as a copy of its data would hold them. Read in place: the window's cursor
// stays where it was and no row is copied.
#pragma once

#include "dataset/DataSet.h"

#include <vector>

class StoredRows {
public:
    // A closed dataset fails as taking its data does.
    explicit StoredRows(const vk::DataSet &ds);
    const std::vector<vk::Bookmark> &rows() const { return rows_; }
    // The index of a stored field; DataSetError for any other name, as a copy would answer.
    int field(const QString &name) const;
    // Field::value, Field::isNull and Field::asFloat of a row.
    vk::Variant value(vk::Bookmark row, int field) const { return ds_.valueAt(row, field); }
    bool isNull(vk::Bookmark row, int field) const { return value(row, field).isNullOrUnassigned(); }
    double number(vk::Bookmark row, int field) const;

private:
    const vk::DataSet &ds_;
    std::vector<vk::Bookmark> rows_;
};
