// Designer band sections (see DesignerBandItem.h).
#include "report/DesignerBandItem.h"

#include "report/DesignerObjectItem.h"

#include <QCursor>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>

#include <cmath>

namespace vk {

DesignerBandItem::DesignerBandItem(BandRef ref, QString caption, double widthMm, double heightMm)
    : ref_(ref)
    , caption_(std::move(caption))
{
    setRect(0, 0, widthMm * kDesignerPixelsPerMm, heightMm * kDesignerPixelsPerMm);
    setFlag(ItemClipsChildrenToShape, false);
    setAcceptHoverEvents(true);
}

QRectF DesignerBandItem::boundingRect() const
{
    return rect().adjusted(0, 0, 0, kCaptionHeight);
}

QPainterPath DesignerBandItem::shape() const
{
    QPainterPath path;
    path.addRect(boundingRect());
    return path;
}

void DesignerBandItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const QRectF area = rect();
    painter->fillRect(area, Qt::white);
    painter->setPen(QPen(QColor(220, 220, 220), 0, Qt::DotLine));
    const double grid = 5 * kDesignerPixelsPerMm;
    for (double x = grid; x < area.width(); x += grid)
        painter->drawLine(QPointF(x, 0), QPointF(x, area.height()));
    const QRectF strip(0, area.bottom(), area.width(), kCaptionHeight);
    painter->fillRect(strip, current_ ? QColor(180, 200, 235) : QColor(215, 215, 215));
    painter->setPen(Qt::black);
    painter->drawText(strip.adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("▲ ") + caption_);
}

double DesignerBandItem::heightMm() const
{
    return std::round(rect().height() / kDesignerPixelsPerMm * 10) / 10;
}

void DesignerBandItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    resizing_ = event->button() == Qt::LeftButton && event->pos().y() >= rect().bottom();
    grip_ = event->pos().y() - rect().bottom();
    if (resizing_)
        event->accept();
    else
        QGraphicsRectItem::mousePressEvent(event);
}

void DesignerBandItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (!resizing_) {
        QGraphicsRectItem::mouseMoveEvent(event);
        return;
    }
    // Not lower than the objects on the band.
    double lowest = 0;
    for (const QGraphicsItem *child : childItems())
        lowest = std::max(lowest, child->pos().y() + static_cast<const QGraphicsRectItem *>(child)->rect().height());
    const double step = kDesignerSnapMm * kDesignerPixelsPerMm;
    const double h = std::max(lowest, std::round((event->pos().y() - grip_) / step) * step);
    prepareGeometryChange();
    setRect(0, 0, rect().width(), h);
}

void DesignerBandItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    resizing_ = false;
    QGraphicsRectItem::mouseReleaseEvent(event);
}

void DesignerBandItem::hoverMoveEvent(QGraphicsSceneHoverEvent *event)
{
    setCursor(event->pos().y() >= rect().bottom() ? Qt::SizeVerCursor : Qt::ArrowCursor);
}

void DesignerBandItem::setCurrent(bool current)
{
    if (current_ != current) {
        current_ = current;
        update();
    }
}

} // namespace vk
