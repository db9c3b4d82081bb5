// Imports into a dataset through the columns a grid shows: sheet rows appended by their titles,
// a two-level sheet filling upper records and their lines, existing rows changed by a key column,
// and rows of text files. Values go through assignCell; a cell that cannot be stored is left out
// and the import goes on. The file is read whole before anything is stored.
#pragma once

#include "exchange/ExchangeColumn.h"
#include "exchange/SheetData.h"
#include "exchange/TextImport.h"

#include <functional>

namespace vk {

class DataSet;

// Told before each row: its number and the rows in all (-1 when not known); what it shows is
// built only where it is shown: most rows' are never.
using ProgressLine = std::function<void(int row, int count)>;

// A value an import could not store (a text no list shows, a number a field refuses): its sheet
// row or file line, its column's caption and the text, so that the user can be told where.
struct RefusedCell {
    int row = 0;
    QString caption;
    QString text;
};
using RefusedCells = QList<RefusedCell>;

// What an import could not take: values left out of the rows that came in, and the row or line
// whose record the dataset refused, which ended the import (0 when none did).
struct ImportReport {
    RefusedCells refused;
    int stoppedAt = 0;
};

// Appends one record per sheet row that is not blank. Row 1 holds titles when any column's
// caption (letter case aside) stands in it; otherwise the data start in row 1 and the writable
// columns take the sheet columns in order. Returns the number of rows appended.
int importSheetRows(const SheetData &sheet, DataSet &ds, const ExchangeColumns &columns,
                    const ProgressLine &progress = {}, ImportReport *report = nullptr);

// Changes the records whose keyField equals the sheet's key column; read-only columns only when
// "/" + field + "/" stands in editableFields; the key column is not written back. Sheet rows whose
// key is not found are skipped.
// Returns the number of records changed; -1 when no column shows keyField.
int importSheetEdits(const SheetData &sheet, const QString &keyField, const QString &editableFields, DataSet &ds,
                     const ExchangeColumns &columns, const ProgressLine &progress = {}, ImportReport *report = nullptr);

// Appends the rows of a text file; a column takes the first name equal to its caption (letter
// case aside). With specFile, texts go as texts and the upper-record texts into the fields of
// ds's master record, which must be in edit or insert state (ExchangeError before anything is
// stored otherwise). Returns the number of rows appended.
int importTextRows(const TextImportData &data, DataSet &ds, const ExchangeColumns &columns, bool specFile,
                   const ProgressLine &progress = {}, ImportReport *report = nullptr);

} // namespace vk
