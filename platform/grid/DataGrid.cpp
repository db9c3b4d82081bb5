// The data grid: set-up, columns, footer, frozen columns and row options (see DataGrid.h).
#include "grid/DataGrid.h"

#include "grid/FooterBar.h"
#include "grid/FooterTotals.h"
#include "grid/FrozenColumnsView.h"
#include "grid/GridAccessible.h"
#include "grid/GridDelegate.h"
#include "grid/GridHeader.h"
#include "grid/RowHeader.h"

#include <QApplication>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>

namespace vk {

DataGrid::DataGrid(QWidget *parent)
    : QTableView(parent)
    , columns_(new GridColumns(this))
    , model_(new GridModel(columns_, this))
    , totals_(new FooterTotals(model_, this))
    , header_(new GridHeader(this))
    , rowHeader_(new RowHeader(this))
    , footer_(new FooterBar(this))
{
    setHorizontalHeader(header_);
    setVerticalHeader(rowHeader_);
    setModel(model_);
    rowHeader_->setGridModel(model_);
    setItemDelegate(new GridDelegate(this));
    setSelectionMode(SingleSelection);
    setSelectionBehavior(SelectItems);
    setEditTriggers(DoubleClicked | EditKeyPressed | AnyKeyPressed);
    setHorizontalScrollMode(ScrollPerPixel);
    setVerticalScrollMode(ScrollPerPixel);
    const int rowHeight = fontMetrics().height() + 6;
    rowHeader_->setDefaultSectionSize(rowHeight);
    rowHeader_->setSectionResizeMode(QHeaderView::Fixed);
    model_->bindSelectionModel(selectionModel());
    // A row's edits are posted when the user leaves the row; Esc can still throw them away.
    model_->setHoldRowEdits(true);
    connect(model_, &DataSetTableModel::rowChangeRefused, this, &DataGrid::rowChangeRefused, Qt::QueuedConnection);
    connect(qApp, &QApplication::focusChanged, this, &DataGrid::focusLeft);
    footer_->hide();

    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, [this] { holdGeometries_ = true; });
    connect(model_, &QAbstractItemModel::modelReset, this, &DataGrid::applyColumns);
    // A reset drops an open cell editor without handing its text on; a reload that kept the
    // rows does the same.
    connect(model_, &DataSetTableModel::rowsReloaded, this, [this] {
        if (state() == EditingState)
            if (QWidget *editor = indexWidget(currentIndex()))
                QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    });
    connect(columns_, &GridColumns::widthChanged, this, [this](int c, int w) {
        if (columnWidth(c) != w)
            setColumnWidth(c, w);
    });
    connect(columns_, &GridColumns::visibilityChanged, this, [this](int c, bool on) {
        setColumnHidden(c, !on);
        header_->relayout();
        if (frozenView_)
            frozenView_->follow(frozen_);
        footer_->update();
    });
    connect(header_, &QHeaderView::sectionResized, this, [this](int c, int, int w) {
        if (c < columns_->count())
            columns_->setWidth(c, w);
        if (frozenView_ && c < frozen_) {
            frozenView_->setColumnWidth(c, w);
            frozenView_->updateGeometry(frozenWidth());
        }
        footer_->update();
    });
    connect(header_, &QHeaderView::sectionClicked, this, &DataGrid::onTitleClicked);
    connect(header_, &GridHeader::filterRequested, this, &DataGrid::showTitleFilterMenu);
    connect(horizontalScrollBar(), &QAbstractSlider::valueChanged, footer_, qOverload<>(&QWidget::update));
    connect(totals_, &FooterTotals::changed, footer_, qOverload<>(&QWidget::update));
    connect(rowHeader_, &RowHeader::checkToggled, this, &DataGrid::checkToggled);
    connect(rowHeader_, &RowHeader::checkChanged, this, [this](int row) { announceRowCheck(this, row); });
    installGridAccessibility();
    // The highlight moves from one row to the other: those two are drawn again.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current, const QModelIndex &previous) {
                if (!rowHighlight_)
                    return;
                for (const QModelIndex &at : {previous, current})
                    if (at.isValid())
                        viewport()->update(0, rowViewportPosition(at.row()), viewport()->width(),
                                           this->rowHeight(at.row()));
            });
    applyColumns();
}

DataGrid::~DataGrid()
{
    // The footer and frozen view read the model while they go; take them down first.
    delete frozenView_;
    frozenView_ = nullptr;
}

void DataGrid::setDataSet(DataSet *ds)
{
    dropTitleOrderAndFilters();
    // A grid without columns shows the fields; they are set before the rows come, so that the
    // rows are laid out once.
    if (ds && ds->active() && columns_->count() == 0)
        columns_->setAll(fieldColumns(*ds));
    model_->setDataSet(ds);
    model_->bindSelectionModel(selectionModel());
}

DataSet *DataGrid::dataSet() const
{
    return model_->dataSet();
}

QList<GridColumn> DataGrid::fieldColumns(const DataSet &ds) const
{
    QList<GridColumn> cols;
    const int charWidth = fontMetrics().averageCharWidth();
    for (int i = 0; i < ds.fieldCount(); ++i) {
        const Field &f = ds.field(i);
        if (f.visible())
            cols.append(GridColumn(f.fieldName(), QString(), std::clamp(f.displayWidth(), 4, 40) * charWidth + 8));
    }
    return cols;
}

void DataGrid::addFieldColumns()
{
    if (DataSet *ds = dataSet())
        columns_->setAll(columns_->all() + fieldColumns(*ds));
}

void DataGrid::applyColumns()
{
    holdGeometries_ = false;
    QList<int> filterColumns;
    bool moved = false;
    {
        // The view hears of each width on its own and repaints those columns on a zero timer,
        // often after the pass that shows the reset; the grid is laid out and repainted whole
        // here instead.
        const QSignalBlocker quiet(header_);
        for (int c = 0; c < columns_->count() && c < model_->columnCount(); ++c) {
            const GridColumn &col = columns_->at(c);
            moved = moved || isColumnHidden(c) == col.visible || (col.visible && columnWidth(c) != col.width);
            setColumnHidden(c, !col.visible);
            setColumnWidth(c, col.width);
            if (col.titleFilter)
                filterColumns.append(c);
        }
    }
    header_->setFilterColumns(filterColumns);
    header_->relayout();
    if (frozenView_)
        frozenView_->follow(frozen_);
    updateGeometries();
    footer_->update();
    if (moved)
        viewport()->update();
    // The view lays its rows out on a zero timer after a reset, and that layout repaints the
    // whole grid: done now, it falls into the pass that shows the reset, not one after it.
    executeDelayedItemsLayout();
}

void DataGrid::setCurrentCell(int row, int column)
{
    setCurrentIndex(model_->index(row, column));
}

QList<int> DataGrid::shownColumns() const
{
    QList<int> out;
    const QHeaderView *h = horizontalHeader();
    for (int visual = 0; visual < h->count(); ++visual)
        if (!h->isSectionHidden(h->logicalIndex(visual)))
            out.append(h->logicalIndex(visual));
    return out;
}

int DataGrid::widthForColumns() const
{
    int width = 2 * frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    if (!verticalHeader()->isHidden())
        width += verticalHeader()->sizeHint().width();
    for (int c : shownColumns())
        width += columnWidth(c);
    return width;
}

int DataGrid::nextVisibleColumn(int column, int step) const
{
    const QHeaderView *h = horizontalHeader();
    int visual = h->visualIndex(column);
    for (visual += step; visual >= 0 && visual < h->count(); visual += step) {
        const int logical = h->logicalIndex(visual);
        if (!h->isSectionHidden(logical))
            return logical;
    }
    return -1;
}

// ---- footer

void DataGrid::setFooterVisible(bool on)
{
    footerVisible_ = on;
    footer_->setVisible(on);
    updateGeometries();
}

QString DataGrid::footerText(int column) const
{
    return totals_->text(column);
}

void DataGrid::setFooterText(int column, const QString &text)
{
    columns_->setFooterText(column, text);
}

void DataGrid::updateGeometries()
{
    if (holdGeometries_)
        return;
    QTableView::updateGeometries();
    const int footerHeight = footerVisible_ ? footer_->sizeHint().height() : 0;
    const QMargins m = viewportMargins();
    if (m.bottom() != footerHeight)
        setViewportMargins(m.left(), m.top(), m.right(), footerHeight);
    updateFooterGeometry();
    if (frozenView_)
        frozenView_->updateGeometry(frozenWidth());
}

void DataGrid::updateFooterGeometry()
{
    if (!footerVisible_)
        return;
    const QRect vp = viewport()->geometry();
    footer_->setGeometry(vp.left(), vp.bottom() + 1, vp.width(), footer_->sizeHint().height());
    footer_->raise();
}

void DataGrid::resizeEvent(QResizeEvent *e)
{
    QTableView::resizeEvent(e);
    updateFooterGeometry();
    if (frozenView_)
        frozenView_->updateGeometry(frozenWidth());
}

// ---- frozen columns

int DataGrid::frozenWidth() const
{
    int w = 0;
    for (int c = 0; c < std::min(frozen_, model_->columnCount()); ++c)
        if (!isColumnHidden(c))
            w += columnWidth(c);
    return w;
}

void DataGrid::setFrozenColumns(int n)
{
    frozen_ = std::max(0, n);
    if (frozen_ == 0) {
        delete frozenView_;
        frozenView_ = nullptr;
        return;
    }
    if (!frozenView_) {
        frozenView_ = new FrozenColumnsView(this);
        frozenView_->show();
    }
    frozenView_->follow(frozen_);
    frozenView_->updateGeometry(frozenWidth());
    footer_->update();
}

QModelIndex DataGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex current = QTableView::moveCursor(action, modifiers);
    // Moving left into the columns under the frozen ones scrolls them out from under.
    if (frozenView_ && action == MoveLeft && current.column() >= frozen_) {
        const int x = visualRect(current).left();
        if (x < frozenWidth())
            horizontalScrollBar()->setValue(horizontalScrollBar()->value() + x - frozenWidth());
    }
    return current;
}

void DataGrid::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!frozenView_ || index.column() >= frozen_) {
        QTableView::scrollTo(index, hint);
        // A column scrolled to must not end up under the frozen ones.
        if (frozenView_ && index.isValid()) {
            const int x = visualRect(index).left();
            if (x < frozenWidth())
                horizontalScrollBar()->setValue(horizontalScrollBar()->value() + x - frozenWidth());
        }
        return;
    }
    // Frozen columns are always in sight: only the rows scroll.
    const int hValue = horizontalScrollBar()->value();
    QTableView::scrollTo(index, hint);
    horizontalScrollBar()->setValue(hValue);
}

// ---- rows

void DataGrid::setRecordNumbers(bool on)
{
    rowHeader_->setShowNumbers(on);
    rowHeader_->setVisible(on || rowHeader_->showCheckBoxes());
    updateGeometries();
}

void DataGrid::setRowCheckBoxes(bool on)
{
    rowHeader_->setShowCheckBoxes(on);
    rowHeader_->setVisible(on || rowHeader_->showNumbers());
    updateGeometries();
}

QList<Bookmark> DataGrid::checkedRecords() const
{
    return rowHeader_->checkedRecords();
}

void DataGrid::setRecordChecked(Bookmark record, bool on)
{
    rowHeader_->setChecked(record, on);
}

bool DataGrid::isRecordChecked(Bookmark record) const
{
    return rowHeader_->isChecked(record);
}

void DataGrid::setHotTrack(bool on)
{
    hotTrack_ = on;
    setMouseTracking(on);
    viewport()->setMouseTracking(on);
    if (!on)
        setHotRow(-1);
}

void DataGrid::setRowHighlight(bool on)
{
    rowHighlight_ = on;
    viewport()->update();
}

void DataGrid::setHotRow(int row)
{
    if (row == hotRow_)
        return;
    hotRow_ = row;
    viewport()->update();
    if (frozenView_)
        frozenView_->viewport()->update();
}

} // namespace vk
