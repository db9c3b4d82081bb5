// What a source pick or a bar-code pull needs of the window that takes the
// rows: its server, the calling field's definition row, its grids' datasets
// and columns, the bulk-fill mark, the data lock and the working panel. The
// bill window answers it; tests may use a plain one.
#pragma once

#include "dataset/Variant.h"

#include <QString>
#include <QStringList>

#include <functional>

class IKQW;
class QWidget;

namespace vk {
class DataSet;
}

class SourcePickHost {
public:
    virtual ~SourcePickHost() = default;
    virtual QWidget *Window() = 0;
    virtual IKQW *Server() = 0;
    // "CDS" on the calling field's definition row (FMasterFilter, FFormatStr); null without one.
    virtual vk::DataSet *DefinitionRow() = 0;
    // The dataset the named grid shows; null when there is no such grid.
    virtual vk::DataSet *GridDataSet(const QString &gridName) = 0;
    // A dataset of the window by name.
    virtual vk::DataSet *FindDataSet(const QString &name) = 0;

    virtual void SetBulkFill(bool on) = 0;
    virtual void LockData() = 0;
    virtual void UnlockData() = 0;
    // The working panel: false when it showed already (the caller then leaves it alone).
    virtual bool BeginLongUp() = 0;
    virtual void EndLongUp() = 0;
    virtual void LongUpStep(int row, int count) = 0;

    // The target's grid ("F" + dataset name) off its data source during a fill, and back.
    virtual void DetachGrid(vk::DataSet &target) = 0;
    virtual void AttachGrid(vk::DataSet &target) = 0;
    // Whether the target's grid has a column for field with an update handler; keyList: the
    // column's drop-down list dataset (null without one).
    virtual bool ColumnUpdates(vk::DataSet &target, const QString &field, vk::DataSet **keyList) = 0;
    // Runs that handler as if the value had been entered.
    virtual void RunColumnUpdate(vk::DataSet &target, const QString &field, const QString &text,
                                 const vk::Variant &value) = 0;
    // What to do, later and only while the window stands, with the lines (keys: their VKI) whose
    // record locks another user took first: they go, and the user is told.
    virtual std::function<void(const QStringList &keys)> RefusedLocksHandler(vk::DataSet &target) = 0;
};
