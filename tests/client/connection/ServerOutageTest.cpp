// A request of the global proxy while the server has stopped answering: after
// a short while the busy cursor, the progress strip and the wait window show,
// 取消 in that window gives the request up as a failure, and the reply that the
// server sends late is dropped rather than taken by the next request.
#include "LoginFixture.h"

#include "connection/ServerWaitWindow.h"
#include "connection/UnitLood.h"
#include "connection/VKLondThread.h"
#include "protocol/WireKeys.h"
#include "protocol/XorHex.h"
#include "protocol/ZLibPro.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <thread>

namespace {

TFWaitServer *shownWaitWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("FWaitServer") && w->isVisible())
            return qobject_cast<TFWaitServer *>(w);
    return nullptr;
}

class ServerOutage : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureTestApp();
        server.Start();
        // Calls that hang until released, as a server that stopped answering
        // (registered after the start, which puts the real calls in place).
        auto hang = [this](const QByteArray &late) {
            return [this, late](const appserver::CallContext &) {
                ++hung;
                while (!released.load())
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                return late;
            };
        };
        server.Calls().Register("Hang", hang("Result:late;;"));
        server.Calls().Register("ExecSQLDB", hang(WrapReplyText("Result:1;;")));
        server.Calls().Register("Echo", [](const appserver::CallContext &call) {
            return "Result:" + GetResultValue("N", call.CallText) + ";;";
        });
        proxy = TKQWRef(new TKQW);
        proxy->DataContext = tcp.AddDataConnection("127.0.0.1", server.Port());
        ASSERT_TRUE(proxy->DataContext->WaitReady(10000));
        // The global proxy's wait display: the strip and its thread.
        strip = new TFLood(dir.path());
        strip->MakeProgressStrip();
        progress = std::make_unique<VKLondThread>(strip);
        progress->start();
        proxy->WaitDisplay->Set(strip, progress->receiver());
        proxy->WaitNoticeMs = 200;
    }
    void TearDown() override
    {
        released = true;
        proxy->WaitDisplay->Clear();
        proxy.reset();
        progress.reset();
        delete strip.data();
        SetBusyCursor(false);
    }

    static QByteArray WrapReplyText(const QByteArray &text) { return XorHexEncode(text, WireKey::Reply); }

    // During the next request: once its wait window and the strip show, notes
    // what the user sees and presses 取消.
    void GiveUpWhenShown()
    {
        seen = {};
        auto *poll = new QTimer(strip);
        QObject::connect(poll, &QTimer::timeout, poll, [this, poll] {
            TFWaitServer *window = shownWaitWindow();
            if (!window || !strip->isVisible())
                return;
            poll->deleteLater();
            const QCursor *cursor = QGuiApplication::overrideCursor();
            seen.busy = cursor && cursor->shape() == Qt::BusyCursor;
            seen.strip = strip->Label2->isVisible();
            seen.window = window->Label1->text();
            ClickAsUser(window->btnCancel);
        });
        poll->start(20);
    }

    struct Seen {
        bool busy = false;
        bool strip = false;
        QString window;
    } seen;

    std::atomic<bool> released{false};
    std::atomic<int> hung{0};
    appserver::testing::TestAppServer server;
    TVKTCPClient tcp;
    TKQWRef proxy;
    QTemporaryDir dir;
    QPointer<TFLood> strip;
    std::unique_ptr<VKLondThread> progress;
};

TEST_F(ServerOutage, TheUserSeesTheWaitAndGivesUpAndTheLateReplyIsNotTakenForTheNextOne)
{
    QTimer::singleShot(15000, strip, [this] { released = true; }); // guard: the test ends either way
    GiveUpWhenShown();
    QElapsedTimer waited;
    waited.start();
    QByteArray reply;
    EXPECT_FALSE(proxy->CallServer("Hang();", false, reply));
    EXPECT_TRUE(proxy->LastCallCancelled());
    EXPECT_TRUE(reply.isEmpty());
    EXPECT_LT(waited.elapsed(), 10000) << "the request waited for the server instead of giving up";
    EXPECT_TRUE(seen.busy);
    EXPECT_TRUE(seen.strip);
    EXPECT_EQ(seen.window, QStringLiteral(u"正在等待服务器响应……"));
    EXPECT_EQ(shownWaitWindow(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // The server answers the abandoned request late; the next one gets its own reply.
    released = true;
    ASSERT_TRUE(proxy->CallServer("Echo(N:2;;);", false, reply));
    EXPECT_EQ(reply, "Result:2;;");
    EXPECT_FALSE(proxy->LastCallCancelled());
}

// Given up is not lost: the transfer goes on, and the late reply is kept for
// the caller that asks for it again, once; the next request still gets its own.
TEST_F(ServerOutage, TheReplyOfAGivenUpRequestIsAskedForAgainWithoutSendingItTwice)
{
    QTimer::singleShot(15000, strip, [this] { released = true; });
    GiveUpWhenShown();
    QByteArray reply;
    EXPECT_FALSE(proxy->CallServer("Hang();", false, reply));
    EXPECT_TRUE(proxy->LastCallGivenUp());
    released = true;
    ASSERT_TRUE(proxy->AskAgain(reply));
    EXPECT_EQ(reply, "Result:late;;");
    EXPECT_FALSE(proxy->AskAgain(reply)) << "taken once";
    ASSERT_TRUE(proxy->CallServer("Echo(N:4;;);", false, reply));
    EXPECT_EQ(reply, "Result:4;;");
    EXPECT_EQ(hung.load(), 1);
}

TEST_F(ServerOutage, AnExecuteTheUserGaveUpFailsAndIsNotSentAgain)
{
    QTimer::singleShot(15000, strip, [this] { released = true; });
    GiveUpWhenShown();
    EXPECT_FALSE(proxy->ExecSQL("update t set a=1"));
    EXPECT_TRUE(proxy->LastCallCancelled());
    released = true;
    QByteArray reply;
    ASSERT_TRUE(proxy->CallServer("Echo(N:3;;);", false, reply));
    EXPECT_EQ(reply, "Result:3;;");
    EXPECT_EQ(hung.load(), 1);
}

// A worker's execute (no wait window) whose reply outlasts its time limit: the statement may
// have run, so it is not sent again, though its reply comes while the worker would send it
// again; the reply is waited for once more instead, and the next request gets its own.
TEST_F(ServerOutage, AnExecuteWhoseReplyWasGivenUpIsNotSentAgain)
{
    TKQWRef worker(new TKQW);
    worker->DataContext = tcp.AddDataConnection("127.0.0.1", server.Port());
    ASSERT_TRUE(worker->DataContext->WaitReady(10000));
    worker->ReplyTimeLimitMs = 300;
    std::thread releaser([this] {
        while (hung.load() == 0 && !released.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(450)); // after the first give-up
        released = true;
    });
    worker->ExecSQL("update t set a=1"); // true when the reply came in the second wait
    releaser.join();
    QByteArray reply;
    ASSERT_TRUE(worker->CallServer("Echo(N:5;;);", false, reply));
    EXPECT_EQ(reply, "Result:5;;");
    EXPECT_EQ(hung.load(), 1) << "the execute was sent again";
}

} // namespace

namespace {

TEST_F(ServerOutage, AWindowThatOpensDuringTheWaitTakesInput)
{
    QTimer::singleShot(15000, strip, [this] { released = true; });
    // A dialog opened by a timer while the request waits, closed by a click.
    bool closedByClick = false;
    QTimer::singleShot(100, strip, [&] {
        QDialog dialog;
        auto *ok = new QPushButton(QStringLiteral(u"确定"), &dialog);
        QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
        QTimer::singleShot(50, ok, [ok] { ClickAsUser(ok); });
        QTimer::singleShot(3000, &dialog, [&dialog] { dialog.reject(); }); // guard
        closedByClick = dialog.exec() == QDialog::Accepted;
        GiveUpWhenShown();
    });
    QByteArray reply;
    EXPECT_FALSE(proxy->CallServer("Hang();", false, reply));
    EXPECT_TRUE(closedByClick);
    EXPECT_TRUE(proxy->LastCallCancelled());
}

TEST_F(ServerOutage, ACallOffTheGuiThreadNeverWaitsForTheGuiThread)
{
    // The GUI thread takes no events until the worker's call is back: a call
    // that waited for it to change the cursor would never come back.
    std::atomic<bool> done{false};
    QByteArray reply;
    std::thread worker([&] {
        proxy->CallServer("Echo(N:5;;);", false, reply);
        done = true;
    });
    QElapsedTimer waited;
    waited.start();
    while (!done.load() && waited.elapsed() < 5000)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const bool backWithoutEvents = done.load();
    while (!done.load()) // let a stalled call go before failing
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_TRUE(backWithoutEvents);
    EXPECT_EQ(reply, "Result:5;;");

    // Once the events ran, the cursor is back to the default and the strip stays hidden.
    QCoreApplication::processEvents();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(strip->isVisible());
}

} // namespace
