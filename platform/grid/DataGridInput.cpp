// The data grid's keys and mouse: Enter to the next column, F7 and double clicks asking for a
// pick, the row keys (DataGridRows.cpp), hot tracking (see DataGrid.h).
#include "grid/DataGrid.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>

namespace vk {

void DataGrid::moveToNextColumn(bool back)
{
    const QModelIndex cur = currentIndex();
    if (!cur.isValid())
        return;
    const int step = back ? -1 : 1;
    int column = nextVisibleColumn(cur.column(), step);
    int row = cur.row();
    if (column < 0) {
        // Past the last column: the first one of the next row (the last of the previous one).
        row += step;
        if (row < 0 || row >= model_->rowCount())
            return;
        const QHeaderView *h = horizontalHeader();
        for (int visual = back ? h->count() - 1 : 0; visual >= 0 && visual < h->count() && column < 0; visual += step)
            if (!h->isSectionHidden(h->logicalIndex(visual)))
                column = h->logicalIndex(visual);
        if (column < 0)
            return;
    }
    setCurrentIndex(model_->index(row, column));
}

void DataGrid::keyPressEvent(QKeyEvent *e)
{
    const QModelIndex cur = currentIndex();
    if (rowKey(e))
        return;
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (enterToNext_ && state() != EditingState) {
            moveToNextColumn(e->modifiers() & Qt::ShiftModifier);
            return;
        }
        break;
    case Qt::Key_F7:
        if (cur.isValid()) {
            emit pickRequested(cur.row(), cur.column());
            return;
        }
        break;
    default: break;
    }
    QTableView::keyPressEvent(e);
}

void DataGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    // Enter in an editor commits it; with the option on it also moves on, Shift+Enter back.
    if (enterToNext_ && hint == QAbstractItemDelegate::SubmitModelCache) {
        QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
        moveToNextColumn(QGuiApplication::keyboardModifiers() & Qt::ShiftModifier);
        return;
    }
    QTableView::closeEditor(editor, hint);
}

void DataGrid::mouseDoubleClickEvent(QMouseEvent *e)
{
    const QModelIndex index = indexAt(e->position().toPoint());
    if (index.isValid()) {
        const GridColumn &c = columns_->at(index.column());
        if (!(model_->flags(index) & Qt::ItemIsEditable) || (!c.script.isEmpty() && !c.editsAsDate())) {
            setCurrentIndex(index);
            emit pickRequested(index.row(), index.column());
            return;
        }
    } else if (rowsEditable() && dataSet()->isEmpty() && dataSet()->state() == DataSetState::Browse) {
        // An empty grid has no cell to click: the double click starts its first row.
        appendRow();
        return;
    }
    QTableView::mouseDoubleClickEvent(e);
}

bool DataGrid::editorKeyPressed(QWidget *editor, QKeyEvent *key)
{
    if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        editorCaret_ = line->cursorPosition();
        editorText_ = line->text();
    }
    return editorKeyFilter_ && editorKeyFilter_(editor, key);
}

void DataGrid::mouseMoveEvent(QMouseEvent *e)
{
    if (hotTrack_)
        setHotRow(rowAt(e->position().toPoint().y()));
    QTableView::mouseMoveEvent(e);
}

void DataGrid::leaveEvent(QEvent *e)
{
    setHotRow(-1);
    QTableView::leaveEvent(e);
}

} // namespace vk
