// Tree model over a dataset with parent keys (see DataSetTreeModel.h).
#include "dataset/models/DataSetTreeModel.h"

#include "dataset/models/QtValue.h"

#include <QHash>

namespace vk {

DataSetTreeModel::DataSetTreeModel(DataSet *ds, const QString &keyField, const QString &parentField, QObject *parent)
    : QAbstractItemModel(parent)
    , keyField_(keyField)
    , parentField_(parentField)
{
    setDataSet(ds);
}

DataSetTreeModel::~DataSetTreeModel()
{
    if (ds_)
        ds_->removeObserver(this);
}

void DataSetTreeModel::setDataSet(DataSet *ds)
{
    if (ds_)
        ds_->removeObserver(this);
    ds_ = ds;
    if (ds_)
        ds_->addObserver(this);
    rebuild();
}

void DataSetTreeModel::rebuild()
{
    beginResetModel();
    nodes_.clear();
    roots_.clear();
    columns_.clear();
    cycleBreaks_.clear();
    if (ds_ && ds_->active()) {
        for (int i = 0; i < ds_->fieldCount(); ++i)
            if (ds_->field(i).visible())
                columns_.push_back(&ds_->field(i));
        Field *key = ds_->findField(keyField_);
        Field *par = ds_->findField(parentField_);
        int n = ds_->recordCount();
        nodes_.resize(n);
        QHash<QString, int> byKey;
        for (int i = 0; i < n; ++i) {
            nodes_[i].row = ds_->rowAt(i);
            if (key) {
                QString k = ds_->valueAt(nodes_[i].row, key->index()).toString();
                if (!k.isEmpty() && !byKey.contains(k))
                    byKey.insert(k, i);
            }
        }
        for (int i = 0; i < n; ++i) {
            if (!par)
                break;
            QString p = ds_->valueAt(nodes_[i].row, par->index()).toString();
            int parent = p.isEmpty() ? -1 : byKey.value(p, -1);
            // Refuse a link that would close a cycle.
            for (int a = parent; a >= 0; a = nodes_[a].parent)
                if (a == i) {
                    parent = -1;
                    cycleBreaks_.push_back(i);
                    break;
                }
            nodes_[i].parent = parent;
        }
        for (int i = 0; i < n; ++i) {
            std::vector<int> &list = nodes_[i].parent < 0 ? roots_ : nodes_[nodes_[i].parent].children;
            nodes_[i].indexInParent = static_cast<int>(list.size());
            list.push_back(i);
        }
    }
    endResetModel();
}

void DataSetTreeModel::dataSetChanged(DataSet &, Change change, int position)
{
    if (change == Change::CurrentChanged || change == Change::StateChanged || change == Change::RowAboutToBeInserted ||
        change == Change::RowAboutToBeRemoved)
        return;
    if (change == Change::RowChanged && position >= 0 && position < static_cast<int>(nodes_.size()) &&
        !parentField_.isEmpty()) {
        // Same parent as before: only the texts changed.
        const Node &node = nodes_[position];
        Field *par = ds_->findField(parentField_);
        Field *key = ds_->findField(keyField_);
        if (par && key && ds_->rowAt(position) == node.row) {
            QString p = ds_->valueAt(node.row, par->index()).toString();
            QString was = node.parent < 0 ? QString() : ds_->valueAt(nodes_[node.parent].row, key->index()).toString();
            bool sameKeyHolders = node.children.empty();
            if (p == was && sameKeyHolders && !columns_.empty()) {
                emit dataChanged(createIndex(node.indexInParent, 0, position),
                                 createIndex(node.indexInParent, static_cast<int>(columns_.size()) - 1, position));
                return;
            }
        }
    }
    rebuild();
}

Bookmark DataSetTreeModel::bookmarkOf(const QModelIndex &index) const
{
    if (!index.isValid() || index.internalId() >= nodes_.size())
        return {};
    return nodes_[index.internalId()].row;
}

QModelIndex DataSetTreeModel::indexOf(Bookmark row, int column) const
{
    for (size_t i = 0; i < nodes_.size(); ++i)
        if (nodes_[i].row == row)
            return createIndex(nodes_[i].indexInParent, column, static_cast<quintptr>(i));
    return {};
}

std::vector<Bookmark> DataSetTreeModel::preOrder() const
{
    std::vector<Bookmark> out;
    out.reserve(nodes_.size());
    std::vector<int> stack(roots_.rbegin(), roots_.rend());
    while (!stack.empty()) {
        int n = stack.back();
        stack.pop_back();
        out.push_back(nodes_[n].row);
        stack.insert(stack.end(), nodes_[n].children.rbegin(), nodes_[n].children.rend());
    }
    return out;
}

std::vector<Bookmark> DataSetTreeModel::cycleBreaks() const
{
    std::vector<Bookmark> out;
    for (int n : cycleBreaks_)
        out.push_back(nodes_[n].row);
    return out;
}

int DataSetTreeModel::depthOf(Bookmark row) const
{
    QModelIndex i = indexOf(row);
    if (!i.isValid())
        return -1;
    int d = 0;
    for (int p = nodes_[i.internalId()].parent; p >= 0; p = nodes_[p].parent)
        ++d;
    return d;
}

QModelIndex DataSetTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    int p = parent.isValid() ? static_cast<int>(parent.internalId()) : -1;
    const std::vector<int> &kids = childrenOf(p);
    if (row < 0 || row >= static_cast<int>(kids.size()) || column < 0 || column >= columnCount())
        return {};
    return createIndex(row, column, static_cast<quintptr>(kids[row]));
}

QModelIndex DataSetTreeModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalId() >= nodes_.size())
        return {};
    int p = nodes_[child.internalId()].parent;
    if (p < 0)
        return {};
    return createIndex(nodes_[p].indexInParent, 0, static_cast<quintptr>(p));
}

int DataSetTreeModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    int p = parent.isValid() ? static_cast<int>(parent.internalId()) : -1;
    return static_cast<int>(childrenOf(p).size());
}

int DataSetTreeModel::columnCount(const QModelIndex &) const
{
    return static_cast<int>(columns_.size());
}

QVariant DataSetTreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.internalId() >= nodes_.size() || index.column() >= columnCount())
        return QVariant();
    Field *f = columns_[index.column()];
    try {
        Variant v = ds_->valueAt(nodes_[index.internalId()].row, f->index());
        if (role == Qt::DisplayRole)
            return formatDisplayValue(f->dataType(), v, f->displayFormat());
        if (role == Qt::EditRole)
            return toQVariant(v);
    } catch (const std::exception &) {
    }
    return QVariant();
}

QVariant DataSetTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount())
        return QVariant();
    return columns_[section]->displayLabel();
}

} // namespace vk
