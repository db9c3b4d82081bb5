// A grid's rows as a tree (see GridTree.h).
#include "grid/GridTree.h"

#include "dataset/models/DataSetTreeModel.h"
#include "grid/DataGrid.h"
#include "grid/GridDelegate.h"
#include "grid/GridColumns.h"
#include "grid/GridModel.h"
#include "grid/TreeAccessible.h"

#include <QHeaderView>
#include <QStyledItemDelegate>

namespace vk {

namespace {

// The grid's own editors, on the grid model's cell of the tree cell.
class TreeCellEditors : public QStyledItemDelegate, public InPlaceEditors {
public:
    // Holds references to the grid and to the tree model, so both must outlive this delegate; the
    // view that owns all three creates it with itself as parent.
    TreeCellEditors(DataGrid &grid, GridTreeModel &model, QObject *parent)
        : QStyledItemDelegate(parent)
        , grid_(grid)
        , model_(model)
    {}

    // Maps the tree cell to the grid model's cell and lets the grid's own delegate build the
    // editor there, so each column gets the editor it has in the grid; a tree cell with no grid
    // cell gets no editor.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QModelIndex cell = model_.gridIndex(index);
        return cell.isValid() ? grid_.itemDelegate()->createEditor(parent, option, cell) : nullptr;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        if (const QModelIndex cell = model_.gridIndex(index); cell.isValid())
            grid_.itemDelegate()->setEditorData(editor, cell);
    }
    // The model argument is the tree model and is ignored: the value is written through the grid's
    // delegate into the grid model, so the edit goes the same way as an edit made in the grid.
    void setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const override
    {
        if (const QModelIndex cell = model_.gridIndex(index); cell.isValid())
            grid_.itemDelegate()->setModelData(editor, grid_.gridModel(), cell);
    }
    // The editor was built for a grid cell but sits in the tree, so it takes the tree cell's
    // rectangle rather than any geometry from the grid's delegate.
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        editor->setGeometry(option.rect);
    }
    // Gives null when the grid's delegate is not a GridDelegate or the tree cell has no grid cell.
    QWidget *editorAt(const QModelIndex &index) const override
    {
        const auto *editors = qobject_cast<const GridDelegate *>(grid_.itemDelegate());
        const QModelIndex cell = model_.gridIndex(index);
        return editors && cell.isValid() ? editors->editorAt(cell) : nullptr;
    }

private:
    DataGrid &grid_;
    GridTreeModel &model_;
};

} // namespace

// Rebuilds the rows when the grid's rows or columns change shape, forwards header changes, and
// builds the first tree through the final follow() call.
GridTreeModel::GridTreeModel(DataGrid &grid, const QString &keyField, const QString &parentField, QObject *parent)
    : QAbstractItemModel(parent)
    , grid_(grid)
    , keyField_(keyField)
    , parentField_(parentField)
{
    GridModel *g = grid.gridModel();
    connect(g, &QAbstractItemModel::modelReset, this, &GridTreeModel::follow);
    connect(g, &QAbstractItemModel::layoutChanged, this, &GridTreeModel::follow);
    connect(g, &QAbstractItemModel::columnsInserted, this, &GridTreeModel::follow);
    connect(g, &QAbstractItemModel::columnsRemoved, this, &GridTreeModel::follow);
    connect(g, &QAbstractItemModel::columnsMoved, this, &GridTreeModel::follow);
    connect(g, &QAbstractItemModel::headerDataChanged, this, &QAbstractItemModel::headerDataChanged);
    // The grid reports model rows. Each is turned into a dataset position and then into its tree
    // cell, one row at a time, because rows next to each other in the grid can lie far apart in
    // the tree. Rows not in the tree give an invalid index and are skipped.
    connect(g, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &from, const QModelIndex &to) {
        for (int row = from.row(); row <= to.row(); ++row) {
            const QModelIndex first = indexOfPosition(this->grid().toDataSet(row), from.column());
            if (first.isValid())
                emit dataChanged(first, first.siblingAtColumn(to.column()));
        }
    });
    follow();
}

GridTreeModel::~GridTreeModel() = default;

GridModel &GridTreeModel::grid() const
{
    return *grid_.gridModel();
}

// A closed tree counts as having no dataset. The tree model is dropped and its rows emptied, and
// opening it again builds a new tree. reshape() runs on every call, even when the dataset is
// unchanged.
void GridTreeModel::follow()
{
    DataSet *ds = open_ ? grid().dataSet() : nullptr;
    if (ds != treeOf_ || (ds && !tree_)) {
        tree_.reset();
        treeOf_ = ds;
        if (ds) {
            tree_ = std::make_unique<DataSetTreeModel>(ds, keyField_, parentField_);
            // The tree follows every change of its rows; the cells come from the grid.
            connect(tree_.get(), &QAbstractItemModel::modelReset, this, &GridTreeModel::reshape);
            // The tree model's internal id is a dataset position. The whole row is reported as
            // changed because the tree's cells are the grid's columns.
            connect(tree_.get(), &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &from) {
                const QModelIndex first = indexOfPosition(static_cast<int>(from.internalId()));
                if (first.isValid())
                    emit dataChanged(first, first.siblingAtColumn(columnCount() - 1));
            });
        }
    }
    reshape();
}

void GridTreeModel::setOpen(bool open)
{
    if (open == open_)
        return;
    open_ = open;
    follow();
}

// Rebuilds the parent, index-in-parent and children tables in one reset. It walks the tree model
// depth first with an explicit stack, which avoids recursion on deep trees. For example, top nodes
// at positions 3 and 5 give roots_ {3, 5}, indexInParent_[5] = 1 and parent_[3] = parent_[5] = -1.
void GridTreeModel::reshape()
{
    beginResetModel();
    parent_.clear();
    indexInParent_.clear();
    children_.clear();
    roots_.clear();
    const DataSet *ds = treeOf_;
    // With no dataset, an inactive one or no tree, n is 0 and the tables stay empty, so every
    // index() call is invalid and the view shows no rows.
    const int n = ds && ds->active() && tree_ ? ds->recordCount() : 0;
    if (n > 0 && tree_->columnCount() > 0) {
        parent_.assign(n, -1);
        indexInParent_.assign(n, 0);
        children_.assign(n, {});
        // The tree's nodes are dataset positions.
        std::vector<std::pair<QModelIndex, int>> stack{{QModelIndex(), -1}};
        while (!stack.empty()) {
            const auto [at, position] = stack.back();
            stack.pop_back();
            std::vector<int> &list = position < 0 ? roots_ : children_[position];
            const int count = tree_->rowCount(at);
            for (int r = 0; r < count; ++r) {
                const QModelIndex child = tree_->index(r, 0, at);
                const int p = static_cast<int>(child.internalId());
                // A node whose position is outside the dataset's record count is left out, so all
                // the tables can be indexed by position without bounds checks.
                if (p < 0 || p >= n)
                    continue;
                parent_[p] = position;
                indexInParent_[p] = static_cast<int>(list.size());
                list.push_back(p);
                stack.emplace_back(child, p);
            }
        }
    }
    endResetModel();
}

// Columns match one to one, so only the row is translated: the stored dataset position becomes the
// grid model's row through toModel().
QModelIndex GridTreeModel::gridIndex(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this)
        return {};
    return grid().index(grid().toModel(static_cast<int>(index.internalId())), index.column());
}

// The row of a tree index is its place among its siblings, and its internal id is the dataset
// position. A position of -1 (a top node's parent) returns an invalid index, which is how parent()
// reports top rows.
QModelIndex GridTreeModel::indexOfPosition(int position, int column) const
{
    if (position < 0 || position >= static_cast<int>(parent_.size()) || column < 0 || column >= columnCount())
        return {};
    return createIndex(indexInParent_[position], column, static_cast<quintptr>(position));
}

QModelIndex GridTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    // Rejects a parent index whose position lies past the tables, for example one left from before
    // a reshape that gave fewer rows.
    if (parent.isValid() && parent.internalId() >= children_.size())
        return {};
    const std::vector<int> &list = parent.isValid() ? children_[parent.internalId()] : roots_;
    if (row < 0 || row >= static_cast<int>(list.size()) || column < 0 || column >= columnCount())
        return {};
    return createIndex(row, column, static_cast<quintptr>(list[row]));
}

QModelIndex GridTreeModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalId() >= parent_.size())
        return {};
    return indexOfPosition(parent_[child.internalId()]);
}

int GridTreeModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return static_cast<int>(roots_.size());
    // Only column 0 has children, as tree views expect; other columns of a node report no rows.
    return parent.column() == 0 && parent.internalId() < children_.size()
               ? static_cast<int>(children_[parent.internalId()].size())
               : 0;
}

// The tree has every grid column, hidden ones included, so a column number means the same in both
// models.
int GridTreeModel::columnCount(const QModelIndex &) const
{
    return grid().columnCount();
}

QVariant GridTreeModel::data(const QModelIndex &index, int role) const
{
    return grid().data(gridIndex(index), role);
}

bool GridTreeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    return grid().setData(gridIndex(index), value, role);
}

QVariant GridTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Rows have no vertical header text; horizontal titles come from the grid.
    return orientation == Qt::Horizontal ? grid().headerData(section, orientation, role) : QVariant();
}

Qt::ItemFlags GridTreeModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? grid().flags(gridIndex(index)) : Qt::NoItemFlags;
}

// Editing in the tree goes through TreeCellEditors into the grid model, and a width set in either
// place is copied to the other.
GridTreeView::GridTreeView(DataGrid &grid, const QString &keyField, const QString &parentField, bool openAll,
                           QWidget *parent)
    : QTreeView(parent)
    , grid_(grid)
    , model_(new GridTreeModel(grid, keyField, parentField, this))
    , openAll_(openAll)
{
    setModel(model_);
    setItemDelegate(new TreeCellEditors(grid, *model_, this));
    setSelectionBehavior(SelectItems);
    setSelectionMode(SingleSelection);
    setEditTriggers(DoubleClicked | EditKeyPressed | AnyKeyPressed);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    // A reset loses hidden columns, section sizes and open nodes, so they are applied again and
    // the tree's current cell is set back to the grid's.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        applyColumns();
        if (openAll_)
            expandAll();
        followGrid();
    });
    GridColumns &columns = grid.columns();
    // The size check stops the sectionResized handler below from writing the same width back to
    // the columns.
    connect(&columns, &GridColumns::widthChanged, this, [this](int column, int width) {
        if (header()->sectionSize(column) != width)
            header()->resizeSection(column, width);
    });
    connect(&columns, &GridColumns::visibilityChanged, this, &GridTreeView::applyColumns);
    // A column resized in the tree is stored with the grid's layout.
    connect(header(), &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        if (column < grid_.columns().count() && grid_.columns().at(column).width != size)
            grid_.columns().setWidth(column, size);
    });
    // The grid's current cell is the tree's: it posts a row edit when the row is left.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &current) {
        const QModelIndex cell = model_->gridIndex(current);
        // syncing_ is set while followGrid moves the tree, so that move is not pushed back to the
        // grid.
        if (syncing_ || !cell.isValid() || cell == grid_.currentIndex())
            return;
        syncing_ = true;
        grid_.setCurrentIndex(cell);
        syncing_ = false;
        // A row the grid could not leave keeps the tree on it too.
        if (grid_.currentIndex().row() != cell.row())
            followGrid();
    });
    // Each time the grid's current cell moves, the tree's current cell follows it.
    connect(grid.selectionModel(), &QItemSelectionModel::currentChanged, this, &GridTreeView::followGrid);
    applyColumns();
    if (openAll_)
        expandAll();
    followGrid();
}

void GridTreeView::submitEditor()
{
    // The editors are the grid's, but open in this view: only this view can commit them.
    if (state() != EditingState)
        return;
    // The cast is a dynamic_cast because InPlaceEditors is the delegate's second base.
    const auto *editors = dynamic_cast<const InPlaceEditors *>(itemDelegate());
    if (QWidget *editor = editors ? editors->editorAt(currentIndex()) : nullptr) {
        commitData(editor);
        // SubmitModelCache closes the editor after commitData has written its value through
        // setModelData into the grid model.
        closeEditor(editor, QAbstractItemDelegate::SubmitModelCache);
    }
}

// Goes only up to the smaller of the grid's column count and the model's, so a column added on one
// side before the other catches up is skipped.
void GridTreeView::applyColumns()
{
    const GridColumns &columns = grid_.columns();
    for (int c = 0; c < columns.count() && c < model_->columnCount(); ++c) {
        setColumnHidden(c, !columns.at(c).visible);
        header()->resizeSection(c, columns.at(c).width);
    }
}

// Finds the tree cell of the grid's current row, by its dataset position, and its column. It
// returns when that row is not in the tree or is already current, and syncing_ keeps the tree's
// currentChanged handler from sending the move back to the grid.
void GridTreeView::followGrid()
{
    if (syncing_)
        return;
    const QModelIndex cell = grid_.currentIndex();
    DataSet *ds = grid_.dataSet();
    if (!ds || !cell.isValid())
        return;
    const QModelIndex at =
        model_->indexOfPosition(grid_.gridModel()->toDataSet(cell.row()), std::max(cell.column(), 0));
    if (!at.isValid() || at == currentIndex())
        return;
    syncing_ = true;
    setCurrentIndex(at);
    syncing_ = false;
}

} // namespace vk
