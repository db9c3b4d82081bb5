// GridSearchPanel: the search edit above a data grid. What is typed filters the grid's rows at
// once (DataGrid::setSearchText); the window hears each change through searchTextChanged.
//
//   auto *panel = new GridSearchPanel(grid, parent);   // placed above the grid by the caller
#pragma once

#include <QPointer>
#include <QWidget>

class QLineEdit;

namespace vk {

class DataGrid;

class GridSearchPanel : public QWidget {
    Q_OBJECT
public:
    explicit GridSearchPanel(DataGrid *grid, QWidget *parent = nullptr);

    QLineEdit *searchEdit() const { return edit_; }
    QString text() const;
    // Filters the grid again by the text the edit holds (after the grid was given its rows anew).
    void applySearch();

signals:
    void searchTextChanged(const QString &text);

private:
    QPointer<DataGrid> grid_;
    QLineEdit *edit_;
};

} // namespace vk
