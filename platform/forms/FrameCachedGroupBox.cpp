#include "forms/FrameCachedGroupBox.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyleOptionGroupBox>
#include <QStylePainter>

#include <algorithm>
#include <vector>

namespace vk {
namespace {

// Everything of a box that its frame's pixels can depend on.
struct Look {
    QStyleOptionGroupBox option;
    const QStyle *style = nullptr;
    qint64 palette = 0;
    qreal ratio = 1;

    bool operator==(const Look &o) const
    {
        const QStyleOptionGroupBox &a = option, &b = o.option;
        return style == o.style && palette == o.palette && ratio == o.ratio && a.rect == b.rect && a.state == b.state &&
               a.direction == b.direction && a.features == b.features && a.lineWidth == b.lineWidth &&
               a.midLineWidth == b.midLineWidth && a.subControls == b.subControls &&
               a.activeSubControls == b.activeSubControls && a.textAlignment == b.textAlignment &&
               a.textColor == b.textColor && a.fontMetrics.height() == b.fontMetrics.height();
    }
};

struct Frame {
    Look look;
    QPixmap picture;
};

// The newest first; a few boxes' looks (a header's box focused and not, enabled and not). GUI thread.
std::vector<Frame> frames;
constexpr size_t KeptFrames = 4;

bool Cacheable(const QStyleOptionGroupBox &option, const QStyle *style)
{
    // Text drawn onto a transparent picture may be smoothed otherwise than onto the window; a style
    // sheet's rules may follow properties the option does not carry.
    return option.text.isEmpty() && !(option.subControls & QStyle::SC_GroupBoxCheckBox) &&
           !style->inherits("QStyleSheetStyle");
}

const QPixmap &FrameFor(const Look &look, QWidget *box)
{
    auto it = std::find_if(frames.begin(), frames.end(), [&look](const Frame &f) { return f.look == look; });
    if (it != frames.end()) {
        std::rotate(frames.begin(), it, it + 1);
        return frames.front().picture;
    }
    QPixmap picture(look.option.rect.size() * look.ratio);
    picture.setDevicePixelRatio(look.ratio);
    picture.fill(Qt::transparent);
    {
        QStylePainter painter(&picture, box);
        painter.drawComplexControl(QStyle::CC_GroupBox, look.option);
    }
    if (frames.size() >= KeptFrames)
        frames.pop_back();
    frames.insert(frames.begin(), Frame{look, picture});
    return frames.front().picture;
}

} // namespace

FrameCachedGroupBox::FrameCachedGroupBox(QWidget *parent)
    : QGroupBox(parent)
{}

bool FrameCachedGroupBox::framesFromCache() const
{
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    return cacheEnabled_ && Cacheable(option, style());
}

void FrameCachedGroupBox::paintEvent(QPaintEvent *event)
{
    Look look;
    initStyleOption(&look.option);
    if (!cacheEnabled_ || !Cacheable(look.option, style()))
        return QGroupBox::paintEvent(event);
    look.style = style();
    look.palette = look.option.palette.cacheKey();
    look.ratio = devicePixelRatioF();
    const QPixmap &frame = FrameFor(look, this);
    QPainter painter(this);
    for (const QRect &r : event->region())
        painter.drawPixmap(r, frame, QRectF(QPointF(r.topLeft()) * look.ratio, QSizeF(r.size()) * look.ratio));
}

} // namespace vk
