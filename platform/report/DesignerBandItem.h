// One band in the designer: a white area as wide as the page's printable width and as high as
// the band, with its caption in a grey strip below, as the desktop report designers show them.
// Dragging the strip makes the band higher or lower; the scene takes the new height on release.
#pragma once

#include "report/DesignerBands.h"

#include <QGraphicsRectItem>

namespace vk {

class DesignerBandItem : public QGraphicsRectItem {
public:
    enum { Type = UserType + 1 };
    static constexpr double kCaptionHeight = 16; // pixels

    DesignerBandItem(BandRef ref, QString caption, double widthMm, double heightMm);
    int type() const override { return Type; }
    BandRef ref() const { return ref_; }
    // The band's area and its caption strip.
    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    void setCurrent(bool current);
    // The height the band shows now, in millimetres.
    double heightMm() const;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;

private:
    BandRef ref_;
    QString caption_;
    bool current_ = false;
    bool resizing_ = false;
    double grip_ = 0; // where in the strip the drag took hold
};

} // namespace vk
