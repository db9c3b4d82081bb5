// The commands of key-lookup column scripts: lookups that write values of the
// entered key into other fields of the same detail row, checks, and the SQL lookup.
#pragma once

#include "windowparts/FieldScript.h"

#include "grid/GridColumn.h"
#include "grid/UpdateData.h"

#include <QRecursiveMutex>

#include <functional>
#include <mutex>

class TFBILL;
namespace vk {
class DataGrid;
class DataSet;
class Field;
} // namespace vk

// One run of a column's script.
struct ColumnRun {
    TFBILL &bill;
    vk::DataGrid &grid;
    vk::GridColumn column; // the sender, as it was when the entry began
    vk::DataSet &row;      // the grid's dataset at the entered row
    vk::UpdateData &data;
    std::unique_lock<QRecursiveMutex> &lock;
};

// Runs one command of the column handler; Stop ends the script.
fieldscript::Step RunColumnCommand(ColumnRun &run, const fieldscript::ScriptCall &call);

// Fires the update-data handler of the grid's column for `target` with the row's
// value, the data lock released meanwhile; nothing when the column has none.
void ColumnCascade(ColumnRun &run, const QString &target);

// A field named by a script: "dataset.field" of a window dataset, or a field of
// the row. A name that finds nothing raises an error naming it.
vk::Field &ScriptField(ColumnRun &run, const QString &reference);
