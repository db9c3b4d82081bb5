// A cell typed into and not left yet gives its value to its line before a toolbar action
// reads the lines: the toolbar's buttons take no focus, so nothing else closes its editor.
#pragma once

#include "bills/UBill.h"
#include "grid/DataGrid.h"

#include <QList>
#include <QPointer>

inline void SubmitOpenCells(TFBILL &bill)
{
    // The column's hook runs on the way in and may take the window along.
    QList<QPointer<vk::DataGrid>> grids;
    for (vk::DataGrid *grid : bill.findChildren<vk::DataGrid *>())
        grids << grid;
    for (const QPointer<vk::DataGrid> &grid : grids)
        if (grid)
            grid->submitEditor();
}
