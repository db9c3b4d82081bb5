// The login window while 确定 waits for a server that went away: the window
// keeps painting, the cursor shows the wait, other controls take no input,
// and 取消 ends the wait and the window without a message.
#include "LoginFixture.h"

#include "connection/Urilologin.h"

#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

namespace {

// Counts the paint events of a window's widgets.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget *window)
        : window_(window)
    {
        qApp->installEventFilter(this);
    }
    int paints = 0;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget *>(watched)->window() == window_)
            ++paints;
        return false;
    }

private:
    QWidget *window_;
};

TEST_F(LoginServer, CancelEndsAWaitForAServerThatWentAway)
{
    auto gone = std::make_unique<appserver::testing::TestAppServer>();
    gone->Start();
    TKQWRef waiting(new TKQW);
    waiting->Address = gone->Address();
    waiting->ConnectPauseMs = 0;
    waiting->Connect();
    TFrilologin login(waiting.get(), gone->Address());
    login.ComputerName = "PC-WAIT";
    login.ExecutableName = "/opt/zelvo/Zelvo";
    login.Prepare();
    ASSERT_GT(login.ComboBox1->count(), 0);
    gone.reset(); // the server stops while the window is open

    // The window runs for real; boxes are recorded.
    hook.reset();
    QStringList shownBoxes;
    hook = std::make_unique<vk::ScopedModalHook>([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        if (r.box) {
            shownBoxes << r.box->text;
            return vk::ModalResult::Ok;
        }
        return std::nullopt;
    });
    int okClicks = 0;
    QObject::connect(login.btn_OK, &QPushButton::clicked, [&] { ++okClicks; });
    PaintCounter counter(&login);

    bool busyWhileWaiting = false;
    int paintsBefore = 0;
    // The timers go with the window: none may fire into a later test.
    QTimer::singleShot(0, &login, [&] {
        login.edt1->setText("AD");
        login.edt2->setText(account.admin.password);
        login.btn_OK->click(); // waits here until 取消
    });
    // Inside the wait: the window is asked to repaint, then looked at. The
    // panel paints itself; the window as a whole is covered by its opaque
    // panels, so asking it alone would paint nothing.
    QTimer::singleShot(300, &login, [&] {
        paintsBefore = counter.paints;
        login.pnl1->update();
    });
    // Looked at once the repaint came (or after a while), however slow the build is.
    QTimer poll;
    int polls = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (++polls < 12 || (counter.paints <= paintsBefore && polls < 200))
            return;
        poll.stop();
        const QCursor *cursor = QGuiApplication::overrideCursor();
        busyWhileWaiting = cursor && cursor->shape() == Qt::BusyCursor;
        ClickAsUser(login.btn_OK); // not taken while waiting
        ClickAsUser(login.btn_cancel);
    });
    poll.start(50);
    QTimer::singleShot(20000, &login, [&] { login.done(int(vk::ModalResult::Abort)); }); // guard

    EXPECT_EQ(login.showModal(), vk::ModalResult::Cancel);
    EXPECT_TRUE(busyWhileWaiting);
    EXPECT_GT(counter.paints, paintsBefore) << "the window did not paint while it waited";
    EXPECT_EQ(okClicks, 1) << "only the first 确定 counts; the one during the wait is dropped";
    EXPECT_TRUE(shownBoxes.isEmpty()) << shownBoxes.join("|").toStdString();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

} // namespace
