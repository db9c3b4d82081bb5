// Record numbers and row check boxes (see RowHeader.h).
#include "grid/RowHeader.h"

#include "grid/GridModel.h"

#include <QMouseEvent>
#include <QPainter>

namespace vk {

namespace {
constexpr int kBoxSize = 13;
constexpr int kPad = 3;
}

RowHeader::RowHeader(QWidget *parent)
    : QHeaderView(Qt::Vertical, parent)
{
    setSectionsClickable(true);
    setHighlightSections(true);
    setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void RowHeader::setGridModel(GridModel *model)
{
    grid_ = model;
    setModel(model);
    if (model)
        connect(model, &QAbstractItemModel::modelReset, this, [this] {
            // Checks of records that are gone are dropped; the others stay.
            if (!grid_->dataSet())
                checked_.clear();
        });
}

void RowHeader::setShowNumbers(bool on)
{
    numbers_ = on;
    updateGeometry();
    viewport()->update();
}

void RowHeader::setShowCheckBoxes(bool on)
{
    checkBoxes_ = on;
    updateGeometry();
    viewport()->update();
}

Bookmark RowHeader::recordAt(int row) const
{
    if (!grid_ || !grid_->dataSet() || row == grid_->insertRow())
        return {};
    return grid_->dataSet()->rowAt(grid_->toDataSet(row));
}

void RowHeader::setChecked(Bookmark record, bool on)
{
    if (!record.isValid())
        return;
    const bool was = checked_.contains(record.row);
    if (on)
        checked_.insert(record.row);
    else
        checked_.remove(record.row);
    viewport()->update();
    if (was != on && grid_ && grid_->dataSet())
        if (const int position = grid_->dataSet()->positionOf(record); position >= 0)
            emit checkChanged(grid_->toModel(position), on);
}

void RowHeader::toggleRow(int row)
{
    const Bookmark record = recordAt(row);
    if (!record.isValid())
        return;
    const bool on = !isChecked(record);
    setChecked(record, on);
    emit checkToggled(row, on);
}

QList<Bookmark> RowHeader::checkedRecords() const
{
    QList<Bookmark> out;
    if (!grid_ || !grid_->dataSet())
        return out;
    const DataSet &ds = *grid_->dataSet();
    for (int p = 0; p < ds.recordCount(); ++p)
        if (checked_.contains(ds.rowAt(p).row))
            out.append(ds.rowAt(p));
    return out;
}

void RowHeader::clearChecks()
{
    checked_.clear();
    viewport()->update();
}

QRect RowHeader::checkBoxRect(int row) const
{
    if (!checkBoxes_)
        return QRect();
    const int top = sectionViewportPosition(row);
    return QRect(kPad, top + (sectionSize(row) - kBoxSize) / 2, kBoxSize, kBoxSize);
}

int RowHeader::numberWidth(const QString &text) const
{
    // The view asks for the width several times a reset, and measuring shapes the text each time.
    const QFont &f = font();
    const int dpi = logicalDpiX();
    if (text != measured_.text || dpi != measured_.dpi || f != measured_.font)
        measured_ = {text, f, dpi, fontMetrics().horizontalAdvance(text)};
    return measured_.width;
}

QSize RowHeader::sizeHint() const
{
    // The width is ours; every row's section has the grid's fixed row height, so no section's
    // text is measured (the view reads only the width, after every reset of the model).
    QSize s(0, defaultSectionSize());
    int width = 2 * kPad;
    if (numbers_) {
        const int rows = grid_ ? grid_->rowCount() : 0;
        width += numberWidth(QString::number(std::max(rows, 99))) + kPad;
    }
    if (checkBoxes_)
        width += kBoxSize + kPad;
    s.setWidth(std::max(width, 12));
    return s;
}

void RowHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    opt.rect = rect;
    opt.section = logicalIndex;
    opt.text =
        numbers_ && logicalIndex != (grid_ ? grid_->insertRow() : -1) ? QString::number(logicalIndex + 1) : QString();
    opt.textAlignment = Qt::AlignRight | Qt::AlignVCenter;
    painter->save();
    style()->drawControl(QStyle::CE_Header, &opt, painter, this);
    // The header style ends by putting back the clip it found, none here, which would hide the box.
    painter->restore();
    painter->save();
    if (checkBoxes_) {
        QStyleOptionButton box;
        box.initFrom(this);
        box.rect = QRect(rect.left() + kPad, rect.top() + (rect.height() - kBoxSize) / 2, kBoxSize, kBoxSize);
        box.state |= isChecked(recordAt(logicalIndex)) ? QStyle::State_On : QStyle::State_Off;
        style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, this);
    }
    painter->restore();
}

void RowHeader::mousePressEvent(QMouseEvent *e)
{
    const int row = logicalIndexAt(e->position().toPoint());
    if (checkBoxes_ && row >= 0 && checkBoxRect(row).contains(e->position().toPoint())) {
        toggleRow(row);
        return;
    }
    QHeaderView::mousePressEvent(e);
}

} // namespace vk
