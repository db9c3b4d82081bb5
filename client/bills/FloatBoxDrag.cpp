// Moving and sizing the bill window's floating boxes with the mouse: the cursor tells where the
// box is held, and the release applies the pull.
#include "bills/FloatBoxDrag.h"

#include <QEvent>
#include <QMouseEvent>
#include <QObject>
#include <QWidget>

namespace {

// With Edge 2, a 100 by 50 box sizes from a press at x 0–1 or 98–99, or at y 0–1 or 48–49; a press
// anywhere else moves it.
constexpr int Edge = 2;    // the zone at the border that sizes
constexpr int MinTop = 40; // a box is never pulled higher than this
constexpr int MinSide = 5; // a sized box keeps at least this much in the pulled direction

struct Hold {
    bool left = false, right = false, top = false, bottom = false;
    bool moves() const { return !left && !right && !top && !bottom; }
};

Hold HoldAt(const QWidget &box, QPoint p)
{
    Hold h;
    h.left = p.x() < Edge;
    h.right = p.x() >= box.width() - Edge;
    h.top = p.y() < Edge;
    h.bottom = p.y() >= box.height() - Edge;
    return h;
}

// Corners give diagonal cursors: (99,0) on a 100-wide box is right and top, so it gives
// SizeBDiagCursor.
Qt::CursorShape CursorOf(const Hold &h)
{
    if ((h.left && h.top) || (h.right && h.bottom))
        return Qt::SizeFDiagCursor;
    if ((h.right && h.top) || (h.left && h.bottom))
        return Qt::SizeBDiagCursor;
    if (h.left || h.right)
        return Qt::SizeHorCursor;
    if (h.top || h.bottom)
        return Qt::SizeVerCursor;
    return Qt::SizeAllCursor;
}

class BoxDrag : public QObject {
public:
    explicit BoxDrag(QWidget *box)
        : QObject(box)
        , box_(box)
    {
        box->setMouseTracking(true);
    }

protected:
    // Events of other objects pass through. The cursor follows the pointer only while no button is
    // held, and the box stays put during a drag, taking the whole pull at release; left press and
    // release are consumed.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != box_)
            return false;
        switch (event->type()) {
        case QEvent::MouseMove: {
            const auto *m = static_cast<QMouseEvent *>(event);
            if (!pressed_)
                box_->setCursor(CursorOf(HoldAt(*box_, m->position().toPoint())));
            return false;
        }
        case QEvent::MouseButtonPress: {
            const auto *m = static_cast<QMouseEvent *>(event);
            if (m->button() != Qt::LeftButton)
                return false;
            pressed_ = true;
            hold_ = HoldAt(*box_, m->position().toPoint());
            from_ = m->position().toPoint();
            return true;
        }
        case QEvent::MouseButtonRelease: {
            const auto *m = static_cast<QMouseEvent *>(event);
            if (m->button() != Qt::LeftButton || !pressed_)
                return false;
            pressed_ = false;
            Apply(m->position().toPoint() - from_);
            return true;
        }
        default: return false;
        }
    }

private:
    void Apply(QPoint d)
    {
        QRect g = box_->geometry();
        // The whole pull is dropped when the new top would reach MinTop or above, for sizing as
        // well as moving.
        if (g.top() + d.y() <= MinTop)
            return;
        if (hold_.moves()) {
            box_->move(g.topLeft() + d);
            return;
        }
        // Each held side moves only if the box keeps MinSide: pulling the left edge of a 100-wide
        // box 97 to the right would leave 3, so that side stays.
        if (hold_.left && g.width() - d.x() >= MinSide)
            g.setLeft(g.left() + d.x());
        if (hold_.right && g.width() + d.x() >= MinSide)
            g.setRight(g.right() + d.x());
        if (hold_.top && g.height() - d.y() >= MinSide)
            g.setTop(g.top() + d.y());
        if (hold_.bottom && g.height() + d.y() >= MinSide)
            g.setBottom(g.bottom() + d.y());
        box_->setGeometry(g);
    }

    QWidget *box_;
    bool pressed_ = false;
    Hold hold_;
    QPoint from_;
};

} // namespace

// The filter is a child of the box and is deleted with it; a null box is ignored.
void MakeFloatBoxDraggable(QWidget *box)
{
    if (box)
        box->installEventFilter(new BoxDrag(box));
}
