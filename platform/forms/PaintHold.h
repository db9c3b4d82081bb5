// Holding back repaints: while a hold lives, the repaint passes of its window
// (or of every window) wait, and when the last hold on a window ends, the window
// paints once what changed meanwhile. An action that changes a window many times
// (and pumps messages in its server waits) is thus painted once, at its end.
//
// A hold only delays the passes the windows' repaint managers ask for; input,
// timers and every other event go on. It lifts itself after a while, so a long
// action or wait keeps its progress in sight, and every hold gives way while a
// modal window runs (PaintRelease), so a box raised mid-action is seen with the
// window behind it. GUI thread only; elsewhere a hold does nothing.
#pragma once

#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>

class QTimer;
class QWidget;

namespace vk {

class PaintHold {
public:
    // After this long a hold paints as if it were gone: as long as a server wait
    // takes before it shows itself.
    static constexpr int DefaultLiftMs = 1500;

    // Holds the passes of the window that shows `window` (its top-level window,
    // looked up at each pass, so a window that goes meanwhile ends the hold).
    explicit PaintHold(QWidget &window, int liftAfterMs = DefaultLiftMs);
    // Holds the passes of every window.
    explicit PaintHold(int liftAfterMs);
    ~PaintHold();
    PaintHold(const PaintHold &) = delete;
    PaintHold &operator=(const PaintHold &) = delete;

    // Whether a hold keeps back the passes of the window that shows `window` now.
    static bool covers(const QWidget &window);
    // Runs `show` once, just before that window may paint again (every hold that
    // covers it lifts, gives way or ends); at once when none covers it now. A
    // change the window would show only for the hold's length (and undo before it
    // paints) is thus made only when it is seen, and costs no repaint otherwise.
    static void beforeNextPaint(QWidget &window, std::function<void()> show);

private:
    void start(QWidget *window, bool all, int liftAfterMs);

    std::uint64_t id_ = 0;
    std::unique_ptr<QTimer> lift_;
};

// Every hold taken before it gives way for the life of the object (a modal
// window's run): what they held back paints now, and they hold again afterwards.
// Holds taken meanwhile (the modal window's own actions) hold as ever.
class PaintRelease {
public:
    PaintRelease();
    ~PaintRelease();
    PaintRelease(const PaintRelease &) = delete;
    PaintRelease &operator=(const PaintRelease &) = delete;

private:
    std::uint64_t mark_ = 0;
    bool counted_ = false;
};

} // namespace vk
