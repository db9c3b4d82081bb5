// Layout of the bill window's detail grids (see BillGridLayout.h).
#include "engine/BillGridLayout.h"

#include "engine/BillForm.h"

#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "grid/DataGrid.h"
#include "grid/GridColumns.h"

namespace {

// A data value inside a filter text: quotes doubled.
QString FilterText(const QString &value)
{
    // For example, O'Neil becomes 'O''Neil', so the value cannot end the quoted filter early.
    return QLatin1Char('\'') + QString(value).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

// A missing field reads as empty text, which finds no grid and no column.
QString Text(const vk::DataSet &ds, const char *field)
{
    const vk::Field *f = ds.findField(QString::fromLatin1(field));
    return f ? f->asString() : QString();
}

} // namespace

// Saves CDS's filter and filter flag, then narrows CDS to each size field's definition rows to
// find the column in the grid named by FTableType.
void ApplySizeSets(BillForm &form, vk::DataSet &cds)
{
    vk::DataSet *sizes = form.DetailDataSet(QStringLiteral("Cdss2"));
    if (!sizes || !sizes->active() || !sizes->findField(QStringLiteral("FSetSizeID")))
        return;
    const QString filter = cds.filter();
    const bool filtered = cds.filtered();
    // The loop starts at Cdss2's current row, not at its first row. The rewind at the end leaves
    // Cdss2 on its first row for the next caller.
    for (; !sizes->eof(); sizes->next()) {
        const QString sizeField = Text(*sizes, "FSetSizeID");
        cds.setFilter(QStringLiteral("FFiled=") + FilterText(sizeField));
        cds.setFiltered(true);
        for (cds.first(); !cds.eof(); cds.next()) {
            vk::DataGrid *grid = form.DetailGrid(Text(cds, "FTableType"));
            const int at = grid ? grid->columns().indexOfField(sizeField) : -1;
            if (at < 0)
                continue;
            vk::GridColumn c = grid->columns().at(at);
            const qsizetype bar = c.title.indexOf(QLatin1Char('|'));
            // For example, "Size|S1" with FSetSize "M" becomes "Size|M". A title without a bar
            // becomes just "M".
            c.title = (bar < 0 ? QString() : c.title.left(bar + 1)) + Text(*sizes, "FSetSize");
            c.readOnly = false;
            grid->columns().set(at, c);
        }
    }
    // CDS is restored to its earlier filter, whether or not that filter was active.
    cds.setFilter(filter);
    cds.setFiltered(filtered);
    sizes->first();
}

void SetGridIndex(BillForm &form)
{
    vk::DataSet &rows = form.GridSeting();
    if (!rows.active() || !rows.findField(QStringLiteral("GridName")) || !rows.findField(QStringLiteral("ColIndex")))
        return;
    // Ordering by GridName;ColIndex makes each grid's moves happen in rising position order, so
    // earlier placements are not disturbed by later ones.
    rows.setIndexFieldNames(QStringLiteral("GridName;ColIndex"));
    for (rows.first(); !rows.eof(); rows.next()) {
        vk::DataGrid *grid = form.DetailGrid(Text(rows, "GridName"));
        if (!grid)
            continue;
        vk::GridColumns &columns = grid->columns();
        const int tag = rows.fieldByName(QStringLiteral("FIndex")).asInteger();
        int at = -1;
        // The first column whose tag equals the row's FIndex is the one moved.
        for (int i = 0; i < columns.count() && at < 0; ++i)
            if (columns.at(i).tag == tag)
                at = i;
        if (at < 0)
            continue;
        const int colIndex = rows.fieldByName(QStringLiteral("ColIndex")).asInteger();
        // A position that is negative or past the end puts the column last.
        const int to = colIndex >= columns.count() || colIndex < 0 ? columns.count() - 1 : colIndex;
        columns.move(at, to);
        vk::GridColumn c = columns.at(to);
        c.visible = rows.fieldByName(QStringLiteral("FDisplay")).asBoolean() && c.mayShow;
        c.colorRule = Text(rows, "FSetDisplayColor");
        // Hidden columns keep their current width, so showing one again does not bring back a zero
        // saved width.
        if (c.visible)
            c.width = rows.fieldByName(QStringLiteral("FWidth")).asInteger();
        columns.set(to, c);
    }
    // Clears the ordering so later readers of GridSeting see its natural order.
    rows.setIndexFieldNames(QString());
}
