// The data grid's row keys, as data grids of desktop database programs have them: Down past the
// last row appends a row, Insert inserts one before the current row, Ctrl+Delete deletes the
// current row after a question, and Esc throws away the row's edit (a new row goes again). The
// row being edited is posted when the user leaves it (see DataSetTableModel::setHoldRowEdits).
#include "grid/DataGrid.h"

#include "grid/FrozenColumnsView.h"

#include "forms/MessageBox.h"

#include <QApplication>
#include <QKeyEvent>

namespace vk {

void DataGrid::setReadOnly(bool on)
{
    setEditTriggers(on ? NoEditTriggers : DoubleClicked | EditKeyPressed | AnyKeyPressed);
    if (frozenView_)
        frozenView_->setEditTriggers(editTriggers());
}

bool DataGrid::rowsEditable() const
{
    const DataSet *ds = dataSet();
    return !isReadOnly() && ds && ds->active() && !ds->readOnly();
}

bool DataGrid::rowEditPending() const
{
    return rowsEditable() && (dataSet()->state() == DataSetState::Edit || dataSet()->state() == DataSetState::Insert);
}

bool DataGrid::event(QEvent *e)
{
    // While a cell or a row has an edit to throw away, Esc is the grid's, not a window's action.
    if (e->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(e);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier &&
            (state() == EditingState || rowEditPending())) {
            e->accept();
            return true;
        }
    }
    return QTableView::event(e);
}

bool DataGrid::rowKey(QKeyEvent *e)
{
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    switch (e->key()) {
    case Qt::Key_Down: {
        if (mods != Qt::NoModifier || !rowsEditable())
            return false;
        const QModelIndex cur = currentIndex();
        const int rows = model_->rowCount();
        if (rows > 0 && (!cur.isValid() || cur.row() < rows - 1))
            return false;
        appendRow();
        return true;
    }
    case Qt::Key_Insert:
        if (mods != Qt::NoModifier || !rowsEditable())
            return false;
        insertRowHere();
        return true;
    case Qt::Key_Delete:
        if (mods != Qt::ControlModifier || !rowsEditable())
            return false;
        deleteRow();
        return true;
    case Qt::Key_Escape:
        if (mods != Qt::NoModifier || state() == EditingState || !rowEditPending())
            return false;
        dataSet()->cancel();
        showCurrentRecord();
        return true;
    default: return false;
    }
}

void DataGrid::finishEditor(QAbstractItemDelegate::EndEditHint hint)
{
    if (state() != EditingState)
        return;
    QWidget *editor = indexWidget(currentIndex());
    if (!editor)
        return;
    if (hint != QAbstractItemDelegate::RevertModelCache)
        commitData(editor);
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void DataGrid::appendRow()
{
    newRow(true);
}

void DataGrid::insertRowHere()
{
    newRow(false);
}

void DataGrid::newRow(bool atEnd)
{
    DataSet *ds = dataSet();
    const QModelIndex cur = currentIndex();
    const int column = cur.isValid() ? cur.column() : nextVisibleColumn(-1, 1);
    finishEditor(QAbstractItemDelegate::SubmitModelCache);
    // An untouched new row stays the one (at the end, for an append).
    if (ds->state() == DataSetState::Insert && (!ds->modified() || model_->newRowUntouched()) &&
        (!atEnd || model_->insertRow() == model_->rowCount() - 1))
        return;
    try {
        if (atEnd)
            ds->append();
        else
            ds->insert();
    } catch (const AbortError &) {
        return;
    } catch (const std::exception &e) {
        rowChangeRefused(QString::fromUtf8(e.what()));
        return;
    }
    setCurrentIndex(model_->index(model_->insertRow(), std::max(column, 0)));
    model_->noteNewRow(); // as the window's defaults and row handlers left it
}

void DataGrid::submitEditor()
{
    finishEditor(QAbstractItemDelegate::SubmitModelCache);
}

bool DataGrid::dropUntouchedNewRow()
{
    if (!rowsEditable() || !model_->newRowUntouched())
        return false;
    finishEditor(QAbstractItemDelegate::SubmitModelCache);
    if (!model_->newRowUntouched()) // the editor held a typed value
        return false;
    dataSet()->cancel();
    showCurrentRecord();
    return true;
}

void DataGrid::focusLeft(QWidget *from, QWidget *to)
{
    // Leaving the grid for another control of its window drops the row the user added and left
    // untouched; its cell editors are the grid's, and a box or popup is no leaving.
    if (!from || !to || (from != this && !isAncestorOf(from)) || to == this || isAncestorOf(to) ||
        to->window() != window())
        return;
    dropUntouchedNewRow();
}

void DataGrid::deleteRow()
{
    DataSet *ds = dataSet();
    if (ds->isEmpty() && ds->state() != DataSetState::Insert)
        return;
    finishEditor(QAbstractItemDelegate::RevertModelCache);
    QPointer<DataGrid> self(this);
    const ModalResult answer = messageBox(QStringLiteral(u"删除当前记录吗?"), QStringLiteral(u"提问"),
                                          MsgButtons::YesNo, MsgIcon::Question, ModalResult::No, true, this);
    // The question ran the event loop: the grid or its dataset may have gone meanwhile.
    if (!self || answer != ModalResult::Yes || dataSet() != ds || !rowsEditable())
        return;
    try {
        ds->deleteRecord();
    } catch (const AbortError &) {
    } catch (const std::exception &e) {
        rowChangeRefused(QString::fromUtf8(e.what()));
    }
}

void DataGrid::showCurrentRecord()
{
    const DataSet *ds = dataSet();
    if (!ds || !ds->active())
        return;
    const int row = model_->insertRow() >= 0 ? model_->insertRow() : model_->toModel(ds->recNo() - 1);
    if (row < 0 || row >= model_->rowCount())
        return;
    setCurrentIndex(model_->index(row, std::max(currentIndex().column(), 0)));
}

void DataGrid::rowChangeRefused(const QString &error)
{
    // The row the user left could not be posted: back to it, and say why.
    showCurrentRecord();
    if (!error.isEmpty()) // an aborted post has been told already, or is silent by design
        messageBox(error, QStringLiteral(u"错误"), MsgButtons::Ok, MsgIcon::Error, ModalResult::None, true, this);
}

} // namespace vk
