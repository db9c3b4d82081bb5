// The progress window, the progress thread, the wait display and Delay, on a
// headless screen.
#include "connection/Delay.h"
#include "connection/UnitLood.h"
#include "connection/VKLondThread.h"
#include "connection/VKTCPThread.h"

#include "common/MessageNumbers.h"
#include "forms/Messages.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <thread>

namespace {

QApplication &app()
{
    static int argc = 1;
    static char name[] = "test_wire_progress";
    static char *argv[] = {name, nullptr};
    static QApplication *instance = new QApplication(argc, argv);
    return *instance;
}

// Runs the GUI thread's events until the condition holds (or 5 s pass).
template <typename Condition>
bool pumpUntil(Condition condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return condition();
}

bool cursorIsBusy()
{
    const QCursor *cursor = QGuiApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::BusyCursor;
}

class Progress : public ::testing::Test {
protected:
    void SetUp() override
    {
        app();
        window = new TFLood(dir.path());
        thread = new VKLondThread(window);
        thread->start();
        previousHook = VKLondThread::SetExitHook([this](int code) { exitCodes.push_back(code); });
    }
    void TearDown() override
    {
        VKLondThread::SetExitHook(previousHook);
        delete thread;
        delete window.data();
        SetBusyCursor(false);
    }
    void post(qintptr wParam, qintptr lParam) { thread->postMessage(vk::WM_PROGRESS, wParam, lParam); }

    QTemporaryDir dir; // no "Lood.bmp": the default picture
    QPointer<TFLood> window;
    VKLondThread *thread = nullptr;
    VKLondThread::ExitHook previousHook;
    std::vector<int> exitCodes;
};

TEST_F(Progress, SplashLooksAsDesigned)
{
    EXPECT_EQ(window->objectName(), QStringLiteral("FLood"));
    EXPECT_EQ(window->size(), QSize(784, 523));
    EXPECT_FALSE(window->Image1->pixmap().isNull());
    EXPECT_EQ(window->Label2->text(), QStringLiteral("正在加载稍等"));
    EXPECT_TRUE(window->Label2->isHidden());
    EXPECT_TRUE(window->ProgressBar1->isHidden());
    EXPECT_EQ(window->ProgressBar1->height(), 26);
}

TEST_F(Progress, WindowMessagesSetTheCursorAndFreeTheWindow)
{
    vk::sendMessage(window, vk::WM_PROGRESS, 100, 100);
    EXPECT_TRUE(cursorIsBusy());
    vk::sendMessage(window, vk::WM_PROGRESS, 100, 100);
    vk::sendMessage(window, vk::WM_PROGRESS, 101, 101); // one 101 undoes any number of 100
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    window->show();
    vk::sendMessage(window, vk::WM_PROGRESS, 100, 100);
    vk::postMessage(window, vk::WM_PROGRESS, 500, 500);
    EXPECT_TRUE(pumpUntil([&] { return window.isNull(); }));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(Progress, ThreadMessagesMoveTheStripOnTheGuiThread)
{
    window->MakeProgressStrip();
    EXPECT_TRUE(window->isHidden());
    EXPECT_EQ(window->height(), 26);
    EXPECT_EQ(window->ProgressBar1->geometry(), window->rect());
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);

    post(104, 104);
    ASSERT_TRUE(pumpUntil([&] { return window->isVisible(); }));
    EXPECT_FALSE(window->Label2->isHidden());

    post(102, 100);
    post(103, 40);
    ASSERT_TRUE(pumpUntil([&] { return window->ProgressBar1->value() == 40; }));
    EXPECT_EQ(window->ProgressBar1->maximum(), 100);
    EXPECT_FALSE(window->ProgressBar1->isHidden());

    post(106, 7);                                                                     // not a value of the table
    QCoreApplication::postEvent(thread->receiver(), new vk::Message(1157, 105, 105)); // not WM_PROGRESS
    post(105, 105);
    ASSERT_TRUE(pumpUntil([&] { return window->isHidden(); }));
    EXPECT_TRUE(window->Label2->isHidden());
    EXPECT_EQ(window->ProgressBar1->value(), 0);
    EXPECT_TRUE(exitCodes.empty());
}

TEST_F(Progress, WParamZeroEndsTheProcessAndFreesTheWindow)
{
    // As the global proxy goes: terminate, post 0, wait for the thread.
    thread->Terminate();
    post(0, 0);
    ASSERT_TRUE(thread->wait(5000));
    EXPECT_EQ(exitCodes, std::vector<int>{0});
    EXPECT_TRUE(pumpUntil([&] { return window.isNull(); }));
    EXPECT_EQ(thread->Window(), nullptr); // the relay forgot it
}

TEST_F(Progress, EndIsTakenBehindAStripChangeBeingTaken)
{
    // The session ends while the thread is taking the strip's last changes:
    // one of them is taken after the terminate flag was set but before the
    // end message. The end is still taken.
    VKLondThread late(window);
    QMetaObject::invokeMethod(
        late.receiver(),
        [&late] {
            late.Terminate();
            late.postMessage(vk::WM_PROGRESS, 0, 0);
        },
        Qt::QueuedConnection);
    late.postMessage(vk::WM_PROGRESS, 105, 105);
    late.start();
    ASSERT_TRUE(late.wait(5000));
    EXPECT_EQ(exitCodes, std::vector<int>{0});
}

TEST(ProgressExit, DefaultExitEndsTheEventLoopWithZeroWhileWindowsRemain)
{
    app();
    QWidget other;
    other.show();
    auto *window = new TFLood(QStringLiteral("/nonexistent"));
    window->show();
    VKLondThread thread(window);
    thread.start();
    QTimer::singleShot(0, [&] {
        thread.Terminate();
        thread.postMessage(vk::WM_PROGRESS, 0, 0);
    });
    QTimer::singleShot(10000, [] { QCoreApplication::exit(99); }); // guard
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(thread.wait(5000));
    EXPECT_TRUE(other.isVisible());
}

TEST_F(Progress, WaitDisplayShowsAndHides)
{
    VKTCPThread idle; // a worker proxy's display: nothing to do
    idle.ShowWait();
    idle.HideWait();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    window->MakeProgressStrip();
    VKTCPThread display;
    display.Set(window.data(), thread->receiver());

    display.ShowWait();
    EXPECT_TRUE(cursorIsBusy()); // sent: handled before ShowWait returns
    ASSERT_TRUE(pumpUntil([&] { return window->isVisible(); }));

    display.HideWait();
    ASSERT_TRUE(pumpUntil([&] { return window->isHidden() && !QGuiApplication::overrideCursor(); }));

    // From another thread ShowWait still returns only after the cursor changed.
    // The cursor is read on the worker only after ShowWait returned, which
    // waits for the GUI thread to have set it.
    std::atomic<bool> busyWhenReturned{false};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        display.ShowWait();
        busyWhenReturned = cursorIsBusy();
        done = true;
    });
    pumpUntil([&] { return done.load(); });
    worker.join();
    EXPECT_TRUE(busyWhenReturned.load());
}

class DelayTest : public ::testing::Test {
protected:
    void SetUp() override { app(); }
    void TearDown() override { SetDelayPumpSwitch(nullptr); }
    static bool pumpOn() { return true; }
    static bool pumpOff() { return false; }
};

// These tests look at what a wait lets run, not at how long it took: a
// timer set well after the expected end tells an early return from a full one.
TEST_F(DelayTest, ReturnsAtOnceForNothingAndEarlyWithoutInput)
{
    SetDelayPumpSwitch(&pumpOn);
    QObject receiver;
    int handled = 0;
    QMetaObject::invokeMethod(
        &receiver, [&] { ++handled; }, Qt::QueuedConnection);
    Delay(0);
    Delay(-5);
    EXPECT_EQ(handled, 0) << "nothing to wait for: nothing runs";
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(handled, 1);

    // With no input a third of the time passes and the wait ends: a timer due
    // at 80 % of it has not fired yet, with or without the pump.
    for (PumpSwitch pump : {PumpSwitch(nullptr), PumpSwitch(&pumpOn)}) {
        SetDelayPumpSwitch(pump);
        bool fired = false;
        QTimer late;
        late.setSingleShot(true);
        QObject::connect(&late, &QTimer::timeout, [&fired] { fired = true; });
        late.start(2400);
        Delay(3000);
        EXPECT_FALSE(fired);
        late.stop();
    }
}

TEST_F(DelayTest, ProcessesWhatIsPendingAndKeepsGoingWhileInputComes)
{
    QObject receiver;
    int handled = 0;
    auto postWork = [&] {
        QMetaObject::invokeMethod(
            &receiver, [&] { ++handled; }, Qt::QueuedConnection);
    };

    // Without a main window (or with its pump off) the wait still runs what
    // is not user input, so windows paint; user input waits for the pump.
    for (PumpSwitch pump : {PumpSwitch(nullptr), PumpSwitch(&pumpOff), PumpSwitch(&pumpOn)}) {
        SetDelayPumpSwitch(pump);
        handled = 0;
        postWork();
        Delay(30);
        EXPECT_EQ(handled, 1);
    }

    // Steady input keeps the wait going (several ticks run inside it), up to
    // the full time and no longer (a timer due long after it has not fired).
    int ticks = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start();
    bool fired = false;
    QTimer late;
    late.setSingleShot(true);
    QObject::connect(&late, &QTimer::timeout, [&fired] { fired = true; });
    late.start(3000);
    Delay(200);
    ticker.stop();
    EXPECT_GE(ticks, 2);
    EXPECT_FALSE(fired);
}

TEST_F(DelayTest, OtherThreadsOnlySleep)
{
    SetDelayPumpSwitch(&pumpOn);
    QObject receiver; // lives on the main thread
    std::atomic<int> handled{0};
    QMetaObject::invokeMethod(
        &receiver, [&] { ++handled; }, Qt::QueuedConnection);
    std::thread worker([] { Delay(90); });
    worker.join();
    EXPECT_EQ(handled.load(), 0) << "a worker's wait runs nothing of the main thread";
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(handled.load(), 1);
}

} // namespace
