// The MRP window's requirement tree: the rows of a grid's dataset shown as a
// tree by their "keys"/"pans" links, with the grid's own columns (titles,
// lookup texts, formats, widths, order) and its editors. The grid keeps the
// columns, the current row and the row edits; the tree is the view the user
// works in.
#pragma once

#include "dataset/DataSet.h"

#include <QAbstractItemModel>
#include <QTreeView>

#include <memory>
#include <vector>

namespace vk {
class DataGrid;
class DataSetTreeModel;
class GridModel;
} // namespace vk

// Rows by the tree's shape (parents before children), cells by the grid's model.
// A node is a dataset position, as in the grid.
class MrpTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit MrpTreeModel(vk::DataGrid &grid, QObject *parent = nullptr);
    ~MrpTreeModel() override;

    vk::DataSetTreeModel *tree() const { return tree_.get(); }
    // The grid model's index of a tree cell, and the tree cell of a dataset position.
    QModelIndex gridIndex(const QModelIndex &index) const;
    QModelIndex indexOfPosition(int position, int column = 0) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    // Follows the grid's dataset; a new one gets a new tree.
    void follow();
    void reshape();
    vk::GridModel &grid() const;

    vk::DataGrid &grid_;
    std::unique_ptr<vk::DataSetTreeModel> tree_;
    vk::DataSet *treeOf_ = nullptr;
    std::vector<int> parent_, indexInParent_; // by position; -1: top level
    std::vector<std::vector<int>> children_;  // by position
    std::vector<int> roots_;
};

class MrpTreeView : public QTreeView {
    Q_OBJECT
public:
    explicit MrpTreeView(vk::DataGrid &grid, QWidget *parent = nullptr);
    MrpTreeModel &treeModel() const { return *model_; }
    // Hands the text of an editor open in the tree to its row, as leaving the cell does.
    void submitEditor();

private:
    void applyColumns();
    void followGrid();

    vk::DataGrid &grid_;
    MrpTreeModel *model_;
    bool syncing_ = false;
};
