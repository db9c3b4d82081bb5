// GridHeader: the title row(s) of a grid. Titles split on '|' stack into rows, and neighbouring
// columns that share the upper parts share one merged cell (see TitleLayout). A column with a
// title filter shows a drop-down mark at the right of its bottom cell; a click on it asks for the
// filter list instead of sorting. The sort order shows as an arrow.
#pragma once

#include "grid/TitleLayout.h"

#include <QHeaderView>

namespace vk {

class GridHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit GridHeader(QWidget *parent = nullptr);

    // The titles of the shown columns; layout column i is model column layoutColumns()[i].
    const TitleLayout &layout() const { return layout_; }
    const QList<int> &layoutColumns() const { return visibleLogical_; }
    int titleRows() const { return layout_.rows; }
    // Columns whose bottom cell carries a filter mark.
    void setFilterColumns(const QList<int> &columns);
    const QList<int> &filterColumns() const { return filterColumns_; }
    // -1: none.
    void setSortColumn(int column, Qt::SortOrder order);
    int sortColumn() const { return sortColumn_; }
    // The area of the filter mark of a column, in header coordinates.
    QRect filterMarkRect(int logicalIndex) const;

    // Lays the titles out anew (after columns were shown, hidden or retitled).
    void relayout();

    QSize sizeHint() const override;
    void setModel(QAbstractItemModel *model) override;

signals:
    void filterRequested(int logicalIndex, const QPoint &globalPos);

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    // Visual index range [first, last] of the columns covered by a cell, hidden ones skipped.
    QRect cellRect(const TitleCell &cell, int rowHeight) const;

    TitleLayout layout_;
    QList<int> visibleLogical_; // layout column -> logical index
    QList<int> layoutColumnOf_; // logical index -> layout column (-1 hidden)
    QList<int> filterColumns_;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    bool swallowRelease_ = false;
};

} // namespace vk
