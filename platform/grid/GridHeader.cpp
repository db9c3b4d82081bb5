// Stacked, merged grid titles (see GridHeader.h).
#include "grid/GridHeader.h"

#include "grid/GridModel.h"

#include <QMouseEvent>
#include <QPainter>

namespace vk {

namespace {
constexpr int kMarkWidth = 14;
}

GridHeader::GridHeader(QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignCenter);
    connect(this, &QHeaderView::sectionCountChanged, this, &GridHeader::relayout);
}

void GridHeader::setModel(QAbstractItemModel *m)
{
    if (model())
        disconnect(model(), nullptr, this, nullptr);
    QHeaderView::setModel(m);
    if (m) {
        connect(m, &QAbstractItemModel::modelReset, this, &GridHeader::relayout);
        connect(m, &QAbstractItemModel::headerDataChanged, this, &GridHeader::relayout);
    }
    relayout();
}

void GridHeader::relayout()
{
    QList<QStringList> titles;
    visibleLogical_.clear();
    layoutColumnOf_.fill(-1, count());
    for (int visual = 0; visual < count(); ++visual) {
        const int logical = logicalIndex(visual);
        if (isSectionHidden(logical) || !model())
            continue;
        layoutColumnOf_[logical] = static_cast<int>(visibleLogical_.size());
        visibleLogical_.append(logical);
        titles.append(model()->headerData(logical, Qt::Horizontal, GridModel::TitleRole).toString().split(u'|'));
    }
    const int oldRows = layout_.rows;
    layout_ = TitleLayout::compute(titles);
    if (oldRows != layout_.rows)
        updateGeometry();
    viewport()->update();
}

void GridHeader::setFilterColumns(const QList<int> &columns)
{
    filterColumns_ = columns;
    viewport()->update();
}

void GridHeader::setSortColumn(int column, Qt::SortOrder order)
{
    sortColumn_ = column;
    sortOrder_ = order;
    viewport()->update();
}

QSize GridHeader::sizeHint() const
{
    // The title rows' height and the sections' width. Qt's own hint measures every title's text
    // (again after each reset of the model) for a size the view never reads.
    const int rowHeight = fontMetrics().height() + 6;
    return QSize(length(), rowHeight * std::max(1, layout_.rows));
}

QRect GridHeader::cellRect(const TitleCell &cell, int rowHeight) const
{
    const int first = visibleLogical_.value(cell.firstColumn, -1);
    const int last = visibleLogical_.value(cell.lastColumn, -1);
    if (first < 0 || last < 0)
        return QRect();
    const int left = sectionViewportPosition(first);
    const int right = sectionViewportPosition(last) + sectionSize(last);
    return QRect(left, cell.row * rowHeight, right - left, cell.rowSpan * rowHeight);
}

QRect GridHeader::filterMarkRect(int logicalIndex) const
{
    if (!filterColumns_.contains(logicalIndex))
        return QRect();
    const int rowHeight = height() / std::max(1, layout_.rows);
    const int column = layoutColumnOf_.value(logicalIndex, -1);
    for (const TitleCell &cell : layout_.cellsOf(column))
        if (cell.firstColumn == cell.lastColumn && cell.row + cell.rowSpan == layout_.rows) {
            const QRect r = cellRect(cell, rowHeight);
            return QRect(r.right() - kMarkWidth, r.top(), kMarkWidth, r.height());
        }
    return QRect();
}

void GridHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    const int column = layoutColumnOf_.value(logicalIndex, -1);
    if (column < 0)
        return;
    const int rowHeight = rect.height() / std::max(1, layout_.rows);
    painter->save();
    for (const TitleCell &cell : layout_.cellsOf(column)) {
        // A merged cell is painted by each of its sections, clipped to the section, so that a
        // partial repaint still shows it whole.
        const QRect full = cellRect(cell, rowHeight);
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        opt.rect = full;
        opt.section = logicalIndex;
        opt.textAlignment = Qt::AlignCenter;
        opt.text = cell.text;
        const bool leaf = cell.row + cell.rowSpan == layout_.rows && cell.firstColumn == cell.lastColumn;
        if (leaf && sortColumn_ == logicalIndex)
            opt.sortIndicator =
                sortOrder_ == Qt::AscendingOrder ? QStyleOptionHeader::SortDown : QStyleOptionHeader::SortUp;
        painter->setClipRect(rect.intersected(full));
        style()->drawControl(QStyle::CE_Header, &opt, painter, this);
        if (leaf && filterColumns_.contains(logicalIndex)) {
            QStyleOption arrow;
            arrow.initFrom(this);
            arrow.rect = QRect(full.right() - kMarkWidth, full.top(), kMarkWidth, full.height()).adjusted(2, 4, -2, -4);
            style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, painter, this);
        }
    }
    painter->restore();
}

void GridHeader::mousePressEvent(QMouseEvent *e)
{
    const int logical = logicalIndexAt(e->position().toPoint());
    if (logical >= 0 && filterMarkRect(logical).contains(e->position().toPoint())) {
        swallowRelease_ = true;
        emit filterRequested(logical, e->globalPosition().toPoint());
        return;
    }
    // Clicks on a merged upper cell do not sort: only the bottom row belongs to one column.
    const int rowHeight = height() / std::max(1, layout_.rows);
    const int column = layoutColumnOf_.value(logical, -1);
    for (const TitleCell &cell : layout_.cellsOf(column))
        if (cell.firstColumn != cell.lastColumn && cellRect(cell, rowHeight).contains(e->position().toPoint())) {
            swallowRelease_ = true;
            return;
        }
    QHeaderView::mousePressEvent(e);
}

void GridHeader::mouseReleaseEvent(QMouseEvent *e)
{
    if (swallowRelease_) {
        swallowRelease_ = false;
        return;
    }
    QHeaderView::mouseReleaseEvent(e);
}

} // namespace vk
