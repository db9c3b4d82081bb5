// Designer band sections (see DesignerBandItem.h).
#include "report/DesignerBandItem.h"

#include "report/DesignerObjectItem.h"

#include <QPainter>

namespace vk {

DesignerBandItem::DesignerBandItem(BandRef ref, QString caption, double widthMm, double heightMm)
    : ref_(ref)
    , caption_(std::move(caption))
{
    setRect(0, 0, widthMm * kDesignerPixelsPerMm, heightMm * kDesignerPixelsPerMm);
    setFlag(ItemClipsChildrenToShape, false);
}

QRectF DesignerBandItem::boundingRect() const
{
    return rect().adjusted(0, 0, 0, kCaptionHeight);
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

void DesignerBandItem::setCurrent(bool current)
{
    if (current_ != current) {
        current_ = current;
        update();
    }
}

} // namespace vk
