// The trees' accessible interface (see TreeAccessible.h). Qt's own lives in its private headers
// and cannot be extended, so trees have one of their own.
#include "grid/TreeAccessible.h"

#include "grid/AccessibleParts.h"

#include <QAccessibleWidget>
#include <QHeaderView>
#include <QPointer>
#include <QTreeView>

namespace vk {

namespace {

// The rows as the tree shows them: top rows in order, a row's children after it while it is open.
QModelIndex firstRow(const QTreeView *view)
{
    const QAbstractItemModel *model = view->model();
    if (!model)
        return QModelIndex();
    for (int r = 0; r < model->rowCount(view->rootIndex()); ++r)
        if (!view->isRowHidden(r, view->rootIndex()))
            return model->index(r, 0, view->rootIndex());
    return QModelIndex();
}

QModelIndex shownRow(const QTreeView *view, int row)
{
    QModelIndex at = row >= 0 ? firstRow(view) : QModelIndex();
    for (int i = 0; i < row && at.isValid(); ++i)
        at = view->indexBelow(at);
    return at;
}

int shownRowCount(const QTreeView *view)
{
    int n = 0;
    for (QModelIndex at = firstRow(view); at.isValid(); at = view->indexBelow(at))
        ++n;
    return n;
}

int shownRowOf(const QTreeView *view, const QModelIndex &index)
{
    const QModelIndex first = index.siblingAtColumn(0);
    int n = 0;
    for (QModelIndex at = firstRow(view); at.isValid(); at = view->indexBelow(at), ++n)
        if (at == first)
            return n;
    return -1;
}

class TreeAccessible;
TreeAccessible *treeOf(QTreeView *view);

// A column's title (row -1) or a cell, known by its shown row and its column.
class TreePart : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    TreePart(QTreeView *view, int row, int column)
        : view_(view)
        , row_(row)
        , column_(column)
    {}

    QTreeView *view() const { return view_; }
    int row() const { return row_; }
    QModelIndex index() const
    {
        return view_ && row_ >= 0 ? shownRow(view_, row_).siblingAtColumn(column_) : QModelIndex();
    }
    QWidget *editor() const
    {
        const auto *editors = view_ ? dynamic_cast<const InPlaceEditors *>(view_->itemDelegate()) : nullptr;
        const QModelIndex i = index();
        QWidget *editor = editors && i.isValid() ? editors->editorAt(i) : nullptr;
        return editor && view_->isAncestorOf(editor) ? editor : nullptr;
    }

    bool isValid() const override
    {
        if (!view_ || !view_->model() || column_ < 0 || column_ >= view_->model()->columnCount())
            return false;
        return row_ < 0 || index().isValid();
    }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int index) const override
    {
        return index == 0 ? QAccessible::queryAccessibleInterface(editor()) : nullptr;
    }
    int childCount() const override { return isValid() && editor() ? 1 : 0; }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child && child->object() && child->object() == editor() ? 0 : -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        QAccessibleInterface *c = child(0);
        return c && c->rect().contains(x, y) ? c : nullptr;
    }
    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name || !isValid())
            return QString();
        if (row_ < 0)
            return view_->model()->headerData(column_, Qt::Horizontal).toString();
        const QString accessible = index().data(Qt::AccessibleTextRole).toString();
        return accessible.isEmpty() ? index().data(Qt::DisplayRole).toString() : accessible;
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!isValid())
            return QRect();
        if (row_ < 0) {
            QHeaderView *titles = view_->header();
            return QRect(titles->viewport()->mapToGlobal(QPoint(titles->sectionViewportPosition(column_), 0)),
                         QSize(titles->sectionSize(column_), titles->height()));
        }
        const QRect cell = view_->visualRect(index());
        return QRect(view_->viewport()->mapToGlobal(cell.topLeft()), cell.size());
    }
    QAccessible::Role role() const override { return row_ < 0 ? QAccessible::ColumnHeader : QAccessible::TreeItem; }
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        return t == QAccessible::TableCellInterface && row_ >= 0 ? static_cast<QAccessibleTableCellInterface *>(this)
                                                                 : nullptr;
    }

    // ---- a cell
    bool isSelected() const override
    {
        return view_ && view_->selectionModel() && view_->selectionModel()->isSelected(index());
    }
    QList<QAccessibleInterface *> columnHeaderCells() const override;
    QList<QAccessibleInterface *> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return column_; }
    int rowIndex() const override { return row_; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override { return QAccessible::queryAccessibleInterface(view_); }

private:
    QPointer<QTreeView> view_;
    int row_;
    int column_;
};

// The tree's table: the titles first (there even when hidden, as the view counts them), then
// each shown row's cells; the places are those the view gives its focus events.
class TreeAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit TreeAccessible(QTreeView *view)
        : QAccessibleWidget(view, QAccessible::Tree)
    {}
    QTreeView *view() const { return static_cast<QTreeView *>(widget()); }

    QAccessibleInterface *part(int row, int column) const
    {
        const quint64 key = (quint64(row + 1) << 32) | quint32(column);
        return parts_.get(key, [&] { return new TreePart(view(), row, column); });
    }

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    int childCount() const override { return (rowCount() + 1) * columnCount(); }
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        return part(index / columnCount() - 1, index % columnCount());
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const auto *p = dynamic_cast<const TreePart *>(child);
        return p && p->view() == view() ? (p->row() + 1) * columnCount() + p->columnIndex() : -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        const QModelIndex index = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? cellAt(shownRowOf(view(), index), index.column()) : nullptr;
    }
    QAccessibleInterface *focusChild() const override
    {
        const QModelIndex current = view()->currentIndex();
        QAccessibleInterface *cell =
            current.isValid() ? cellAt(shownRowOf(view(), current), current.column()) : nullptr;
        if (!cell)
            return nullptr;
        if (cell->childCount() > 0)
            return cell->child(0);
        return view()->hasFocus() ? cell : nullptr;
    }

    // ---- the table
    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    QAccessibleInterface *cellAt(int row, int column) const override
    {
        return row >= 0 && row < rowCount() && column >= 0 && column < columnCount() ? part(row, column) : nullptr;
    }
    int selectedCellCount() const override { return int(selected().size()); }
    QList<QAccessibleInterface *> selectedCells() const override
    {
        QList<QAccessibleInterface *> out;
        for (const QModelIndex &i : selected())
            if (QAccessibleInterface *cell = cellAt(shownRowOf(view(), i), i.column()))
                out << cell;
        return out;
    }
    QString columnDescription(int column) const override
    {
        return view()->model() ? view()->model()->headerData(column, Qt::Horizontal).toString() : QString();
    }
    QString rowDescription(int) const override { return QString(); }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return int(selectedRows().size()); }
    int columnCount() const override { return view()->model() ? view()->model()->columnCount(view()->rootIndex()) : 0; }
    int rowCount() const override { return shownRowCount(view()); }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override
    {
        QList<int> out;
        if (view()->selectionModel())
            for (const QModelIndex &i : view()->selectionModel()->selectedRows())
                out << shownRowOf(view(), i);
        return out;
    }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override
    {
        const QModelIndex at = shownRow(view(), row);
        return at.isValid() && view()->selectionModel() &&
               view()->selectionModel()->isRowSelected(at.row(), at.parent());
    }
    bool selectRow(int row) override
    {
        const QModelIndex at = shownRow(view(), row);
        if (!at.isValid() || !view()->selectionModel())
            return false;
        view()->selectionModel()->select(at, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        return true;
    }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int row) override
    {
        const QModelIndex at = shownRow(view(), row);
        if (!at.isValid() || !view()->selectionModel())
            return false;
        view()->selectionModel()->select(at, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
        return true;
    }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent *) override {}

private:
    QModelIndexList selected() const
    {
        return view()->selectionModel() ? view()->selectionModel()->selectedIndexes() : QModelIndexList();
    }

    // Parts are known by their place, so they stay right as rows open, close or move.
    mutable AccessibleParts parts_;
};

TreeAccessible *treeOf(QTreeView *view)
{
    return view ? dynamic_cast<TreeAccessible *>(QAccessible::queryAccessibleInterface(view)) : nullptr;
}

QAccessibleInterface *TreePart::parent() const
{
    return treeOf(view_);
}

QAccessible::State TreePart::state() const
{
    QAccessible::State s;
    if (!isValid()) {
        s.invalid = true;
        return s;
    }
    s.disabled = !view_->isEnabled();
    const QRect shown(view_->mapToGlobal(QPoint(0, 0)), view_->size());
    s.invisible = view_->isColumnHidden(column_) || !view_->isVisible() || !shown.intersects(rect());
    if (row_ < 0)
        return s;
    const QModelIndex i = index();
    const Qt::ItemFlags flags = i.flags();
    s.selectable = s.focusable = flags.testFlag(Qt::ItemIsSelectable);
    s.selected = isSelected();
    s.focused = view_->hasFocus() && view_->currentIndex() == i;
    s.editable = flags.testFlag(Qt::ItemIsEditable) && view_->editTriggers() != QAbstractItemView::NoEditTriggers;
    if (column_ == 0 && view_->model()->hasChildren(i)) {
        s.expandable = true;
        s.expanded = view_->isExpanded(i);
        s.collapsed = !s.expanded;
    }
    if (flags.testFlag(Qt::ItemIsUserCheckable)) {
        s.checkable = true;
        s.checked = i.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    }
    return s;
}

QList<QAccessibleInterface *> TreePart::columnHeaderCells() const
{
    TreeAccessible *tree = treeOf(view_);
    return tree ? QList<QAccessibleInterface *>{tree->part(-1, column_)} : QList<QAccessibleInterface *>();
}

QAccessibleInterface *treeFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("QTreeView"))
        if (auto *view = qobject_cast<QTreeView *>(object))
            return new TreeAccessible(view);
    return nullptr;
}

} // namespace

void installTreeAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(treeFactory);
        return true;
    }();
    (void)installed;
}

} // namespace vk
