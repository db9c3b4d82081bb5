// Held repaints: a held window paints once when its hold ends, other windows
// paint as ever, a modal box shows with the window behind it, a long hold lifts
// itself, and a window that goes while held ends nothing badly.
#include "forms/MessageBox.h"
#include "forms/PaintHold.h"

#include "TestApp.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

class PaintedWindow : public QWidget {
public:
    PaintedWindow()
    {
        resize(200, 120);
        inner = new QWidget(this);
        inner->setGeometry(10, 10, 100, 50);
        inner->installEventFilter(this);
        show();
    }
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    // Changes what the window shows several times, letting events run between.
    void changeOften()
    {
        for (int i = 0; i < 4; ++i) {
            inner->update();
            QCoreApplication::processEvents();
        }
    }
    QWidget *inner;
    int paints = 0;
};

class PaintHoldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureApp();
        ASSERT_FALSE(vk::hasModalHook());
        held = std::make_unique<PaintedWindow>();
        other = std::make_unique<PaintedWindow>();
        Wait(50);
        held->paints = other->paints = 0;
    }
    static void Settle()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }
    static void Wait(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    std::unique_ptr<PaintedWindow> held, other;
};

} // namespace

TEST_F(PaintHoldTest, AHeldWindowPaintsOnceWhenItsHoldEndsAndOthersPaintMeanwhile)
{
    {
        const vk::PaintHold outer(*held);
        const vk::PaintHold nested(*held);
        held->changeOften();
        other->changeOften();
        EXPECT_EQ(held->paints, 0);
        EXPECT_GE(other->paints, 1) << "only the held window waits";
    }
    Settle();
    EXPECT_EQ(held->paints, 1);

    held->paints = other->paints = 0;
    {
        const vk::PaintHold all(10000);
        held->changeOften();
        other->changeOften();
        EXPECT_EQ(held->paints + other->paints, 0) << "a hold of every window";
    }
    Settle();
    EXPECT_EQ(held->paints, 1);
    EXPECT_EQ(other->paints, 1);
}

TEST_F(PaintHoldTest, ABoxRaisedUnderAHoldShowsWithTheWindowBehindIt)
{
    const vk::PaintHold hold(*held, 60000);
    held->inner->update();
    int boxPaints = 0, behind = -1;
    QPointer<QMessageBox> box;
    struct BoxPaints : QObject {
        int *count;
        explicit BoxPaints(int *c)
            : count(c)
        {}
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint)
                ++*count;
            return false;
        }
    } watch(&boxPaints);
    // The user looks at the box for a moment, then presses OK.
    QElapsedTimer shown;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (!box) {
            box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            box->installEventFilter(&watch);
            box->update();
            shown.start();
            return;
        }
        if ((boxPaints > 0 && held->paints > 0) || shown.elapsed() > 3000) {
            behind = held->paints;
            box->accept();
        }
    });
    look.start(10);
    vk::messageBox(QStringLiteral(u"单据已保存"), QStringLiteral(u"提示"), vk::MsgButtons::Ok, vk::MsgIcon::Information,
                   vk::ModalResult::None, true, held.get());
    look.stop();
    EXPECT_GT(boxPaints, 0);
    EXPECT_GT(behind, 0) << "the window behind the box paints while it shows";

    // Back in the action, the hold holds again.
    held->paints = 0;
    held->changeOften();
    EXPECT_EQ(held->paints, 0);
}

TEST_F(PaintHoldTest, HoldsTakenWhileAModalWindowRunsStillHold)
{
    const vk::PaintHold action(*held);
    const vk::PaintRelease modal;
    const vk::PaintHold modalsOwnAction(*other);
    held->changeOften();
    other->changeOften();
    EXPECT_GE(held->paints, 1);
    EXPECT_EQ(other->paints, 0);
}

TEST_F(PaintHoldTest, ALongHoldLiftsItselfSoProgressShows)
{
    const vk::PaintHold hold(*held, 50);
    held->changeOften();
    EXPECT_EQ(held->paints, 0);
    Wait(120);
    held->changeOften();
    EXPECT_GE(held->paints, 1);
}

TEST_F(PaintHoldTest, AWindowClosedByItsActionEndsTheHoldQuietly)
{
    {
        const vk::PaintHold hold(*held);
        held->changeOften();
        held.reset();
    }
    Settle();
    other->changeOften();
    EXPECT_GE(other->paints, 1);
}

TEST_F(PaintHoldTest, AChangeLeftForTheNextPaintIsMadeJustBeforeTheWindowPaints)
{
    int runs = 0, paintsAtRun = -1;
    const auto change = [&] {
        ++runs;
        paintsAtRun = held->paints;
    };
    vk::PaintHold::beforeNextPaint(*held, change);
    EXPECT_EQ(runs, 1) << "no hold: at once";

    struct Way {
        const char *name;
        int liftMs;
        std::function<void(std::unique_ptr<vk::PaintHold> &)> stop;
    };
    const Way ways[] = {
        {"the hold ends", 60000, [](auto &hold) { hold.reset(); }},
        {"the hold lifts itself", 50, [](auto &) { Wait(120); }},
        {"a modal window runs", 60000,
         [](auto &) {
             const vk::PaintRelease modal;
             Settle();
         }},
    };
    for (const Way &way : ways) {
        runs = 0;
        held->paints = 0;
        auto hold = std::make_unique<vk::PaintHold>(*held, way.liftMs);
        EXPECT_TRUE(vk::PaintHold::covers(*held->inner));
        vk::PaintHold::beforeNextPaint(*held->inner, change);
        held->changeOften();
        EXPECT_EQ(runs, 0) << way.name;
        way.stop(hold);
        Settle();
        EXPECT_EQ(runs, 1) << way.name;
        EXPECT_EQ(paintsAtRun, 0) << way.name << ": before the window's paint";
        EXPECT_GE(held->paints, 1) << way.name;
    }

    // A window that goes while held takes its change with it.
    runs = 0;
    {
        const vk::PaintHold hold(*held);
        vk::PaintHold::beforeNextPaint(*held, change);
        held.reset();
    }
    Settle();
    EXPECT_EQ(runs, 0);
}
