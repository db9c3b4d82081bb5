// Where a formula run meets the grid of its dataset: the column of a field, and the
// total "SumList(" takes.
#pragma once

#include <QString>

namespace vk {
class DataGrid;
class DataSet;
} // namespace vk

// The grid when it shows the dataset, with its column of the field; null otherwise.
vk::DataGrid *FormulaGridColumn(vk::DataGrid *grid, const vk::DataSet &ds, const QString &field, int &column);

// The sum the column's footer shows, when it has one; else the total over the dataset's rows.
long double FormulaColumnTotal(vk::DataGrid *grid, vk::DataSet &ds, const QString &field);
