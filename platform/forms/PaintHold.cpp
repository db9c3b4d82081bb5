// The holds and the filter that keeps back the held windows' update requests.
//
// A repaint manager posts one update request to its top-level window and asks
// for no other until that one has run. So a request kept back is noted, and
// posted again once no hold covers its window: the window then paints all it
// marked dirty meanwhile, in one pass.
#include "forms/PaintHold.h"

#include <QApplication>
#include <QBasicTimer>
#include <QEvent>
#include <QThread>
#include <QTimer>
#include <QTimerEvent>
#include <QWidget>

#include <algorithm>
#include <iterator>
#include <vector>

namespace vk {
namespace {

struct Held {
    std::uint64_t id;
    QPointer<QWidget> window;
    bool all;
    bool lifted = false;
    bool ended = false; // gone, but holding until the events its action left have run
};

// GUI thread only.
std::vector<Held> holds;
std::vector<QPointer<QWidget>> keptBack;
struct Deferred {
    QPointer<QWidget> window;
    std::function<void()> show;
};
std::vector<Deferred> deferred;
std::uint64_t lastId = 0;
// Per running release, the newest hold it suspends: holds taken inside a
// modal window's run (its own actions) still hold.
std::vector<std::uint64_t> releaseMarks;
class UpdateFilter;
QPointer<UpdateFilter> filter;
bool filtering = false;

bool onGuiThread()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

bool covered(const QWidget *topLevel)
{
    const std::uint64_t released =
        releaseMarks.empty() ? 0 : *std::max_element(releaseMarks.begin(), releaseMarks.end());
    return std::any_of(holds.begin(), holds.end(), [topLevel, released](const Held &h) {
        return h.id > released && !h.lifted && (h.all || (h.window && h.window->window() == topLevel));
    });
}

// The requests no hold covers any longer go out again. The layouts the held
// changes asked for are laid out first, so the pass paints where things end up
// (the caller's own repaint may run it at once, before a posted layout would).
void postUncovered()
{
    // The changes deferred to a window's next paint are made first; they may defer more.
    std::vector<Deferred> due;
    std::erase_if(deferred, [&due](Deferred &d) {
        if (d.window && covered(d.window->window()))
            return false;
        if (d.window)
            due.push_back(std::move(d));
        return true;
    });
    for (Deferred &d : due)
        if (d.window)
            d.show();
    if (std::none_of(keptBack.begin(), keptBack.end(), [](const QPointer<QWidget> &w) { return w && !covered(w); }))
        return;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    std::erase_if(keptBack, [](const QPointer<QWidget> &w) {
        if (!w)
            return true;
        if (covered(w))
            return false;
        QCoreApplication::postEvent(w, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
        return true;
    });
}

class UpdateFilter : public QObject {
public:
    using QObject::QObject;
    // The ended holds go on the next turn of the event loop, after the events their action
    // posted and the timers it started (the layouts and the item views' delayed layouts), so
    // their window paints once, where things end up, and not again a moment later.
    void endSoon()
    {
        if (!ending_.isActive())
            ending_.start(0, this);
    }
    void timerEvent(QTimerEvent *event) override
    {
        if (event->timerId() != ending_.timerId())
            return QObject::timerEvent(event);
        ending_.stop();
        std::erase_if(holds, [](const Held &h) { return h.ended; });
        postUncovered();
        if (holds.empty() && filtering) {
            qApp->removeEventFilter(this);
            filtering = false;
        }
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::UpdateRequest || !watched->isWidgetType())
            return false;
        auto *w = static_cast<QWidget *>(watched);
        if (!covered(w))
            return false;
        if (std::find(keptBack.begin(), keptBack.end(), w) == keptBack.end())
            keptBack.emplace_back(w);
        return true;
    }

private:
    QBasicTimer ending_;
};

void lift(std::uint64_t id)
{
    for (Held &h : holds)
        if (h.id == id)
            h.lifted = true;
    postUncovered();
}

} // namespace

PaintHold::PaintHold(QWidget &window, int liftAfterMs)
{
    start(&window, false, liftAfterMs);
}

PaintHold::PaintHold(int liftAfterMs)
{
    start(nullptr, true, liftAfterMs);
}

void PaintHold::start(QWidget *window, bool all, int liftAfterMs)
{
    if (!onGuiThread() || liftAfterMs <= 0)
        return;
    id_ = ++lastId;
    holds.push_back(Held{id_, window, all});
    if (!filter) {
        filter = new UpdateFilter(qApp);
        filtering = false;
    }
    if (!filtering) {
        qApp->installEventFilter(filter);
        filtering = true;
    }
    lift_ = std::make_unique<QTimer>();
    lift_->setSingleShot(true);
    const std::uint64_t id = id_;
    QObject::connect(lift_.get(), &QTimer::timeout, [id] { lift(id); });
    lift_->start(liftAfterMs);
}

bool PaintHold::covers(const QWidget &window)
{
    return onGuiThread() && covered(window.window());
}

void PaintHold::beforeNextPaint(QWidget &window, std::function<void()> show)
{
    if (!covers(window))
        return show();
    deferred.push_back(Deferred{&window, std::move(show)});
}

PaintHold::~PaintHold()
{
    if (id_ == 0)
        return;
    lift_.reset();
    for (Held &h : holds)
        if (h.id == id_)
            h.ended = true;
    if (filter)
        filter->endSoon();
}

PaintRelease::PaintRelease()
{
    if (!onGuiThread())
        return;
    mark_ = lastId;
    releaseMarks.push_back(mark_);
    counted_ = true;
    postUncovered();
}

PaintRelease::~PaintRelease()
{
    if (!counted_)
        return;
    const auto at = std::find(releaseMarks.rbegin(), releaseMarks.rend(), mark_);
    if (at != releaseMarks.rend())
        releaseMarks.erase(std::next(at).base());
}

} // namespace vk
