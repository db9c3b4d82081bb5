// What the commands of one "合并到表" run share: the window, its grids and
// datasets found by the names the script gives (a missing one is the module's
// definition at fault, told before any line changes), the progress step and
// the column update calls, and what the frame does at the end.
#pragma once

#include "bills/UBill.h"

#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "grid/DataGrid.h"

#include <QStringList>

#include <stdexcept>

// The command cannot run with its definition: the module's configuration-error message.
class MergeDefinitionError : public std::runtime_error {
public:
    explicit MergeDefinitionError(const QString &reason)
        : std::runtime_error(reason.toStdString())
    {}
};

// The command refuses the data it found (told as it is, nothing changed).
class MergeRefusal : public std::runtime_error {
public:
    explicit MergeRefusal(const QString &text)
        : std::runtime_error(text.toStdString())
    {}
};

class MergeRun {
public:
    explicit MergeRun(TFBILL &bill)
        : bill(bill)
    {}
    TFBILL &bill;
    // Grids whose footer sums are run through their columns at the end.
    QStringList footerGrids;
    // The secondary stock the last SumtoBill named; it gets its first data back at the end.
    QString stor2DataSet;

    vk::DataGrid &Grid(const QString &key, const QString &name) const
    {
        vk::DataGrid *grid = name.isEmpty() ? nullptr : bill.DetailGrid(name);
        if (!grid || !grid->dataSet() || !grid->dataSet()->active())
            throw MergeDefinitionError(QStringLiteral(u"%1：窗口没有表格“%2”").arg(key, name));
        return *grid;
    }
    vk::DataSet &DataSet(const QString &key, const QString &name) const
    {
        vk::DataSet *ds = name.isEmpty() ? nullptr : bill.FindDataSet(name);
        if (!ds || !ds->active())
            throw MergeDefinitionError(QStringLiteral(u"%1：窗口没有数据集“%2”").arg(key, name));
        return *ds;
    }
    static vk::Field &Need(const vk::DataSet &ds, const QString &key, const QString &field)
    {
        vk::Field *f = field.isEmpty() ? nullptr : ds.findField(field);
        if (!f)
            throw MergeDefinitionError(QStringLiteral(u"%1：数据集“%2”没有字段“%3”").arg(key, ds.name, field));
        return *f;
    }
    static void SameCount(const QString &keys, const QStringList &a, const QStringList &b)
    {
        if (a.size() != b.size())
            throw MergeDefinitionError(
                QStringLiteral(u"%1 的项数不相等（%2 对 %3）").arg(keys).arg(a.size()).arg(b.size()));
    }
    // A progress step over the dataset being walked.
    void Step(const vk::DataSet &ds) const { bill.LongUpStep(ds.recNo(), ds.recordCount()); }
    void Call(vk::DataGrid *grid, const QString &field) const { bill.ColumnUpdateCall(grid, field); }
};

namespace merge {

inline double Num(const vk::Field &f)
{
    return f.isNull() ? 0 : f.asFloat();
}

inline void Edit(vk::DataSet &ds)
{
    if (ds.state() != vk::DataSetState::Edit && ds.state() != vk::DataSetState::Insert)
        ds.edit();
}

inline void Post(vk::DataSet &ds)
{
    if (ds.state() == vk::DataSetState::Edit || ds.state() == vk::DataSetState::Insert)
        ds.post();
}

// "/"-list items of a parameter value.
inline QStringList Items(const QString &value)
{
    QStringList out;
    for (const QString &item : value.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        if (!item.trimmed().isEmpty())
            out << item.trimmed();
    return out;
}

// The dataset's delete events are off while it lives (lines deleted by a command are no user's deletes).
class DeleteEventsOff {
public:
    explicit DeleteEventsOff(vk::DataSet &ds)
        : ds_(ds)
        , before_(std::exchange(ds.beforeDelete, {}))
        , after_(std::exchange(ds.afterDelete, {}))
    {}
    ~DeleteEventsOff()
    {
        ds_.beforeDelete = std::move(before_);
        ds_.afterDelete = std::move(after_);
    }
    DeleteEventsOff(const DeleteEventsOff &) = delete;
    DeleteEventsOff &operator=(const DeleteEventsOff &) = delete;

private:
    vk::DataSet &ds_;
    vk::DataSet::Handler before_, after_;
};

} // namespace merge
