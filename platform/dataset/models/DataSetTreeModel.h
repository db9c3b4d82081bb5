// DataSetTreeModel: a Qt tree model over a dataset whose rows point to their parent by key
// (key field and parent field, as "keys"/"pans" tables do). Rows whose parent is empty or not
// found are top-level; a parent cycle is broken at the row that would close it, which becomes
// top-level and is listed by cycleBreaks(). Columns are the visible fields. preOrder() walks the rows parents first, in the dataset's order.
#pragma once

#include "dataset/DataSet.h"

#include <QAbstractItemModel>

namespace vk {

class DataSetTreeModel : public QAbstractItemModel, private DataSetObserver {
    Q_OBJECT
public:
    DataSetTreeModel(DataSet *ds, const QString &keyField, const QString &parentField, QObject *parent = nullptr);
    ~DataSetTreeModel() override;

    DataSet *dataSet() const { return ds_; }
    void setDataSet(DataSet *ds);
    Bookmark bookmarkOf(const QModelIndex &index) const;
    QModelIndex indexOf(Bookmark row, int column = 0) const;
    // All rows, each parent before its children.
    std::vector<Bookmark> preOrder() const;
    int depthOf(Bookmark row) const; // 0 for top-level rows
    // The rows whose parent link was cut because it closed a cycle, in dataset order.
    std::vector<Bookmark> cycleBreaks() const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct Node {
        Bookmark row;
        int parent = -1; // node number; -1 for top level
        int indexInParent = 0;
        std::vector<int> children;
    };
    void dataSetChanged(DataSet &ds, Change change, int position) override;
    void dataSetDestroyed(DataSet &) override { setDataSet(nullptr); }
    void rebuild();
    const std::vector<int> &childrenOf(int node) const { return node < 0 ? roots_ : nodes_[node].children; }

    DataSet *ds_ = nullptr;
    QString keyField_, parentField_;
    std::vector<Field *> columns_;
    std::vector<Node> nodes_;
    std::vector<int> roots_;
    std::vector<int> cycleBreaks_;
};

} // namespace vk
