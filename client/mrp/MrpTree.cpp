// The MRP window's requirement tree (see MrpTree.h).
#include "mrp/MrpTree.h"

#include "dataset/models/DataSetTreeModel.h"
#include "grid/DataGrid.h"
#include "grid/GridDelegate.h"
#include "grid/GridColumns.h"
#include "grid/GridModel.h"
#include "grid/TreeAccessible.h"

#include <QHeaderView>
#include <QStyledItemDelegate>

namespace {

// The key and parent-link fields handed to DataSetTreeModel, which builds the requirement
// hierarchy from them.
const QString KeyField = QStringLiteral("keys");
const QString ParentField = QStringLiteral("pans");

// The grid's own editors, on the grid model's cell of the tree cell.
class GridEditors : public QStyledItemDelegate, public vk::InPlaceEditors {
public:
    // Each editor call is passed to the grid's own delegate with the grid-model cell that
    // gridIndex maps the tree index to. The tree therefore edits with the grid's editors and
    // writes into the grid model.
    GridEditors(vk::DataGrid &grid, MrpTreeModel &model, QObject *parent)
        : QStyledItemDelegate(parent)
        , grid_(grid)
        , model_(model)
    {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QModelIndex cell = model_.gridIndex(index);
        // A tree cell that maps to no grid cell gets no editor, so the view opens nothing there.
        return cell.isValid() ? grid_.itemDelegate()->createEditor(parent, option, cell) : nullptr;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        if (const QModelIndex cell = model_.gridIndex(index); cell.isValid())
            grid_.itemDelegate()->setEditorData(editor, cell);
    }
    void setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const override
    {
        // The tree's model argument is ignored: the value goes through the grid delegate into the
        // grid model, and the tree reads it back through data().
        if (const QModelIndex cell = model_.gridIndex(index); cell.isValid())
            grid_.itemDelegate()->setModelData(editor, grid_.gridModel(), cell);
    }
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        // The editor is placed by the tree's own option rect, since it opens in this view and the
        // grid itself is hidden.
        editor->setGeometry(option.rect);
    }
    QWidget *editorAt(const QModelIndex &index) const override
    {
        // An editor can be found only when the grid's delegate is a vk::GridDelegate; otherwise
        // this returns null and MrpTreeView::submitEditor commits nothing.
        const auto *editors = qobject_cast<const vk::GridDelegate *>(grid_.itemDelegate());
        const QModelIndex cell = model_.gridIndex(index);
        return editors && cell.isValid() ? editors->editorAt(cell) : nullptr;
    }

private:
    vk::DataGrid &grid_;
    MrpTreeModel &model_;
};

} // namespace

MrpTreeModel::MrpTreeModel(vk::DataGrid &grid, QObject *parent)
    : QAbstractItemModel(parent)
    , grid_(grid)
{
    vk::GridModel *g = grid.gridModel();
    // Every change of the grid model's shape (reset, layout, columns) re-runs follow. That
    // rebuilds the tree and replaces the DataSetTreeModel when the grid now shows another dataset.
    connect(g, &QAbstractItemModel::modelReset, this, &MrpTreeModel::follow);
    connect(g, &QAbstractItemModel::layoutChanged, this, &MrpTreeModel::follow);
    connect(g, &QAbstractItemModel::columnsInserted, this, &MrpTreeModel::follow);
    connect(g, &QAbstractItemModel::columnsRemoved, this, &MrpTreeModel::follow);
    connect(g, &QAbstractItemModel::columnsMoved, this, &MrpTreeModel::follow);
    connect(g, &QAbstractItemModel::headerDataChanged, this, &QAbstractItemModel::headerDataChanged);
    // Grid rows are view rows; toDataSet turns each one into a dataset position, which is the
    // tree's node id. One dataChanged is sent per row because rows that are neighbours in the grid
    // may sit under different parents in the tree.
    connect(g, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &from, const QModelIndex &to) {
        for (int row = from.row(); row <= to.row(); ++row) {
            const QModelIndex first = indexOfPosition(this->grid().toDataSet(row), from.column());
            if (first.isValid())
                emit dataChanged(first, first.siblingAtColumn(to.column()));
        }
    });
    // The tree is built once here, so it has content before any grid signal arrives.
    follow();
}

MrpTreeModel::~MrpTreeModel() = default;

vk::GridModel &MrpTreeModel::grid() const
{
    return *grid_.gridModel();
}

void MrpTreeModel::follow()
{
    vk::DataSet *ds = grid().dataSet();
    // A new DataSetTreeModel is made only when the grid's dataset changed, or when it is the same
    // dataset but no tree exists yet. Resetting the old one drops its connections with it.
    if (ds != treeOf_ || (ds && !tree_)) {
        tree_.reset();
        treeOf_ = ds;
        if (ds) {
            tree_ = std::make_unique<vk::DataSetTreeModel>(ds, KeyField, ParentField);
            // The tree follows every change of its rows; the cells come from the grid.
            connect(tree_.get(), &QAbstractItemModel::modelReset, this, &MrpTreeModel::reshape);
            connect(tree_.get(), &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &from) {
                // The DataSetTreeModel's internalId is read as the dataset position, as reshape
                // also reads it.
                const QModelIndex first = indexOfPosition(static_cast<int>(from.internalId()));
                if (first.isValid())
                    emit dataChanged(first, first.siblingAtColumn(columnCount() - 1));
            });
        }
    }
    // reshape runs even for an unchanged dataset, because the grid's columns or row order may have
    // changed.
    reshape();
}

void MrpTreeModel::reshape()
{
    // The rebuild runs inside begin/endResetModel, so every earlier index is dropped. The view's
    // modelReset handler then reapplies columns, expands all nodes and follows the grid.
    beginResetModel();
    parent_.clear();
    indexInParent_.clear();
    children_.clear();
    roots_.clear();
    const vk::DataSet *ds = treeOf_;
    // With no active dataset, no tree or no records, the arrays stay empty and every index lookup
    // fails its bounds check.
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
                // A position outside the dataset's count is skipped together with its subtree,
                // keeping parent_ and children_ in range.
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

QModelIndex MrpTreeModel::gridIndex(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this)
        return {};
    // The tree index carries a dataset position; toModel turns it into the grid model's row, and
    // the column is the same because the columns are shared one to one.
    return grid().index(grid().toModel(static_cast<int>(index.internalId())), index.column());
}

QModelIndex MrpTreeModel::indexOfPosition(int position, int column) const
{
    // Positions from an empty build or out of range give an invalid index, so a root's parent (-1)
    // comes back as the invisible root.
    if (position < 0 || position >= static_cast<int>(parent_.size()) || column < 0 || column >= columnCount())
        return {};
    // The row is the position's place among its siblings, the same row index() gives, so both
    // methods create equal indexes.
    return createIndex(indexInParent_[position], column, static_cast<quintptr>(position));
}

QModelIndex MrpTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() && parent.internalId() >= children_.size())
        return {};
    const std::vector<int> &list = parent.isValid() ? children_[parent.internalId()] : roots_;
    if (row < 0 || row >= static_cast<int>(list.size()) || column < 0 || column >= columnCount())
        return {};
    return createIndex(row, column, static_cast<quintptr>(list[row]));
}

QModelIndex MrpTreeModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalId() >= parent_.size())
        return {};
    return indexOfPosition(parent_[child.internalId()]);
}

int MrpTreeModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return static_cast<int>(roots_.size());
    // Only column 0 has children, as QTreeView expects.
    return parent.column() == 0 && parent.internalId() < children_.size()
               ? static_cast<int>(children_[parent.internalId()].size())
               : 0;
}

int MrpTreeModel::columnCount(const QModelIndex &) const
{
    // Hidden grid columns still count here; the view hides them in applyColumns.
    return grid().columnCount();
}

QVariant MrpTreeModel::data(const QModelIndex &index, int role) const
{
    return grid().data(gridIndex(index), role);
}

bool MrpTreeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    return grid().setData(gridIndex(index), value, role);
}

QVariant MrpTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return orientation == Qt::Horizontal ? grid().headerData(section, orientation, role) : QVariant();
}

Qt::ItemFlags MrpTreeModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? grid().flags(gridIndex(index)) : Qt::NoItemFlags;
}

MrpTreeView::MrpTreeView(vk::DataGrid &grid, QWidget *parent)
    : QTreeView(parent)
    , grid_(grid)
    , model_(new MrpTreeModel(grid, this))
{
    setModel(model_);
    // The delegate is replaced so that in-place edits use the grid's editors.
    setItemDelegate(new GridEditors(grid, *model_, this));
    setSelectionBehavior(SelectItems);
    setSelectionMode(SingleSelection);
    setEditTriggers(DoubleClicked | EditKeyPressed | AnyKeyPressed);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    // A reset clears expansion and the current index, so after each rebuild the columns, the open
    // nodes and the grid's current cell are restored.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        applyColumns();
        expandAll();
        followGrid();
    });
    vk::GridColumns &columns = grid.columns();
    // The size check stops this handler and the sectionResized handler below from resizing each
    // other back and forth.
    connect(&columns, &vk::GridColumns::widthChanged, this, [this](int column, int width) {
        if (header()->sectionSize(column) != width)
            header()->resizeSection(column, width);
    });
    connect(&columns, &vk::GridColumns::visibilityChanged, this, &MrpTreeView::applyColumns);
    // A column resized in the tree is stored with the grid's layout.
    connect(header(), &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        if (column < grid_.columns().count() && grid_.columns().at(column).width != size)
            grid_.columns().setWidth(column, size);
    });
    // The grid's current cell is the tree's: it posts a row edit when the row is left.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &current) {
        const QModelIndex cell = model_->gridIndex(current);
        // syncing_ breaks the loop: setting the grid's current cell fires the grid's
        // currentChanged, which reaches followGrid, and followGrid returns at once while syncing_
        // is set.
        if (syncing_ || !cell.isValid() || cell == grid_.currentIndex())
            return;
        syncing_ = true;
        grid_.setCurrentIndex(cell);
        // After the flag is cleared, a grid that stayed on its old row pulls the tree back to that
        // row.
        syncing_ = false;
        // A row the grid could not leave keeps the tree on it too.
        if (grid_.currentIndex().row() != cell.row())
            followGrid();
    });
    connect(grid.selectionModel(), &QItemSelectionModel::currentChanged, this, &MrpTreeView::followGrid);
    applyColumns();
    expandAll();
    followGrid();
}

void MrpTreeView::submitEditor()
{
    // The editors are the grid's, but open in this view: only this view can commit them.
    if (state() != EditingState)
        return;
    const auto *editors = dynamic_cast<const vk::InPlaceEditors *>(itemDelegate());
    if (QWidget *editor = editors ? editors->editorAt(currentIndex()) : nullptr) {
        // The editor's value is written first and the editor closed after, so the edit reaches the
        // grid model before the editor goes.
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::SubmitModelCache);
    }
}

void MrpTreeView::applyColumns()
{
    const vk::GridColumns &columns = grid_.columns();
    // The loop stops at whichever count is smaller, the grid's column settings or the model's
    // columns.
    for (int c = 0; c < columns.count() && c < model_->columnCount(); ++c) {
        setColumnHidden(c, !columns.at(c).visible);
        header()->resizeSection(c, columns.at(c).width);
    }
}

void MrpTreeView::followGrid()
{
    if (syncing_)
        return;
    const QModelIndex cell = grid_.currentIndex();
    vk::DataSet *ds = grid_.dataSet();
    if (!ds || !cell.isValid())
        return;
    // The grid's view row is turned into a dataset position, then into the tree index at the same
    // column.
    const QModelIndex at =
        model_->indexOfPosition(grid_.gridModel()->toDataSet(cell.row()), std::max(cell.column(), 0));
    // Nothing is set when the tree is already there, which avoids a currentChanged that would set
    // the grid again.
    if (!at.isValid() || at == currentIndex())
        return;
    syncing_ = true;
    setCurrentIndex(at);
    syncing_ = false;
}
