// DataGrid: the data grid of the windows, a QTableView over a dataset through a GridModel.
//
//   DataGrid grid;
//   grid.columns().add(GridColumn("AMOUNT", "Amount|Net", 90));   // stacked title
//   GridColumn c("QTY"); c.footer = FooterKind::Sum; grid.columns().add(c);
//   grid.setDataSet(&ds);
//   grid.setFrozenColumns(1);
//
// What it adds to the table view: columns configured by GridColumn (hidden ones keep their
// model column), stacked titles, a footer row kept up to date change by change, frozen columns
// (an overlay view over the same model, kept in step), record numbers and row check boxes at
// the left, Enter moving to the next column, hot-track and current-row highlight, sorting by a
// title click through the dataset's index, title filter drop-downs, a cell colour callback, find,
// and per-column editors (pick lists, lookups with a drop-down list, dates).
#pragma once

#include "grid/GridColumns.h"
#include "grid/GridModel.h"

#include <QPointer>
#include <QTableView>

#include <QMenu>

#include <functional>

namespace vk {

class FooterBar;
class FooterTotals;
class FrozenColumnsView;
class GridHeader;
class RowHeader;
struct FindOptions;

class DataGrid : public QTableView {
    Q_OBJECT
public:
    explicit DataGrid(QWidget *parent = nullptr);
    ~DataGrid() override;

    // The dataset must outlive the grid or be replaced (nullptr) before it goes.
    void setDataSet(DataSet *ds);
    // Loads the grid's dataset anew (load() sets its data) and shows it as setDataSet(nullptr),
    // load(), setDataSet(dataSet()) would; when the columns and rows stay, only the rows that show
    // otherwise are drawn again (true then: no reset, nothing to lay out). What load() throws is
    // thrown on.
    bool reloadDataSet(const std::function<void()> &load);
    DataSet *dataSet() const;
    GridColumns &columns() { return *columns_; }
    const GridColumns &columns() const { return *columns_; }
    GridModel *gridModel() const { return model_; }
    FooterTotals *footerTotals() const { return totals_; }
    GridHeader *titleHeader() const { return header_; }
    RowHeader *rowHeader() const { return rowHeader_; }
    // One column per visible field, titled with the field's label (a grid without configuration).
    void addFieldColumns();

    // Model cell of the current cell; the column of the grid (hidden ones counted).
    int currentColumn() const { return currentIndex().column(); }
    void setCurrentCell(int row, int column);
    // The model columns shown, in the order shown (what an export writes).
    QList<int> shownColumns() const;
    // The width that shows every shown column whole, with the row header, the frame and room
    // for a vertical scroll bar.
    int widthForColumns() const;
    // The column shown at a visual place, skipping hidden ones; -1 past the end.
    int nextVisibleColumn(int column, int step) const;

    // ---- footer
    void setFooterVisible(bool on);
    bool footerVisible() const { return footerVisible_; }
    QString footerText(int column) const;
    void setFooterText(int column, const QString &text); // for Custom footers

    // ---- frozen columns: the first n model columns stay at the left while the rest scroll
    void setFrozenColumns(int n);
    int frozenColumns() const { return frozen_; }
    int frozenWidth() const;
    FrozenColumnsView *frozenView() const { return frozenView_; }

    // ---- rows
    void setRecordNumbers(bool on);
    void setRowCheckBoxes(bool on);
    QList<Bookmark> checkedRecords() const;
    void setRecordChecked(Bookmark record, bool on);
    bool isRecordChecked(Bookmark record) const;

    // ---- row editing
    // A read-only grid edits nothing (no edit triggers) and its row keys do nothing; nor do they
    // over a read-only dataset. A window's event filter on the grid sees every key first and may
    // take it.
    void setReadOnly(bool on);
    bool isReadOnly() const { return editTriggers() == NoEditTriggers; }
    // Rows may be added, changed and deleted through the grid.
    bool rowsEditable() const;
    // Hands an open cell editor's value to its row (running the column's update-data hook there)
    // and closes it: for actions that leave the grid without taking the focus (toolbar buttons).
    void submitEditor();
    // Drops the row the user added through the grid and never typed into (its defaults aside);
    // true when it was dropped. The grid does so itself when it loses the focus to another control.
    bool dropUntouchedNewRow();

    // ---- behaviour
    void setEnterMovesToNextColumn(bool on) { enterToNext_ = on; }
    bool enterMovesToNextColumn() const { return enterToNext_; }
    void setHotTrack(bool on);
    bool hotTrack() const { return hotTrack_; }
    int hotRow() const { return hotRow_; }
    void setRowHighlight(bool on);
    bool rowHighlight() const { return rowHighlight_; }
    void setCellColorHandler(CellColorHandler handler) { model_->setCellColorHandler(std::move(handler)); }

    // ---- sorting by a title click, through the dataset's index
    void setSortOnTitleClick(bool on) { sortOnClick_ = on; }
    bool sortOnTitleClick() const { return sortOnClick_; }
    // Orders the dataset by the column's field; false (order unchanged) for a column that cannot
    // be ordered by (no field, a lookup field).
    bool sortByColumnField(int column, Qt::SortOrder order);
    int sortColumn() const { return sortColumn_; }
    Qt::SortOrder sortOrder() const { return sortOrder_; }

    // ---- title filters (columns with titleFilter set)
    // The distinct texts of the column's values over every row of the dataset, sorted.
    QStringList titleFilterValues(int column) const;
    // Shows only the rows whose column shows the text; an empty text (or clearTitleFilter) shows
    // them all again. The dataset's own filter stays in force beside it.
    void setTitleFilter(int column, const QString &text);
    void clearTitleFilter(int column) { setTitleFilter(column, QString()); }
    QString titleFilter(int column) const { return titleFilters_.value(column); }
    // The drop-down shown by the title's mark (open while the user picks), or null.
    QMenu *titleFilterMenu() const { return filterMenu_.data(); }

    // ---- search (GridSearchPanel types it)
    // Shows only the rows of which a shown cell holds the text, case aside; an empty text shows
    // them all again. Beside the title filters and the dataset's own filter; a grid given its
    // rows anew drops it.
    void setSearchText(const QString &text);
    const QString &searchText() const { return searchText_; }

    // ---- find
    // Moves to the next cell showing the text; false when none does.
    bool find(const FindOptions &options);
    // Asks for the text (through the modal hook) and finds it.
    bool showFindDialog();
    // ---- the cell editor's keys
    // The caret and text of the cell editor as they stood when its last key was pressed, before
    // the key acted (-1 and "" before any key); windows fill cells at that caret.
    int editorCaret() const { return editorCaret_; }
    const QString &editorText() const { return editorText_; }
    // Told of every key press in a cell editor before the editor sees it; true takes the key.
    void setEditorKeyFilter(std::function<bool(QWidget *editor, QKeyEvent *key)> filter)
    {
        editorKeyFilter_ = std::move(filter);
    }
    // Called by the delegate for each key press in a cell editor; true when the key was taken.
    bool editorKeyPressed(QWidget *editor, QKeyEvent *key);

signals:
    // F7 or a double click on a cell that is not edited in place (or any cell of a column with a
    // script text): the window may offer a pick list.
    void pickRequested(int row, int column);
    void titleFilterChanged(int column, const QString &text);
    void checkToggled(int row, bool checked);

protected:
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void updateGeometries() override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    QList<GridColumn> fieldColumns(const DataSet &ds) const;
    void applyColumns();
    void applyFilters();
    QString searchCondition() const;
    void onTitleClicked(int column);
    void showTitleFilterMenu(int column, const QPoint &globalPos);
    // A grid given its rows anew: no order or title filter of its own, on the title or the dataset.
    void dropTitleOrderAndFilters();
    void moveToNextColumn(bool back);
    // DataGridRows.cpp
    bool rowKey(QKeyEvent *e);
    bool rowEditPending() const;
    void appendRow();
    void insertRowHere();
    void newRow(bool atEnd);
    void deleteRow();
    void finishEditor(QAbstractItemDelegate::EndEditHint hint);
    void showCurrentRecord();
    void rowChangeRefused(const QString &error);
    void focusLeft(QWidget *from, QWidget *to);
    void setHotRow(int row);
    void updateFooterGeometry();

    GridColumns *columns_;
    GridModel *model_;
    FooterTotals *totals_;
    GridHeader *header_;
    RowHeader *rowHeader_;
    FooterBar *footer_;
    FrozenColumnsView *frozenView_ = nullptr;
    QPointer<QMenu> filterMenu_;
    int frozen_ = 0;
    bool footerVisible_ = false;
    bool enterToNext_ = false;
    bool hotTrack_ = false;
    bool rowHighlight_ = false;
    bool sortOnClick_ = true;
    // Between the model's announcing a reset and the columns applied after it: the headers'
    // resets each lay the grid out, and only the last layout counts.
    bool holdGeometries_ = false;
    int hotRow_ = -1;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    QHash<int, QString> titleFilters_;
    QString searchText_;
    QString baseFilter_; // the dataset's own filter while title filters are in force
    bool baseFiltered_ = false;
    bool filtering_ = false;
    QString baseIndexFields_, baseIndexName_; // the dataset's own order while ordered by a title
    int editorCaret_ = -1;
    QString editorText_;
    std::function<bool(QWidget *, QKeyEvent *)> editorKeyFilter_;
};

} // namespace vk
