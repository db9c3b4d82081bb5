// Tree lists over datasets whose rows name their parent by key: TreeList shows the rows as a tree
// and moves the dataset with the current node; LookupTreeEdit is a drop-down tree for picking a
// key (key, list, display and parent fields).
#pragma once

#include "dataset/models/DataSetTreeModel.h"

#include <QLineEdit>
#include <QTreeView>

namespace vk {

class TreeList : public QTreeView, private DataSetObserver {
    Q_OBJECT
public:
    explicit TreeList(QWidget *parent = nullptr);
    ~TreeList() override;

    // The dataset must outlive the tree or be replaced (nullptr) before it goes.
    void setDataSet(DataSet *ds, const QString &keyField, const QString &parentField);
    DataSet *dataSet() const { return model_ ? model_->dataSet() : nullptr; }
    DataSetTreeModel *treeModel() const { return model_; }
    // Shows only these fields (";"-separated) as columns; all visible fields when empty.
    void setShownFields(const QString &fields);
    Bookmark currentRecord() const;

private:
    void dataSetChanged(DataSet &ds, Change change, int position) override;
    void dataSetDestroyed(DataSet &ds) override;
    void followDataSet();
    DataSetTreeModel *model_ = nullptr;
    DataSet *observed_ = nullptr;
    QString shownFields_;
    bool syncing_ = false;
};

// The drop-down tree of a lookup: the list dataset's rows as a tree (key and parent fields); the
// tree shows the list field, the edit the display field of the row picked, and key() its key.
class LookupTreeEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit LookupTreeEdit(QWidget *parent = nullptr);

    void setLookup(DataSet *list, const QString &keyField, const QString &listField, const QString &displayField,
                   const QString &parentField);
    DataSet *list() const { return list_; }
    const QString &keyField() const { return keyField_; }
    Variant key() const { return key_; }
    void setKey(const Variant &key);
    bool isDroppedDown() const;
    void showDropDown();
    void closeDropDown();
    TreeList *tree() const { return tree_; }

signals:
    void keyPicked(const Variant &key);

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;

private:
    void pick();

    DataSet *list_ = nullptr;
    QString keyField_, displayField_;
    Variant key_;
    TreeList *tree_;
};

} // namespace vk
