// Formula runs and their grids (see FormulaGrids.h).
#include "windowparts/FormulaGrids.h"

#include "windowparts/BillFormulaRun.h"

#include "grid/DataGrid.h"
#include "grid/FooterTotals.h"
#include "grid/GridColumns.h"

vk::DataGrid *FormulaGridColumn(vk::DataGrid *grid, const vk::DataSet &ds, const QString &field, int &column)
{
    column = -1;
    if (!grid || grid->dataSet() != &ds)
        return nullptr;
    column = grid->columns().indexOfField(field);
    return column < 0 ? nullptr : grid;
}

long double FormulaColumnTotal(vk::DataGrid *grid, vk::DataSet &ds, const QString &field)
{
    int column = -1;
    // A fill that holds the views back leaves the footer behind its rows.
    if (!ds.controlsDisabled() && FormulaGridColumn(grid, ds, field, column) && grid->footerTotals() &&
        grid->columns().at(column).footer == vk::FooterKind::Sum) {
        const vk::Variant total = grid->footerTotals()->total(column);
        if (!total.isNullOrUnassigned())
            return total.toDouble();
    }
    // Without a footer the rows are counted, the current row's edit included.
    return DataSetColumnTotal(ds, field);
}
