// A group box that copies the damaged parts of its style's frame from a picture drawn once per
// look and size. The frame of a header's group box spans the whole box: every editor that changes
// state had the style scale and blend the frame's picture again under it. The pictures are shared
// by the boxes of all windows (the last few looks), so a window opened again finds its frame. A box
// with a title or a check box paints as the style does, every time.
#pragma once

#include <QGroupBox>

namespace vk {

class FrameCachedGroupBox : public QGroupBox {
public:
    explicit FrameCachedGroupBox(QWidget *parent = nullptr);

    // Whether the next paint copies from a kept frame (tests compare both ways).
    bool framesFromCache() const;
    void setFrameCacheEnabled(bool on) { cacheEnabled_ = on; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool cacheEnabled_ = true;
};

} // namespace vk
