// GridDelegate: how a grid paints and edits its cells. Painting adds the hot-tracked row and the
// current-row highlight under the window's cell colours. Editors follow the column: a pick list
// for key/pick-list columns, the lookup drop-down for lookup columns, a date editor for date
// fields and "DateTime" script columns, a plain line for the rest (numbers are read back through
// the column's pattern by the model).
#pragma once

#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>

namespace vk {

class DataGrid;

class GridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit GridDelegate(DataGrid *grid);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;
    // The editor open on a cell, or null.
    QWidget *editorAt(const QModelIndex &index) const;

protected:
    bool eventFilter(QObject *object, QEvent *event) override;
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    QWidget *editorFor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const;

    DataGrid *grid_;
    mutable QPointer<QWidget> editor_;
    mutable QPersistentModelIndex editorIndex_;
};

} // namespace vk
