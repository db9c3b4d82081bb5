/*
 * Draws the audited-bill stamp on a bill header. BillStamp is a hidden, click-through 120×60
 * panel, and its event filter on the header moves it to 4 pixels from the header's top right on
 * every resize. An inner StampPicture fills the panel. The picture is rendered into one pixmap
 * held in a function-local static and reused until the size, pixel ratio or font key differs, so a
 * repaint only copies it.
 */
#include "bills/BillStamp.h"

#include <QEvent>
#include <QPainter>
#include <QPixmap>

namespace {

constexpr int Width = 120, Height = 60, Margin = 4;

// The picture, drawn once per size, pixel ratio and font and shared by every window: a repaint
// only copies it.
class StampPicture : public QWidget {
public:
    explicit StampPicture(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("Panel31"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        struct Kept {
            QSize size;
            qreal ratio = 0;
            QString font;
            QPixmap picture;
        };
        // One slot serves every StampPicture. A window whose size, ratio or font differs from the
        // last one painted redraws the pixmap and replaces it for all the others.
        static Kept kept; // GUI thread
        const qreal ratio = devicePixelRatioF();
        if (kept.picture.isNull() || kept.size != size() || kept.ratio != ratio || kept.font != font().key())
            kept = Kept{size(), ratio, font().key(), Draw(size(), ratio, font())};
        QPainter(this).drawPixmap(0, 0, kept.picture);
    }

private:
    static QPixmap Draw(const QSize &size, qreal ratio, QFont font)
    {
        // The pixmap is in device pixels, and its ratio keeps painter coordinates logical: 120×60
        // at ratio 1.5 gives 180×90 pixels.
        QPixmap picture(size * ratio);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor red(200, 30, 30, 220);
        // Drawing happens around the centre, turned 8 degrees. The outer frame is inset 6 pixels
        // on each side and 8 above and below, so 120×60 gives a 108×44 frame.
        p.translate(size.width() / 2.0, size.height() / 2.0);
        p.rotate(-8);
        const QRectF outer(-size.width() / 2.0 + 6, -size.height() / 2.0 + 8, size.width() - 12, size.height() - 16);
        p.setPen(QPen(red, 2.5));
        p.drawRoundedRect(outer, 4, 4);
        p.setPen(QPen(red, 1));
        p.drawRoundedRect(outer.adjusted(4, 4, -4, -4), 2, 2);
        font.setBold(true);
        // The text height is 45% of the frame height: 44 gives 19 pixels.
        font.setPixelSize(int(outer.height() * 0.45));
        p.setFont(font);
        p.drawText(outer, Qt::AlignCenter, QStringLiteral(u"已审核"));
        return picture;
    }
};

} // namespace

BillStamp::BillStamp(QWidget &header)
    : QWidget(&header)
{
    setObjectName(QStringLiteral("Panel3"));
    // Clicks reach whatever lies under the stamp.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(Width, Height);
    (new StampPicture(this))->setGeometry(0, 0, Width, Height);
    hide();
    header.installEventFilter(this);
    place();
}

bool BillStamp::eventFilter(QObject *watched, QEvent *event)
{
    // Only a resize of the header moves the panel. The base result is returned, so the header
    // still handles its own event.
    if (watched == parent() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void BillStamp::place()
{
    // x is the header width minus the panel width minus the margin: a header 800 wide puts the
    // panel at x = 676, y = 4.
    move(parentWidget()->width() - width() - Margin, Margin);
}
