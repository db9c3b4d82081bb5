// What the MRP window builder fills: the parts of the MRP run window that the
// builder finds by name, the texts it leaves for the window, and the handlers
// it binds. The MRP window (client/bills) implements it.
#pragma once

#include <QString>

class QGroupBox;
class QWidget;

namespace vk {
class DataGrid;
class DataSet;
} // namespace vk

class MrpForm {
public:
    virtual ~MrpForm() = default;

    virtual QWidget &Window() = 0;
    // The mode of the bill the window runs for ("添加" copies template rows).
    virtual QString Mode() const = 0;
    virtual int FFontRatio() const = 0;
    // The MRP record, loaded by the caller.
    virtual vk::DataSet &Cds1() = 0;
    // "Cdss", "Cdss2", "Cdss3"; null for other names.
    virtual vk::DataSet *DetailDataSet(const QString &name) = 0;
    // "FCdss", "FCdss3"; null for a table type without a grid.
    virtual vk::DataGrid *DetailGrid(const QString &name) = 0;
    virtual vk::DataSet &GridSeting() = 0;
    // Datasets the builder makes ("CDS", "TC" + id), owned by the window; FindDataSet also
    // finds Cds1 and the detail datasets.
    virtual vk::DataSet &AddDataSet(const QString &name) = 0;
    virtual vk::DataSet *FindDataSet(const QString &name) = 0;
    virtual QGroupBox &P() = 0;
    // Check boxes stay read-only while saving is off.
    virtual bool SaveEnabled() const = 0;

    // The server's date (and time) for a date default, asked again when an answer is lost; 0 when
    // none came (the user is told once).
    virtual double ServerDateDefault(bool withTime) = 0;

    virtual void SetModuleID(const QString &module) = 0;
    virtual void AddGridName(const QString &grid) = 0;
    virtual void SetStockField(const QString &field) = 0;
    // The formula handler of a number column with a formula text, and the window's
    // dataset handlers (defaults of new rows, field changes, post errors).
    virtual void BindFormulaColumn(vk::DataGrid &grid, int column) = 0;
    virtual void BindDataSetHandlers() = 0;
    // Moves the grids' columns to the user's stored positions.
    virtual void SetGridIndex() = 0;
};
