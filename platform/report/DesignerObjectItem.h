// One report object on a band in the designer: drawn as it will print (texts show their field
// or variable), moved by dragging, resized by its lower right corner. Positions are kept inside
// the band; the scene writes them back to the model when the mouse is released.
#pragma once

#include "report/ReportModel.h"

#include <QGraphicsRectItem>

namespace vk {

inline constexpr double kDesignerPixelsPerMm = 4.0;
inline constexpr double kDesignerSnapMm = 0.5;

class DesignerObjectItem : public QGraphicsRectItem {
public:
    enum { Type = UserType + 2 };
    DesignerObjectItem(const ReportObject &object, int index, QGraphicsItem *band);

    int type() const override { return Type; }
    int index() const { return index_; }
    const ReportObject &object() const { return object_; }
    // Where the item stands now, in millimetres within its band.
    QRectF geometryMm() const;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // What the object shows in the designer: its text, "[field]", "Σ[field]", a variable's name.
    static QString caption(const ReportObject &object);

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;

private:
    bool onHandle(const QPointF &pos) const;

    ReportObject object_;
    int index_;
    bool resizing_ = false;
};

} // namespace vk
