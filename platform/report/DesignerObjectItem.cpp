// Designer object items (see DesignerObjectItem.h).
#include "report/DesignerObjectItem.h"

#include "report/PagePainter.h"

#include <QCursor>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <cmath>

namespace vk {

namespace {
constexpr double kHandle = 6; // pixels
constexpr double kMinSize = kDesignerSnapMm * kDesignerPixelsPerMm;

double snap(double px)
{
    const double step = kDesignerSnapMm * kDesignerPixelsPerMm;
    return std::round(px / step) * step;
}

QString variableCaption(SystemVariable v)
{
    switch (v) {
    case SystemVariable::PageNumber: return QStringLiteral("<页码>");
    case SystemVariable::PageCount: return QStringLiteral("<总页数>");
    case SystemVariable::PageOfCount: return QStringLiteral("<页码/总页数>");
    case SystemVariable::Date: return QStringLiteral("<日期>");
    case SystemVariable::Time: return QStringLiteral("<时间>");
    case SystemVariable::DateTime: return QStringLiteral("<日期时间>");
    }
    return QString();
}

QString fieldName(const ReportObject &o)
{
    return o.pipeline.isEmpty() ? o.field : o.pipeline + u'.' + o.field;
}
} // namespace

DesignerObjectItem::DesignerObjectItem(const ReportObject &object, int index, QGraphicsItem *band)
    : QGraphicsRectItem(band)
    , object_(object)
    , index_(index)
{
    const double k = kDesignerPixelsPerMm;
    setRect(0, 0, object.width * k, object.height * k);
    setPos(object.x * k, object.y * k);
    setFlags(ItemIsMovable | ItemIsSelectable | ItemSendsGeometryChanges | ItemIsFocusable);
    setAcceptHoverEvents(true);
    setToolTip(caption(object));
}

QString DesignerObjectItem::caption(const ReportObject &o)
{
    switch (o.kind) {
    case ReportObjectKind::Text: return o.text;
    case ReportObjectKind::Field: return u'[' + fieldName(o) + u']';
    case ReportObjectKind::Sum: return QStringLiteral("Σ[") + fieldName(o) + u']';
    case ReportObjectKind::SystemVariable: return o.text + variableCaption(o.variable);
    case ReportObjectKind::Picture:
        return QStringLiteral("图片 ") + (o.file.isEmpty() ? u'[' + fieldName(o) + u']' : o.file);
    case ReportObjectKind::Line:
    case ReportObjectKind::Box: break;
    }
    return QString();
}

QRectF DesignerObjectItem::geometryMm() const
{
    const double k = kDesignerPixelsPerMm;
    auto mm = [k](double px) { return std::round(px / k * 10) / 10; };
    return QRectF(mm(pos().x()), mm(pos().y()), mm(rect().width()), mm(rect().height()));
}

QRectF DesignerObjectItem::boundingRect() const
{
    return rect().adjusted(-kHandle / 2, -kHandle / 2, kHandle / 2, kHandle / 2);
}

QPainterPath DesignerObjectItem::shape() const
{
    QPainterPath path;
    path.addRect(boundingRect());
    return path;
}

void DesignerObjectItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const double k = kDesignerPixelsPerMm;
    const QRectF r = rect();
    QPen pen(Qt::black);
    pen.setWidthF(std::max(1.0, object_.penWidth * k));
    painter->setPen(pen);
    switch (object_.kind) {
    case ReportObjectKind::Line: painter->drawLine(r.topLeft(), r.bottomRight()); break;
    case ReportObjectKind::Box: painter->drawRect(r); break;
    default: {
        if (object_.border)
            painter->drawRect(r);
        else
            painter->setPen(QPen(Qt::lightGray, 0, Qt::DotLine)), painter->drawRect(r);
        painter->setFont(reportFont(object_.font, k));
        painter->setPen(object_.kind == ReportObjectKind::Text ? Qt::black : Qt::darkBlue);
        const int wrap = object_.wordWrap ? Qt::TextWordWrap : 0;
        painter->drawText(r.adjusted(2, 0, -2, 0), reportAlignment(object_.align) | Qt::AlignVCenter | wrap,
                          caption(object_));
        break;
    }
    }
    if (isSelected()) {
        painter->setPen(QPen(Qt::blue, 0, Qt::DashLine));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(r);
        painter->setBrush(Qt::blue);
        painter->drawRect(QRectF(r.bottomRight() - QPointF(kHandle / 2, kHandle / 2), QSizeF(kHandle, kHandle)));
    }
}

bool DesignerObjectItem::onHandle(const QPointF &pos) const
{
    return isSelected() && QLineF(pos, rect().bottomRight()).length() <= kHandle;
}

QVariant DesignerObjectItem::itemChange(GraphicsItemChange change, const QVariant &value)
{
    if (change == ItemPositionChange && parentItem()) {
        const QRectF band = static_cast<QGraphicsRectItem *>(parentItem())->rect();
        QPointF p = value.toPointF();
        p.setX(std::clamp(snap(p.x()), 0.0, std::max(0.0, band.width() - rect().width())));
        p.setY(std::clamp(snap(p.y()), 0.0, std::max(0.0, band.height() - rect().height())));
        return p;
    }
    return QGraphicsRectItem::itemChange(change, value);
}

void DesignerObjectItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    resizing_ = event->button() == Qt::LeftButton && onHandle(event->pos());
    if (resizing_) {
        event->accept();
        return;
    }
    QGraphicsRectItem::mousePressEvent(event);
}

void DesignerObjectItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (!resizing_) {
        QGraphicsRectItem::mouseMoveEvent(event);
        return;
    }
    const QRectF band = parentItem() ? static_cast<QGraphicsRectItem *>(parentItem())->rect() : QRectF(0, 0, 1e6, 1e6);
    const bool flat = object_.kind == ReportObjectKind::Line;
    const double w = std::clamp(snap(event->pos().x()), flat ? 0.0 : kMinSize, band.width() - pos().x());
    const double h = std::clamp(snap(event->pos().y()), flat ? 0.0 : kMinSize, band.height() - pos().y());
    prepareGeometryChange();
    setRect(0, 0, w, h);
}

void DesignerObjectItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    resizing_ = false;
    QGraphicsRectItem::mouseReleaseEvent(event);
}

void DesignerObjectItem::hoverMoveEvent(QGraphicsSceneHoverEvent *event)
{
    setCursor(onHandle(event->pos()) ? Qt::SizeFDiagCursor : Qt::SizeAllCursor);
}

} // namespace vk
