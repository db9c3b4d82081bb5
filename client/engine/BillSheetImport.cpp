/*
 * Imports a two-level sheet into a header dataset and its line dataset. Each sheet column is first
 * mapped, by its row-1 mark and row-2 caption, to a column of the master or detail list, and then
 * each data row is written cell by cell. A change of value in column 1 closes the header record,
 * and every row posts one line record. A failure in one cell is swallowed and leaves the other
 * cells to go on.
 */
#include "engine/BillSheetImport.h"

#include "dataset/DataSet.h"
#include "exchange/CellAssignment.h"
#include "exchange/ImportRows.h"

namespace vk {

using import_rows::editing;
using import_rows::postRecord;
using import_rows::writable;

void importSheetBill(const SheetData &sheet, DataSet &master, const ExchangeColumns &masterColumns, DataSet &detail,
                     const ExchangeColumns &detailColumns)
{
    struct MapEntry {
        bool upper;
        qsizetype index;
    };
    QList<MapEntry> map;
    for (int n = 1; n <= sheet.columnCount(); ++n) {
        const bool upper = sheet.text(1, n) == u"MAS";
        const ExchangeColumns &cols = upper ? masterColumns : detailColumns;
        const QString caption = sheet.text(2, n);
        qsizetype index = -1;
        // The first column with an equal caption wins; index stays -1 when there is none, and such
        // a sheet column is read but never assigned.
        for (qsizetype i = 0; i < cols.size() && index < 0; ++i)
            if (cols[i].caption == caption)
                index = i;
        map << MapEntry{upper, index};
    }
    if (!editing(master))
        master.append();
    for (int r = 3; r <= sheet.rowCount(); ++r) {
        for (qsizetype p = 0; p < map.size(); ++p) {
            const MapEntry &e = map[p];
            const int n = static_cast<int>(p) + 1;
            try {
                if (e.upper) {
                    // This applies only when sheet column 1 is an upper column: a changed value
                    // posts the current header and appends a new one unless the new value is
                    // empty.
                    if (n == 1 && r > 3 && sheet.text(r, 1) != sheet.text(r - 1, 1)) {
                        if (editing(master))
                            master.post();
                        if (!sheet.text(r, 1).isEmpty())
                            master.append();
                    }
                } else if (!editing(detail)) {
                    detail.append();
                }
                if (e.index >= 0) {
                    DataSet &ds = e.upper ? master : detail;
                    const ExchangeColumn &c = (e.upper ? masterColumns : detailColumns)[e.index];
                    const AssignmentRules rules{
                        .runScript = writable(ds, c), .asText = false, .keepOnPickMiss = true, .stripLineFeeds = true};
                    assignCell(ds, c, sheet.cell(r, n), rules);
                }
            } catch (const std::exception &) {
                // one sheet column's trouble stays with it
            }
        }
        if (editing(detail))
            postRecord(detail);
    }
}

} // namespace vk
