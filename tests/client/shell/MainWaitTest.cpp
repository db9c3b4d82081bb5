// The main window while it waits for the server: an update announced in the
// middle of filling the message window, the automatic answer of the exit
// question, and the message window used as a user does.
#include "ShellFixture.h"

#include "common/Captions.h"
#include "common/MessageNumbers.h"
#include "connection/LoginContext.h"
#include "forms/Messages.h"
#include "shell/ModuleBar.h"
#include "shell/UMain.h"
#include "shell/UMessage.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

QMessageBox *exitBox()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(w);
            box && box->isVisible() && box->windowTitle() == vk::CaptionExit)
            return box;
    return nullptr;
}

// Once the exit question is on screen, ticks the exit timer by hand until the
// box is gone; counts the ticks.
class TickDriver {
public:
    explicit TickDriver(TFMain &main)
    {
        QObject::connect(&poll_, &QTimer::timeout, [this, &main] {
            if (!exitBox())
                return;
            poll_.stop();
            while (exitBox() && ticks < 20) {
                QMetaObject::invokeMethod(main.Timer1, "timeout", Qt::DirectConnection);
                ++ticks;
            }
            // Never answered: "No", so the test goes on to fail.
            if (QMessageBox *box = exitBox())
                box->button(QMessageBox::No)->click();
        });
        poll_.start(5);
    }
    int ticks = 0;

private:
    QTimer poll_;
};

struct SlowExitTimer {
    // The timer never ticks by itself: the test ticks it.
    SlowExitTimer() { Shell().exitTickMs = 3600 * 1000; }
    ~SlowExitTimer() { Shell().exitTickMs = 20; }
};

} // namespace

TEST_F(ShellServer, AnUpdateAnnouncedWhileTheMessageWindowFillsClosesTheWindowCleanly)
{
    Desktop d = NewDesktop();
    TFMain window(QStringLiteral("A"), ShellLink{d.proxy, d.tcp.get()});
    window.show();
    ASSERT_TRUE(WaitFor([&] { return window.MessageThreadObject() && window.Message()->isVisible(); }));
    // "刷新", and the server's "SYSUPDATE" right behind it: the update is handled
    // inside the fill's first wait for the server and shuts the window down.
    QTest::mouseClick(window.Message()->Label2, Qt::LeftButton);
    vk::postMessage(&window, vk::WM_MAINCOMMAND, vk::MainCommandUpdate, 0);
    ASSERT_TRUE(WaitFor([&] { return window.ShutDown(); }));
    EXPECT_EQ(window.Message(), nullptr);
}

TEST_F(ShellServer, TheExitQuestionOfAnUpdateIsAnsweredOnTheSeventhTick)
{
    const SlowExitTimer slow;
    for (const bool openBefore : {false, true}) {
        SCOPED_TRACE(openBefore ? "question open before the announcement" : "question asked by the announcement");
        Desktop d = NewDesktop();
        TFMain window(QStringLiteral("A"), ShellLink{d.proxy, d.tcp.get()});
        window.show();
        ASSERT_TRUE(WaitFor([&] { return window.MessageThreadObject() != nullptr; }));
        std::unique_ptr<TickDriver> driver;
        // The user's own exit question stays on screen until the timer answers it.
        vk::ScopedModalHook shown([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
            if (!r.box || r.box->caption != vk::CaptionExit)
                return std::nullopt;
            QTimer::singleShot(0, &window, [&] {
                vk::postMessage(&window, vk::WM_MAINCOMMAND, vk::MainCommandUpdate, 0);
                driver = std::make_unique<TickDriver>(window);
            });
            return std::nullopt;
        });
        if (openBefore) {
            window.ActClose->trigger();
        } else {
            driver = std::make_unique<TickDriver>(window);
            vk::postMessage(&window, vk::WM_MAINCOMMAND, vk::MainCommandUpdate, 0);
        }
        ASSERT_TRUE(WaitFor([&] { return driver && driver->ticks > 0; }));
        EXPECT_EQ(driver->ticks, 7);
        EXPECT_TRUE(WaitFor([&] { return window.ShutDown(); }, 2000));
    }
}

TEST_F(ShellServer, MessageWindowShowsAToDoAndOpeningItMarksItReadUnlessBusy)
{
    Desktop d = NewDesktop();
    TFMain window(QStringLiteral("A"), ShellLink{d.proxy, d.tcp.get()});
    window.show();
    ASSERT_TRUE(WaitFor([&] { return window.MessageThreadObject() && window.Message()->isVisible(); }));
    TFMessage *message = window.Message();
    // The fill ends by naming the to-do senders: the administrator among them.
    ASSERT_TRUE(WaitFor([&] { return !message->Todo()->Senders().isEmpty(); }));

    // A notice of the administrator's comes in: shown as a to-do, counted unread.
    NoticePayload notice;
    notice.notice.message = true;
    notice.notice.moduleId = FixtureModule;
    notice.notice.key = QStringLiteral("{0F8FAD5B-D9CB-469F-A165-70867728950E}");
    notice.notice.userCName = QStringLiteral("AD");
    notice.notice.billNo = QStringLiteral("B001");
    window.VKMessageWork(notice);
    ASSERT_TRUE(WaitFor([&] { return message->Todo()->rowCount() == 1; }));
    EXPECT_EQ(window.StatusPanels[2]->text(), "1");

    QTableView *todo = message->DBGridEh2;
    const auto doubleClickFirstRow = [&] {
        const QRect cell = todo->visualRect(todo->model()->index(0, 2));
        QTest::mouseDClick(todo->viewport(), Qt::LeftButton, {}, cell.center());
    };
    // While the main window is busy the double click is refused, and the message stays unread.
    ASSERT_TRUE(window.BeginBusy());
    doubleClickFirstRow();
    EXPECT_EQ(message->Todo()->rowCount(), 1);
    EXPECT_EQ(window.StatusPanels[2]->text(), "1");
    window.EndBusy();

    // Taken: read, whatever becomes of the bill (no right on the module here).
    boxes.clear();
    doubleClickFirstRow();
    EXPECT_EQ(boxes, std::vector<QString>{QStringLiteral(u"你没有权限进入 ")});
    EXPECT_EQ(message->Todo()->rowCount(), 0);
    EXPECT_EQ(window.StatusPanels[2]->text(), "0");
    QTest::mouseClick(message->SpeedButton3, Qt::LeftButton); // "已办事"
    EXPECT_EQ(message->Todo()->rowCount(), 1);
}
