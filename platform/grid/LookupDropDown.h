// The drop-down list of a lookup: rows of another dataset shown by several of its fields, narrowed
// to the rows where any shown field contains what the user typed (ignoring case). It opens under
// the cell, 3 to 5 times the column's width, without taking the focus: typing stays in the
// editor, which passes the arrow keys, Enter and Escape on. Its list (models and view) is built on
// first need: a window shows many lookups and opens few of them.
#pragma once

#include "grid/GridColumn.h"

#include "dataset/Variant.h"

#include <QFrame>
#include <QLineEdit>

class QSortFilterProxyModel;
class QTableView;

namespace vk {

class DataSetTableModel;

class LookupDropDown : public QFrame {
    Q_OBJECT
public:
    LookupDropDown(const ColumnLookup &lookup, QWidget *owner);
    ~LookupDropDown() override;

    // Width between 3 and 5 times the column's, as the list's fields need.
    static int widthFor(int columnWidth, int listWidth);
    void showUnder(QWidget *anchor, int columnWidth);

    void setFilterText(const QString &text);
    // Narrows the list to the text, blanks around it dropped, and makes current the row showing
    // it whole (a typed code), else the first row left; false when no row is left.
    bool findTyped(const QString &typed);
    int rowCount() const; // rows shown after narrowing
    QTableView *list() const;
    // Moves the highlighted row by the given steps (clamped).
    void moveCurrent(int steps);
    bool hasCurrent() const;
    Variant currentKey() const;
    QString currentText() const; // the result field's text of the current row

signals:
    void picked();

private:
    void build() const;
    Variant valueOf(int proxyRow, const QString &field) const;

    ColumnLookup lookup_;
    // Built by build() on first need, from const readers too.
    mutable DataSetTableModel *source_ = nullptr;
    mutable QSortFilterProxyModel *proxy_ = nullptr;
    mutable QTableView *view_ = nullptr;
};

// A line editor over a lookup: shows the picked row's text, opens the drop-down on typing, F4,
// Alt+Down or a double click, and keeps the key of the row picked.
class LookupEditor : public QLineEdit {
    Q_OBJECT
public:
    LookupEditor(const ColumnLookup &lookup, int columnWidth, QWidget *parent = nullptr);

    void setLookup(const ColumnLookup &lookup);
    const ColumnLookup &lookup() const { return lookup_; }
    Variant key() const { return key_; }
    void setKey(const Variant &key);
    bool isDroppedDown() const;
    // Text typed and not picked yet is taken as Enter would take it (keyPicked); text that
    // matches no row puts the editor's value back and tells the user.
    enum class Typed { Unchanged, Resolved, NoMatch };
    Typed resolveTyped();
    void showDropDown();
    void closeDropDown();
    LookupDropDown *dropDown() const { return dropDown_; }

signals:
    void keyPicked(const Variant &key);
    void droppedDown(bool open);

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

private:
    void pick();

    ColumnLookup lookup_;
    int columnWidth_;
    Variant key_;
    bool typed_ = false; // the text was typed since the key was set or picked
    LookupDropDown *dropDown_;
};

} // namespace vk
