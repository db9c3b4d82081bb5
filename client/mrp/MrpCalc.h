// The requirement run of the MRP window ("转入"): explodes the requirement
// tree (rows linked by "keys" and "pans") into gross and net quantities,
// production extras, stock allocation, rounding, backward dates and, in
// summary mode, totals per item in the result rows. Only the datasets given
// change; nothing reaches the server.
#pragma once

#include <QHash>
#include <QString>

#include <functional>
#include <stdexcept>

namespace vk {
class DataSet;
class Variant;
}

// A bill of material that loops or names a parent that is not there: the
// run refuses it before any quantity changes.
class MrpCycleError : public std::runtime_error {
public:
    explicit MrpCycleError(const QString &item);
    const QString &Item() const { return item_; }

private:
    QString item_;
};

struct MrpCalcInput {
    vk::DataSet *Tree = nullptr;    // the requirement rows (Cdss)
    vk::DataSet *Header = nullptr;  // the MRP header (Cds1)
    vk::DataSet *Results = nullptr; // the result rows (Cdss3)
    // The item list of the SUBVKI column (MADETYPE, Roundint, QJMOD) and its key field.
    vk::DataSet *Items = nullptr;
    QString ItemKeyField;
    // The stock rows (KQTY per item): the field of the requirement row holding the item
    // and the stock list's key field. Null: stock is not considered.
    vk::DataSet *Stock = nullptr;
    QString StockRowField, StockKeyField;
    // Production parameters (VKI, MINQTY, MAXQTY, MUQTY); null when not loaded.
    vk::DataSet *Params = nullptr;
    int Digits = 6;
    int StockMode = 0;
    // Per walked row and per reset result row ("正在操作第" … lines); may be empty.
    std::function<void(int stage, int row, int count)> Progress;
    // The QTY column's update handler of the result grid, run after a total changes.
    std::function<void(vk::DataSet &results, const vk::Variant &total)> ResultQtyHandler;
    int *ActiveRows = nullptr; // -1: not counted
    // Without production parameters a row's extra is what it held before the window's first run
    // added PMCYTQTY to it: kept here by row, so that a rerun does not add it again. Null: the
    // extra as the row holds it.
    QHash<quint32, double> *ExtraBase = nullptr;
};

// The rounding digits of a QTY display format: the zeros right after its first "."
// (a format without "." gives 0 digits).
int MrpQtyDigits(const QString &displayFormat);

// Raises MrpCycleError before any change when the tree loops, names a missing
// parent or puts an item under itself. Runs over numbers read once from the rows
// (MrpArrayRun.h) unless the datasets need the run row by row.
void RunMrpCalculation(const MrpCalcInput &in);
// The run that reads and writes the rows field by field as it walks them; what the
// run over arrays must match.
void RunMrpCalculationRowByRow(const MrpCalcInput &in);
