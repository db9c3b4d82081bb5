// The grids' accessible interfaces (see GridAccessible.h). Qt's own table interface lives in its
// private headers and cannot be extended, so the grid has one of its own.
#include "grid/GridAccessible.h"

#include "grid/AccessibleParts.h"
#include "grid/DataGrid.h"
#include "grid/GridDelegate.h"
#include "grid/RowHeader.h"
#include "grid/TreeAccessible.h"

#include <QAccessibleWidget>
#include <QApplication>

namespace vk {

namespace {

// A row's check box is known by this word and the row's number.
const QString kTick = QStringLiteral(u"选择");

enum class Part { Corner, Title, RowHeader, Check, Cell };

class GridAccessible;

GridAccessible *tableOf(DataGrid *grid);

// One part of the grid's table: the corner above the row headers, a column's title, a row's
// header, a row's check box or a cell.
class GridPart : public QAccessibleInterface, public QAccessibleTableCellInterface, public QAccessibleActionInterface {
public:
    GridPart(DataGrid *grid, Part part, int row, int column)
        : grid_(grid)
        , part_(part)
        , row_(row)
        , column_(column)
    {}

    Part part() const { return part_; }
    int row() const { return row_; }
    int column() const { return column_; }
    DataGrid *grid() const { return grid_; }

    bool isValid() const override
    {
        if (!grid_ || !grid_->model())
            return false;
        const bool rowOk = row_ >= 0 && row_ < grid_->model()->rowCount();
        const bool columnOk = column_ >= 0 && column_ < grid_->model()->columnCount();
        switch (part_) {
        case Part::Corner: return true;
        case Part::Title: return columnOk;
        case Part::RowHeader: return rowOk;
        case Part::Check: return rowOk && grid_->rowHeader()->showCheckBoxes();
        case Part::Cell: return rowOk && columnOk;
        }
        return false;
    }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return grid_ ? grid_->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override
    {
        for (int i = 0; i < childCount(); ++i)
            if (QAccessibleInterface *c = child(i); c && c->rect().contains(x, y))
                return c;
        return nullptr;
    }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override;
    QAccessible::Role role() const override
    {
        switch (part_) {
        case Part::Corner: return QAccessible::Pane;
        case Part::Title: return QAccessible::ColumnHeader;
        case Part::RowHeader: return QAccessible::RowHeader;
        case Part::Check: return QAccessible::CheckBox;
        case Part::Cell: return QAccessible::Cell;
        }
        return QAccessible::NoRole;
    }
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TableCellInterface && part_ == Part::Cell)
            return static_cast<QAccessibleTableCellInterface *>(this);
        if (t == QAccessible::ActionInterface && part_ == Part::Check)
            return static_cast<QAccessibleActionInterface *>(this);
        return nullptr;
    }

    // ---- a cell
    bool isSelected() const override
    {
        return grid_ && grid_->selectionModel() && grid_->selectionModel()->isSelected(index());
    }
    QList<QAccessibleInterface *> columnHeaderCells() const override;
    QList<QAccessibleInterface *> rowHeaderCells() const override;
    int columnIndex() const override { return column_; }
    int rowIndex() const override { return row_; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override { return QAccessible::queryAccessibleInterface(grid_); }

    // ---- a check box: toggled as a click on it does
    QStringList actionNames() const override { return {toggleAction(), pressAction()}; }
    void doAction(const QString &name) override
    {
        if ((name == toggleAction() || name == pressAction()) && isValid())
            grid_->rowHeader()->toggleRow(row_);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QModelIndex index() const { return grid_ ? grid_->model()->index(row_, column_) : QModelIndex(); }
    QWidget *editor() const
    {
        auto *delegate = grid_ ? qobject_cast<GridDelegate *>(grid_->itemDelegate()) : nullptr;
        QWidget *editor = delegate && part_ == Part::Cell ? delegate->editorAt(index()) : nullptr;
        // Another view may edit through the grid's editors (a tree over its rows): not in the grid.
        return editor && grid_->isAncestorOf(editor) ? editor : nullptr;
    }
    friend class GridAccessible;

    QPointer<DataGrid> grid_;
    Part part_;
    int row_;
    int column_;
};

// The grid's table: the corner and the titles first, then each row's header followed by its cells;
// the places are those the view gives its focus events.
class GridAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit GridAccessible(DataGrid *grid)
        : QAccessibleWidget(grid, QAccessible::Table)
    {}
    DataGrid *grid() const { return static_cast<DataGrid *>(widget()); }

    // A part's interface, made once and kept until the rows or columns change.
    QAccessibleInterface *part(Part p, int row, int column) const
    {
        // Titles have no row and row headers no column (-1): both shift up by one.
        const quint64 key = (quint64(p) << 62) | (quint64(row + 1) << 31) | quint64(column + 1);
        return parts_.get(key, [&] { return new GridPart(grid(), p, row, column); });
    }

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    int childCount() const override { return (rowCount() + 1) * (columnCount() + 1); }
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        const int row = index / (columnCount() + 1) - 1;
        const int column = index % (columnCount() + 1) - 1;
        if (row < 0)
            return column < 0 ? part(Part::Corner, -1, -1) : part(Part::Title, -1, column);
        return column < 0 ? part(Part::RowHeader, row, -1) : part(Part::Cell, row, column);
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const auto *p = dynamic_cast<const GridPart *>(child);
        if (!p || p->grid() != grid())
            return -1;
        if (p->part() == Part::Check)
            return -1;
        return (p->row() + 1) * (columnCount() + 1) + p->column() + 1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        const QPoint at = grid()->viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex index = grid()->indexAt(at);
        return index.isValid() ? part(Part::Cell, index.row(), index.column()) : nullptr;
    }
    QAccessibleInterface *focusChild() const override
    {
        const QModelIndex current = grid()->currentIndex();
        if (!current.isValid())
            return nullptr;
        QAccessibleInterface *cell = part(Part::Cell, current.row(), current.column());
        if (cell->childCount() > 0 && grid()->isAncestorOf(QApplication::focusWidget()))
            return cell->child(0);
        return grid()->hasFocus() ? cell : nullptr;
    }

    // ---- the table
    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    QAccessibleInterface *cellAt(int row, int column) const override
    {
        return row >= 0 && row < rowCount() && column >= 0 && column < columnCount() ? part(Part::Cell, row, column)
                                                                                     : nullptr;
    }
    int selectedCellCount() const override { return int(selected().size()); }
    QList<QAccessibleInterface *> selectedCells() const override
    {
        QList<QAccessibleInterface *> out;
        for (const QModelIndex &i : selected())
            out << part(Part::Cell, i.row(), i.column());
        return out;
    }
    QString columnDescription(int column) const override
    {
        return grid()->model()->headerData(column, Qt::Horizontal).toString();
    }
    QString rowDescription(int row) const override { return grid()->model()->headerData(row, Qt::Vertical).toString(); }
    int selectedColumnCount() const override { return int(selectedColumns().size()); }
    int selectedRowCount() const override { return int(selectedRows().size()); }
    int columnCount() const override { return grid()->model() ? grid()->model()->columnCount() : 0; }
    int rowCount() const override { return grid()->model() ? grid()->model()->rowCount() : 0; }
    QList<int> selectedColumns() const override
    {
        QList<int> out;
        for (const QModelIndex &i : grid()->selectionModel()->selectedColumns())
            out << i.column();
        return out;
    }
    QList<int> selectedRows() const override
    {
        QList<int> out;
        for (const QModelIndex &i : grid()->selectionModel()->selectedRows())
            out << i.row();
        return out;
    }
    bool isColumnSelected(int column) const override { return grid()->selectionModel()->isColumnSelected(column); }
    bool isRowSelected(int row) const override { return grid()->selectionModel()->isRowSelected(row); }
    bool selectRow(int row) override
    {
        grid()->selectRow(row);
        return true;
    }
    bool selectColumn(int column) override
    {
        grid()->selectColumn(column);
        return true;
    }
    bool unselectRow(int row) override
    {
        grid()->selectionModel()->select(grid()->model()->index(row, 0),
                                         QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
        return true;
    }
    bool unselectColumn(int column) override
    {
        grid()->selectionModel()->select(grid()->model()->index(0, column),
                                         QItemSelectionModel::Deselect | QItemSelectionModel::Columns);
        return true;
    }
    void modelChange(QAccessibleTableModelChangeEvent *event) override
    {
        // Parts are known by their place: once rows or columns move, the old ones are gone.
        if (event->modelChangeType() != QAccessibleTableModelChangeEvent::DataChanged)
            parts_.forget();
    }

private:
    QModelIndexList selected() const
    {
        return grid()->selectionModel() ? grid()->selectionModel()->selectedIndexes() : QModelIndexList();
    }

    mutable AccessibleParts parts_;
};

GridAccessible *tableOf(DataGrid *grid)
{
    return grid ? dynamic_cast<GridAccessible *>(QAccessible::queryAccessibleInterface(grid)) : nullptr;
}

QAccessibleInterface *GridPart::parent() const
{
    GridAccessible *table = tableOf(grid_);
    if (table && part_ == Part::Check)
        return table->part(Part::RowHeader, row_, -1);
    return table;
}

int GridPart::childCount() const
{
    if (!isValid())
        return 0;
    if (part_ == Part::RowHeader)
        return grid_->rowHeader()->showCheckBoxes() && grid_->rowHeader()->isCheckableRow(row_) ? 1 : 0;
    return editor() ? 1 : 0;
}

QAccessibleInterface *GridPart::child(int index) const
{
    if (index != 0 || childCount() == 0)
        return nullptr;
    if (part_ == Part::RowHeader) {
        GridAccessible *table = tableOf(grid_);
        return table ? table->part(Part::Check, row_, -1) : nullptr;
    }
    return QAccessible::queryAccessibleInterface(editor());
}

int GridPart::indexOfChild(const QAccessibleInterface *child) const
{
    if (!child || childCount() == 0)
        return -1;
    if (const auto *p = dynamic_cast<const GridPart *>(child))
        return part_ == Part::RowHeader && p->grid() == grid_ && p->part() == Part::Check && p->row() == row_ ? 0 : -1;
    return child->object() && child->object() == editor() ? 0 : -1;
}

QString GridPart::text(QAccessible::Text t) const
{
    if (t != QAccessible::Name || !isValid())
        return QString();
    switch (part_) {
    case Part::Corner: return QString();
    case Part::Title: return grid_->model()->headerData(column_, Qt::Horizontal).toString();
    case Part::RowHeader: return QString::number(row_ + 1);
    case Part::Check: return kTick + QLatin1Char(' ') + QString::number(row_ + 1);
    case Part::Cell: {
        const QString accessible = index().data(Qt::AccessibleTextRole).toString();
        return accessible.isEmpty() ? index().data(Qt::DisplayRole).toString() : accessible;
    }
    }
    return QString();
}

QRect GridPart::rect() const
{
    if (!isValid())
        return QRect();
    QHeaderView *titles = grid_->horizontalHeader();
    RowHeader *rows = grid_->rowHeader();
    switch (part_) {
    case Part::Corner:
        return QRect(grid_->mapToGlobal(QPoint(grid_->frameWidth(), grid_->frameWidth())),
                     QSize(rows->isVisible() ? rows->width() : 0, titles->height()));
    case Part::Title:
        return QRect(titles->viewport()->mapToGlobal(QPoint(titles->sectionViewportPosition(column_), 0)),
                     QSize(titles->sectionSize(column_), titles->height()));
    case Part::RowHeader:
        return QRect(rows->viewport()->mapToGlobal(QPoint(0, rows->sectionViewportPosition(row_))),
                     QSize(rows->width(), rows->sectionSize(row_)));
    case Part::Check: {
        const QRect box = rows->checkBoxRect(row_);
        return QRect(rows->viewport()->mapToGlobal(box.topLeft()), box.size());
    }
    case Part::Cell: {
        const QRect cell = grid_->visualRect(index());
        return QRect(grid_->viewport()->mapToGlobal(cell.topLeft()), cell.size());
    }
    }
    return QRect();
}

QAccessible::State GridPart::state() const
{
    QAccessible::State s;
    if (!isValid()) {
        s.invalid = true;
        return s;
    }
    s.disabled = !grid_->isEnabled();
    const bool hiddenColumn = column_ >= 0 && grid_->isColumnHidden(column_);
    const QRect shown(grid_->mapToGlobal(QPoint(0, 0)), grid_->size());
    s.invisible = hiddenColumn || !grid_->isVisible() || !shown.intersects(rect());
    switch (part_) {
    case Part::Check:
        s.checkable = true;
        s.checked = grid_->rowHeader()->isRowChecked(row_);
        break;
    case Part::Cell: {
        const QModelIndex i = index();
        const Qt::ItemFlags flags = i.flags();
        s.selectable = s.focusable = flags.testFlag(Qt::ItemIsSelectable);
        s.selected = isSelected();
        s.focused = grid_->hasFocus() && grid_->currentIndex() == i;
        s.editable = flags.testFlag(Qt::ItemIsEditable) && !grid_->isReadOnly();
        if (flags.testFlag(Qt::ItemIsUserCheckable)) {
            s.checkable = true;
            s.checked = i.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        }
        break;
    }
    default: break;
    }
    return s;
}

QList<QAccessibleInterface *> GridPart::columnHeaderCells() const
{
    GridAccessible *table = tableOf(grid_);
    return table ? QList<QAccessibleInterface *>{table->part(Part::Title, -1, column_)}
                 : QList<QAccessibleInterface *>();
}

QList<QAccessibleInterface *> GridPart::rowHeaderCells() const
{
    GridAccessible *table = tableOf(grid_);
    return table ? QList<QAccessibleInterface *>{table->part(Part::RowHeader, row_, -1)}
                 : QList<QAccessibleInterface *>();
}

QAccessibleInterface *gridFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("vk::DataGrid"))
        if (auto *grid = qobject_cast<DataGrid *>(object))
            return new GridAccessible(grid);
    return nullptr;
}

} // namespace

void installGridAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(gridFactory);
        installTreeAccessibility();
        return true;
    }();
    (void)installed;
}

void announceRowCheck(DataGrid *grid, int row)
{
    if (!QAccessible::isActive())
        return;
    GridAccessible *table = tableOf(grid);
    if (!table || row < 0 || row >= table->rowCount())
        return;
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(table->part(Part::Check, row, -1), changed);
    QAccessible::updateAccessibility(&event);
}

} // namespace vk
