// A GUI-thread server wait runs the event loop between its looks at the
// connection; the transport must wake that loop when the reply is in, or each
// call waits out the loop's timer. These tests tell a wake from a timer by a
// guard timer set far beyond any wake, never by how long the wait took.
#include "ProxyFixture.h"

#include "connection/Delay.h"

#include <QAbstractEventDispatcher>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <thread>

namespace {

// Fires long after a wake would have ended the wait, and long before the wait's own time-out.
struct Guard {
    bool fired = false;
    QTimer timer;
    Guard()
    {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [this] { fired = true; });
        timer.start(5000);
    }
};

} // namespace

class ProxyWaitWake : public ProxyFixture {};

TEST_F(ProxyWaitWake, ReplyArrivingWhileTheLoopSleepsEndsTheWait)
{
    EnsureApplication();
    QAbstractEventDispatcher *dispatcher = QThread::currentThread()->eventDispatcher();
    ASSERT_NE(dispatcher, nullptr);
    TVKTCPClient client;
    auto context = std::make_shared<TEchoContext>(client);
    EXPECT_EQ(context->SetWakeDispatcher(dispatcher), nullptr);

    // The reply comes from another thread once the loop is about to sleep,
    // so only a wake can end the wait before the guard.
    std::atomic<bool> sleeping{false};
    const auto once = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [&] { sleeping = true; });
    std::thread io([&] {
        while (!sleeping.load())
            std::this_thread::yield();
        context->Fields()->ReplyReady = true;
        context->NotifyChanged();
    });
    Guard guard;
    DelayUntil(60000, [&] { return context->WaitReply(0); });
    io.join();
    QObject::disconnect(once);
    EXPECT_TRUE(context->WaitReply(0));
    EXPECT_FALSE(guard.fired) << "the reply did not wake the waiting event loop";

    // Nested waits put back the dispatcher of the wait around them.
    EXPECT_EQ(context->SetWakeDispatcher(nullptr), dispatcher);
    EXPECT_EQ(context->SetWakeDispatcher(nullptr), nullptr);
}

TEST_F(ProxyWaitWake, TheWaitTakesTheReplyAtOnceRatherThanRunTheEventsAfterIt)
{
    EnsureApplication();
    TVKTCPClient client;
    auto context = std::make_shared<TEchoContext>(client);
    // The reply lands while the loop runs an event, which queues another: the
    // wait ends with the reply, and the later event waits for the next pass.
    bool later = false;
    QObject receiver;
    QTimer::singleShot(0, &receiver, [&] {
        context->Fields()->ReplyReady = true;
        context->NotifyChanged();
        QMetaObject::invokeMethod(
            &receiver, [&later] { later = true; }, Qt::QueuedConnection);
    });
    Guard guard;
    DelayUntil(60000, [&] { return context->WaitReply(0); });
    EXPECT_TRUE(context->WaitReply(0));
    EXPECT_FALSE(later) << "the wait ran events after its reply was in";
    EXPECT_FALSE(guard.fired);
    QCoreApplication::processEvents();
    EXPECT_TRUE(later);
}

TEST_F(ProxyWaitWake, GuiThreadCallsEndWithTheirReplyAndLeaveNoWakeBehind)
{
    EnsureApplication();
    server_->Calls().Register("WakeEcho", [](const appserver::CallContext &) { return QByteArray("00"); });
    // A timer that keeps firing runs inside the wait, as a window's would.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(0);
    Guard guard;
    for (int i = 0; i < 20; ++i) {
        QByteArray reply;
        ASSERT_TRUE(proxy_->CallServer("WakeEcho();", false, reply));
        EXPECT_EQ(reply, "00");
    }
    ticker.stop();
    EXPECT_GT(ticks, 0) << "the wait ran no events";
    EXPECT_FALSE(guard.fired);
    EXPECT_EQ(proxy_->DataContext->SetWakeDispatcher(nullptr), nullptr) << "a wait left its dispatcher set";
}
