// Changes of the progress strip posted through the gate leave the strip as the
// same changes applied one by one do, whether the gate held them or not.
#include "connection/ProgressGate.h"
#include "connection/UnitLood.h"
#include "connection/VKLondThread.h"

#include "common/MessageNumbers.h"
#include "forms/Messages.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Creates one QApplication on first call and keeps it for the whole run; argc and argv are static
// because QApplication keeps referring to them after construction.
QApplication &app()
{
    static int argc = 1;
    static char name[] = "test_progress_gate";
    static char *argv[] = {name, nullptr};
    static QApplication *instance = new QApplication(argc, argv);
    return *instance;
}

using Changes = std::vector<std::pair<qintptr, qintptr>>;

// What the strip holds, as far as it can be seen now or once it shows.
struct StripLook {
    bool visible;
    bool label;
    bool bar;
    int minimum;
    int maximum;
    int value;
    int height;
    QRect barGeometry;
    // The defaulted comparison checks every field, so EXPECT_EQ fails on any difference, the bar's
    // geometry included.
    bool operator==(const StripLook &) const = default;
};

// Lets gtest print a StripLook when a comparison fails; barGeometry is not printed.
std::ostream &operator<<(std::ostream &out, const StripLook &l)
{
    return out << "{visible " << l.visible << " label " << l.label << " bar " << l.bar << " range " << l.minimum << ".."
               << l.maximum << " value " << l.value << " height " << l.height << "}";
}

// A hidden strip shows nothing; what it holds is seen once it shows again.
StripLook look(const TFLood &strip)
{
    // Returning early makes any two hidden strips compare equal, whatever their label or bar hold.
    if (!strip.isVisible())
        return {false, false, false, 0, 0, 0, 0, {}};
    return {strip.isVisible(),
            !strip.Label2->isHidden(),
            !strip.ProgressBar1->isHidden(),
            strip.ProgressBar1->minimum(),
            strip.ProgressBar1->maximum(),
            strip.ProgressBar1->value(),
            strip.height(),
            strip.ProgressBar1->geometry()};
}

// Processes events in slices of up to 10 ms until the condition holds or 5000 ms have passed, then
// returns the condition's last value so callers can assert on a timeout.
bool pumpUntil(const std::function<bool()> &condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

// Runs the GUI thread's events until all the progress thread has relayed so far has been applied.
void drain(VKLondThread &thread)
{
    bool done = false;
    // The outer lambda is queued on the progress thread's receiver, so it runs only after every
    // message posted there before it. It then queues the inner lambda on the GUI thread, behind
    // whatever the progress thread relayed while taking those messages.
    QMetaObject::invokeMethod(
        thread.receiver(),
        [&done] {
            QMetaObject::invokeMethod(
                qApp, [&done] { done = true; }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    // done is written by the inner lambda, which runs on the GUI thread, and read here on the same
    // thread.
    ASSERT_TRUE(pumpUntil([&] { return done; }));
}

// The plain path: a strip taking each change as the progress thread relays it.
StripLook plain(const Changes &changes, bool shownAtStart, const Changes &then)
{
    // Each strip gets its own temporary directory, removed when the function returns.
    QTemporaryDir dir;
    TFLood strip(dir.path());
    strip.MakeProgressStrip();
    // Showing at the start uses the same Show pair a sequence would post, so plain and gated runs
    // start alike.
    if (shownAtStart)
        strip.ApplyProgress(vk::ProgressShowStrip, vk::ProgressShowStrip);
    for (const auto &[w, l] : changes)
        strip.ApplyProgress(w, l);
    for (const auto &[w, l] : then)
        strip.ApplyProgress(w, l);
    return look(strip);
}

// Through the gate to a progress thread, posted from the GUI thread or from one of its own.
StripLook gated(const Changes &changes, bool shownAtStart, bool offGuiThread, const Changes &then)
{
    QTemporaryDir dir;
    TFLood strip(dir.path());
    strip.MakeProgressStrip();
    if (shownAtStart)
        strip.ApplyProgress(vk::ProgressShowStrip, vk::ProgressShowStrip);
    // Posts go to the thread's receiver, not to the strip, so each change passes the gate and the
    // progress thread before it reaches the strip.
    VKLondThread thread(&strip);
    thread.start();
    const auto postAll = [&](const Changes &list) {
        for (const auto &[w, l] : list)
            ProgressGate::Post(thread.receiver(), w, l);
    };
    if (offGuiThread)
        std::thread(postAll, changes).join();
    else
        postAll(changes);
    postAll(then);
    // Without draining, look would read the strip before the relayed changes were applied.
    drain(thread);
    return look(strip);
}

// Short names for the wParam values; Show and Hide are posted with themselves as lParam
// throughout.
constexpr qintptr Bar = vk::ProgressShowBar;
constexpr qintptr Pos = vk::ProgressPosition;
constexpr qintptr Show = vk::ProgressShowStrip;
constexpr qintptr Hide = vk::ProgressHideStrip;

// Two bar-and-position pairs, each filling a bar of 100 to its end.
const Changes ShortCall{{Bar, 100}, {Pos, 100}, {Bar, 100}, {Pos, 100}};

// Takes the left list by value and appends the right one, so sequences can be built from pieces
// without changing ShortCall.
Changes operator+(Changes a, const Changes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Sequence {
    const char *name;
    Changes changes;
    bool shownAtStart = false;
    bool offGuiThread = false;
};

const std::vector<Sequence> &sequences()
{
    // Built once on first use; the entries mix hidden and shown strips, out-of-range positions,
    // negative maxima and posts from another thread.
    static const std::vector<Sequence> all{
        {"short call", ShortCall},
        {"two short calls", ShortCall + ShortCall},
        {"short call off the GUI thread", ShortCall, false, true},
        {"long upload, then the wait shows and the download runs", Changes{{Bar, 100},
                                                                           {Pos, 30},
                                                                           {Pos, 60},
                                                                           {Pos, 100},
                                                                           {Show, Show},
                                                                           {Bar, 100},
                                                                           {Pos, 50},
                                                                           {Pos, 100},
                                                                           {Hide, Hide}}},
        {"the wait shows before the upload ends",
         Changes{{Bar, 100}, {Pos, 30}, {Show, Show}, {Pos, 100}, {Bar, 100}, {Pos, 100}, {Hide, Hide}}},
        {"short call nested in a shown wait",
         Changes{{Bar, 100}, {Pos, 100}, {Show, Show}} + ShortCall + Changes{{Bar, 100}, {Pos, 100}, {Hide, Hide}}},
        {"short call after a shown wait", Changes{{Show, Show}, {Hide, Hide}} + ShortCall},
        {"hidden twice, then a call ends half way", Changes{{Hide, Hide}, {Hide, Hide}, {Bar, 100}, {Pos, 40}}},
        {"hidden after a call", ShortCall + Changes{{Hide, Hide}}},
        {"positions with no bar shown first", Changes{{Pos, 20}, {Pos, 70}, {Pos, 70}, {Pos, 150}, {Pos, 90}}},
        {"positions outside the bar's range", Changes{{Bar, 50}, {Pos, 20}, {Pos, 80}, {Pos, 10}, {Pos, -3}}},
        {"a negative maximum stays in the range", Changes{{Bar, -5}, {Bar, 100}, {Pos, 30}, {Pos, -2}}},
        {"many positions while hidden",
         [] {
             Changes many{{Bar, 100}};
             // Even i posts Hide and odd i posts position i, so the strip is hidden again before
             // every position: i=0 posts Hide, i=1 posts position 1.
             for (int i = 0; i < 40; ++i)
                 many.push_back({i % 2 ? Pos : Hide, i});
             return many;
         }()},
        {"splash shown at start", ShortCall + Changes{{Hide, Hide}} + ShortCall, true},
        {"strip shown at start and left shown", Changes{{Bar, 100}, {Pos, 45}}, true},
        {"calls inside a shown wait", Changes{{Show, Show}} + ShortCall + ShortCall},
        {"calls inside a shown wait off the GUI thread", Changes{{Show, Show}} + ShortCall + ShortCall, false, true},
        {"a shown bar's range shrinks under its position",
         Changes{{Show, Show}, {Bar, 100}, {Pos, 30}, {Bar, 40}, {Pos, -1}, {Pos, 20}, {Bar, 50}, {Pos, 70}}},
    };
    return all;
}

class ProgressGateTest : public ::testing::Test {
protected:
    void SetUp() override { app(); }
};

TEST_F(ProgressGateTest, StripEndsAsWithEveryChangeRelayed)
{
    for (const Sequence &s : sequences()) {
        SCOPED_TRACE(s.name);
        // The first comparison takes the strip as the sequence left it; the second adds one Show
        // afterwards, so whatever a hidden strip held becomes visible and must match too.
        EXPECT_EQ(gated(s.changes, s.shownAtStart, s.offGuiThread, {}), plain(s.changes, s.shownAtStart, {}));
        // What a hidden strip holds shows with the next wait.
        const Changes next{{Show, Show}};
        EXPECT_EQ(gated(s.changes, s.shownAtStart, s.offGuiThread, next), plain(s.changes, s.shownAtStart, next));
    }
}

TEST_F(ProgressGateTest, ChangesPostedWhileTheGuiThreadAppliesThemAllArrive)
{
    // The strip's changes come from another thread while the GUI thread
    // applies those before them: all arrive, in their order.
    // Shown and hidden by turns, so that changes pass and are held; it ends shown.
    Changes changes;
    // 730 changes: Show at each i divisible by 100, Hide at i%100 == 50, a bar with maximum 100 -
    // i%50 when i%7 == 0, otherwise position i%101. For example i=7 posts bar 93 and i=8 posts
    // position 8. The last Show is at 700 and the next Hide would be at 750, so the strip ends
    // shown.
    for (int i = 0; i < 730; ++i) {
        if (i % 100 == 0)
            changes.push_back({Show, Show});
        else if (i % 100 == 50)
            changes.push_back({Hide, Hide});
        else
            changes.push_back(i % 7 == 0 ? std::pair{Bar, qintptr(100 - i % 50)} : std::pair{Pos, qintptr(i % 101)});
    }
    QTemporaryDir dir;
    TFLood strip(dir.path());
    strip.MakeProgressStrip();
    VKLondThread thread(&strip);
    thread.start();
    std::atomic<bool> posted{false};
    std::thread poster([&] {
        for (const auto &[w, l] : changes) {
            ProgressGate::Post(thread.receiver(), w, l);
            // Yielding now and then lets the GUI thread run mid-stream, so posts overlap with the
            // applying of earlier ones.
            if (l % 16 == 0)
                std::this_thread::yield();
        }
        posted = true;
    });
    // The GUI thread keeps processing events in 1 ms slices while the poster runs, rather than
    // blocking in join.
    while (!posted.load())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    poster.join();
    drain(thread);
    // The expected look comes from applying the same list directly, with no thread or gate.
    EXPECT_EQ(look(strip), plain(changes, false, {}));
}

// A recorder of what reaches the progress thread.
class Recorder : public QObject {
public:
    Changes taken;
    // Records each WM_PROGRESS message's two parameters and accepts it; any other event goes to
    // QObject.
    bool event(QEvent *event) override
    {
        if (vk::Message *m = vk::asMessage(event, vk::WM_PROGRESS)) {
            taken.push_back({m->wParam(), m->lParam()});
            return true;
        }
        return QObject::event(event);
    }
};

TEST_F(ProgressGateTest, HiddenStripWakesNobodyUntilItShows)
{
    Recorder opened;
    // Opened with false, the gate holds posts to this receiver; sendPostedEvents then delivers
    // what was actually posted, and nothing was.
    ProgressGate::Open(&opened, false);
    for (int call = 0; call < 3; ++call)
        for (const auto &[w, l] : ShortCall)
            ProgressGate::Post(&opened, w, l);
    QCoreApplication::sendPostedEvents(&opened);
    EXPECT_TRUE(opened.taken.empty());

    // Shown: what the calls left goes out first, then everything as it comes.
    ProgressGate::Post(&opened, Show, Show);
    ProgressGate::Post(&opened, Pos, 30);
    ProgressGate::Post(&opened, Hide, Hide);
    ProgressGate::Post(&opened, Pos, 60);
    QCoreApplication::sendPostedEvents(&opened);
    // The three calls collapse to their last bar and position, which go out ahead of the Show. The
    // Hide is sent, and the position after it is held again.
    EXPECT_EQ(opened.taken, (Changes{{Bar, 100}, {Pos, 100}, {Show, Show}, {Pos, 30}, {Hide, Hide}}));

    // Closed, or never opened: every post goes out at once; other messages always do.
    ProgressGate::Close(&opened);
    Recorder plainReceiver;
    for (Recorder *r : {&opened, &plainReceiver}) {
        r->taken.clear();
        ProgressGate::Post(r, Bar, 100);
        ProgressGate::Post(r, Pos, 100);
        QCoreApplication::sendPostedEvents(r);
        EXPECT_EQ(r->taken, (Changes{{Bar, 100}, {Pos, 100}}));
    }
    Recorder hidden;
    ProgressGate::Open(&hidden, false);
    // ProgressEndProcess goes out even though this receiver's gate is holding posts.
    ProgressGate::Post(&hidden, vk::ProgressEndProcess, 0);
    QCoreApplication::sendPostedEvents(&hidden);
    EXPECT_EQ(hidden.taken, (Changes{{vk::ProgressEndProcess, 0}}));
    ProgressGate::Close(&hidden);
}

} // namespace
