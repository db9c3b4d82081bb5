// The list window's layout rows: the user's column order, widths, visibility,
// colour rules and frozen columns, kept per user, module and window kind in
// the company database's GridSeting table.
#pragma once

#include "grid/GridModel.h"

#include <QString>

namespace vk {
class DataGrid;
}

// The grid and tree names the rows are stored under.
inline const QString ListGridName = QStringLiteral("DBGridEh1");
inline const QString ListTreeName = QStringLiteral("dxDBTreeView1");

// The window kind of the rows: the module class, followed by the mode digit
// in the picker modes (1 and 2). The mode-5 list shares the bare class.
QString GridSetingFromType(const QString &moduleClass, int pickMode);
// The rows of one user, module and window kind (every value quoted).
QString GridSetingSelectSql(const QString &user, const QString &module, const QString &fromType);
QString GridSetingDeleteSql(const QString &user, const QString &module, const QString &fromType);
// The empty result whose shape new rows take and through which they are stored.
inline const QString GridSetingProbeSql = QStringLiteral("select * from GridSeting where 1=-1");

// The colours of a list cell: the row's "FRowColor" for the text, negative
// numbers in red, and the column's colour rule for the background.
vk::CellColors ListCellColors(const vk::DataGrid &grid, const vk::CellInfo &cell);
