// Exports and imports of a data grid as the windows offer them: the columns come from the grid,
// files are asked for through the file-dialog hook, questions and results go through message
// boxes, the progress line is the window's "Panel4"/"Label4" when it has them, and an exported
// workbook is opened with the desktop's program for it.
#pragma once

#include "exchange/ExchangeColumn.h"

#include <functional>

namespace vk {

class DataGrid;

// The grid's columns as exports and imports see them (all of them, hidden ones marked).
ExchangeColumns exchangeColumnsOf(const DataGrid &grid);

// Opens a written file with the desktop's program for it; replaceable so that tests open
// nothing. Returns whether a program took the file.
using DocumentOpener = std::function<bool(const QString &fileName)>;
DocumentOpener setDocumentOpener(DocumentOpener opener);
bool openDocument(const QString &fileName);

enum class GridExportKind {
    SelectedRows, // the checked (or selected) rows, asking whether to draw borders
    AllRows,      // every row, with the progress line
    Quick,        // titles as they are and the shown values of every row, nothing else
};

struct GridExportRequest {
    GridExportKind kind = GridExportKind::AllRows;
    QString title;           // page header; empty: none
    bool askForFile = false; // ask where to save; otherwise a new temporary file
    // The columns to write; empty: exchangeColumnsOf(grid). Windows set colour rules here.
    ExchangeColumns columns;
};

// Writes the workbook and opens it. False when nothing was written (cancelled, or a failure,
// which a message box naming the file has reported).
bool exportGrid(DataGrid &grid, const GridExportRequest &request);

// Work the window does while a workbook is read on a worker thread (the main thread only waits
// then): called again while it returns true and the read goes on. Its waits run other handlers.
using ReadSideWork = std::function<bool()>;

// Work the window does once a workbook is chosen and read, before its first row is stored (a
// replacing import clears the grid here, so that a cancelled dialog or a file that cannot be
// read leaves the lines as they were). False ends the import, nothing stored.
using BeforeRows = std::function<bool()>;

// Appends a row per sheet row ("Excel|*.xls;*.xlsx"). False when cancelled or the file could not
// be read (then the grid's dataset is as it was and a message says why).
bool importGridFromExcel(DataGrid &grid, ExchangeColumns columns = {}, const ReadSideWork &whileReading = {},
                         const BeforeRows &beforeRows = {});
// Upper records into master's dataset, lines into detail's; ends with the completion message.
bool importBillFromExcel(DataGrid &master, DataGrid &detail, const BeforeRows &beforeRows = {});
// Changes the rows found by keyField; editableFields "/F1/F2/" opens read-only columns.
bool importGridEditFromExcel(const QString &keyField, const QString &editableFields, DataGrid &grid,
                             ExchangeColumns columns = {});
// Tab-separated text ("TXT|*.txt").
bool importTabText(DataGrid &grid, ExchangeColumns columns = {});
// A fixed-layout text file read by the import layout in the action's hint.
bool importTextByLayout(const QString &hint, DataGrid &grid, ExchangeColumns columns = {});

} // namespace vk
