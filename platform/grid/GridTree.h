// A grid's rows shown as a tree by a key field and a parent-key field, with the grid's own
// columns (titles, lookup texts, formats, widths, order) and its editors. The grid keeps the
// columns, the current row and the row edits; the tree is the view the user works in. Rows whose
// parent is absent are at the top; a parent cycle is cut where it would close.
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

// Rows by the tree's shape (parents before children), cells by the grid's model.
// A node is a dataset position, as in the grid.
class GridTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    GridTreeModel(DataGrid &grid, const QString &keyField, const QString &parentField, QObject *parent = nullptr);
    ~GridTreeModel() override;

    DataSetTreeModel *tree() const { return tree_.get(); }
    // The grid model's index of a tree cell, and the tree cell of a dataset position.
    QModelIndex gridIndex(const QModelIndex &index) const;
    QModelIndex indexOfPosition(int position, int column = 0) const;
    // A closed tree shows no row and leaves the grid's dataset alone until it is opened again.
    void setOpen(bool open);
    bool isOpen() const { return open_; }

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
    GridModel &grid() const;

    DataGrid &grid_;
    QString keyField_, parentField_;
    bool open_ = true;
    std::unique_ptr<DataSetTreeModel> tree_;
    DataSet *treeOf_ = nullptr;
    std::vector<int> parent_, indexInParent_; // by position; -1: top level
    std::vector<std::vector<int>> children_;  // by position
    std::vector<int> roots_;
};

class GridTreeView : public QTreeView {
    Q_OBJECT
public:
    // openAll: every node is shown open whenever the rows are laid out again; else the
    // tree starts with its top rows and the user opens the nodes.
    GridTreeView(DataGrid &grid, const QString &keyField, const QString &parentField, bool openAll,
                 QWidget *parent = nullptr);
    GridTreeModel &treeModel() const { return *model_; }
    // Hands the text of an editor open in the tree to its row, as leaving the cell does.
    void submitEditor();

private:
    void applyColumns();
    void followGrid();

    DataGrid &grid_;
    GridTreeModel *model_;
    bool openAll_;
    bool syncing_ = false;
};

} // namespace vk
