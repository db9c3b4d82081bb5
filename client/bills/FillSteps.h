// What the bill window's long fills share: a progress step per row, firing a target
// column's own update handler, and reading "/"-lists of field names as dataset keys.
#pragma once

#include "dataset/Variant.h"

#include <QPointer>
#include <QString>
#include <QStringList>

class TFBILL;
namespace vk {
class DataGrid;
class DataSet;
} // namespace vk

namespace fill {

// One row of a long loop: the working panel's progress text, 1 ms of message pumping, a
// repaint and the watchdog re-armed. Raises vk::AbortError when the window went meanwhile.
void Step(TFBILL &bill, int row, int count);

// Runs the update handler bound to the grid's column of `field` with the text and value,
// as if the user had entered them; false (nothing run) when the column has none.
bool FireColumn(TFBILL &bill, vk::DataGrid *grid, const QString &field, const vk::Variant &value);

// The values of `fields` in the dataset's current row: one value, or an array for a key of
// several fields (the form locate and lookup take).
vk::Variant RowValues(const vk::DataSet &ds, const QStringList &fields);

// A "/"-list of names without its empty items.
QStringList Names(const QString &list);

// The views and header totals of a fill of many lines wait for its end, which comes on every way
// out; `on` false leaves the fill as it is. fillPostsLines: the filler posts each line once whole.
class Batch {
public:
    Batch(TFBILL &bill, bool on = true, bool fillPostsLines = false);
    ~Batch();
    Batch(const Batch &) = delete;
    Batch &operator=(const Batch &) = delete;

private:
    QPointer<TFBILL> bill_;
    bool on_;
};

// Puts the dataset into edit mode unless it is editing or inserting already.
void EditRow(vk::DataSet &ds);
bool Editing(const vk::DataSet &ds);

} // namespace fill
