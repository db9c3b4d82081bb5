// The bill window's detail grids: the handlers the builder binds to columns,
// and file paths (cells and header editors) opened as documents.
#include "bills/UBill.h"

#include "common/Captions.h"
#include "dataset/Field.h"
#include "engine/OpenFilePath.h"
#include "forms/MessageBox.h"
#include "grid/DataGrid.h"
#include "grid/GridColumns.h"

namespace {

// Keys join the grid's object name, a "!" and the lowercased field name, so the field's case does
// not matter but the grid's does; for example grid "FCdss" and field "FQty" give "FCdss!fqty".
QString HandlerKey(const vk::DataGrid &grid, const QString &fieldName)
{
    return grid.objectName() + QLatin1Char('!') + fieldName.toLower();
}

} // namespace

// Handlers are stored per grid and field, and a field may hold several; binding the same handler
// twice to the same field does nothing.
void TFBILL::BindDetailHandler(vk::DataGrid &grid, const QString &fieldName, const QString &handler)
{
    const QString key = HandlerKey(grid, fieldName);
    if (detailHandlers_.contains(key, handler))
        return;
    detailHandlers_.insert(key, handler);
    // A new binding makes the cached handler lists in DetailHandlers stale, so the cache is
    // emptied.
    handlersSeen_.clear();
    if (handler == QLatin1String("FCdssCellClick")) {
        // Several fields of one grid may bind the click handler, but the grid connects its click
        // signal once; the property marks the connection, so one click opens a file only once.
        if (!grid.property("BillCellClick").toBool()) {
            grid.setProperty("BillCellClick", true);
            connect(&grid, &QAbstractItemView::clicked, this,
                    [this, g = &grid](const QModelIndex &index) { FCdssCellClick(*g, index.row(), index.column()); });
        }
        return;
    }
    // Field scripts and formulas run from the column's update-data hook, on the edited line,
    // before the grid stores the value or moves on.
    if (handler == QLatin1String("ColumnUpdateData") || handler == QLatin1String("ColumnComboBoxUpdateData") ||
        handler == QLatin1String("FAmountChange"))
        BindColumnUpdateData(grid, fieldName);
    if (handler == QLatin1String("FSetSizeChange"))
        if (vk::DataSet *ds = grid.dataSet())
            if (vk::Field *f = ds->findField(fieldName))
                f->setOnChange([this](vk::Field &changed) { FSetSizeChange(changed); });
    // The change query of a text field (UBillChangeQuery.cpp); its failure ends it with a box.
    if (handler == QLatin1String("SDataChange"))
        if (vk::DataSet *ds = grid.dataSet())
            if (vk::Field *f = ds->findField(fieldName))
                f->setOnChange([this](vk::Field &changed) {
                    // An abort ends the change query quietly, while any other failure is shown in
                    // an error box owned by this window.
                    try {
                        SDataChange(changed);
                    } catch (const vk::AbortError &) {
                    } catch (const std::exception &e) {
                        vk::messageBox(QString::fromUtf8(e.what()), vk::CaptionError, vk::MsgButtons::Ok,
                                       vk::MsgIcon::Error, vk::ModalResult::None, true, this);
                    }
                });
}

// Recent answers are kept in a small list that is searched linearly, holding at most 16 entries;
// when it is full, the whole list is dropped rather than its oldest entry.
QStringList TFBILL::DetailHandlers(const vk::DataGrid &grid, const QString &fieldName) const
{
    constexpr size_t kSeen = 16;
    const QString gridName = grid.objectName();
    for (const HandlersSeen &seen : handlersSeen_)
        if (seen.field == fieldName && seen.gridName == gridName)
            return seen.handlers;
    QStringList handlers = detailHandlers_.values(HandlerKey(grid, fieldName));
    if (handlersSeen_.size() >= kSeen)
        handlersSeen_.clear();
    handlersSeen_.push_back({gridName, fieldName, handlers});
    return handlers;
}

// Only columns flagged as file paths open anything, and the cell's displayed text, trimmed, is
// taken as the path.
void TFBILL::FCdssCellClick(vk::DataGrid &grid, int row, int column)
{
    if (column < 0 || column >= grid.columns().count() || !grid.columns().at(column).filePath)
        return;
    OpenFilePath(grid.model()->index(row, column).data(Qt::DisplayRole).toString().trimmed());
}

void TFBILL::OpenFilePath(const QString &path)
{
    if (path.isEmpty())
        return;
    ::OpenFilePath(path, this);
}
