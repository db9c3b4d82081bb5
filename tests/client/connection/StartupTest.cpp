// Start-up against an in-process appserver: "VK.ini", the handshake wait and
// its question, the login, and the proxy handed over to IVK.
#include "LoginFixture.h"

#include "connection/StartupConfig.h"
#include "connection/UServerSeting.h"
#include "connection/UStartup.h"
#include "connection/UnitLood.h"
#include "connection/Urilologin.h"
#include "connection/VKLondThread.h"
#include "print/UnitPub.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

namespace {

// A loopback port nobody listens on.
int DeadPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

class StartUp : public ::testing::Test {
public:
    static void SetUpTestSuite()
    {
        EnsureTestApp();
        server = new appserver::testing::TestAppServer;
        server->Start();
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SetProgramDir(dir.path());
        ClearLoginContext();
        Startup() = StartupTuning();
        previousExit = VKLondThread::SetExitHook([this](int code) { exitCodes.push_back(code); });
    }
    void TearDown() override
    {
        hook.reset();
        session.End(); // shut-down: progress thread, proxy, TCP client
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        VKLondThread::SetExitHook(previousExit);
        SetProgramDir(QString());
    }
    void WriteIni(const QByteArray &line)
    {
        QFile f(dir.filePath("VK.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(line);
    }
    QByteArray Ini()
    {
        QFile f(dir.filePath("VK.ini"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Boxes answered with the given answers in turn (recorded), forms by onForm.
    void Answer(std::vector<vk::ModalResult> answers, std::function<vk::ModalResult(QDialog *)> onForm)
    {
        hook.reset(); // a scoped hook puts back the one before it: never overlap two
        hook = std::make_unique<vk::ScopedModalHook>(
            [this, answers, onForm](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
                if (r.box) {
                    boxes.push_back(r.box->text);
                    captions.push_back(r.box->caption);
                    const size_t i = boxes.size() - 1;
                    return i < answers.size() ? answers[i] : vk::ModalResult::No;
                }
                forms.push_back(r.form->objectName());
                return onForm ? onForm(r.form) : vk::ModalResult::Cancel;
            });
    }
    // Logs in as the administrator in the login window; any other form is cancelled.
    static vk::ModalResult LogInAsAdmin(QDialog *form)
    {
        auto *login = qobject_cast<TFrilologin *>(form);
        if (!login)
            return vk::ModalResult::Cancel;
        login->edt1->setText("AD");
        login->edt2->setText(appserver::demo::DefaultDemoAccount().admin.password);
        login->btn_OK->click();
        return vk::ModalResult(login->result());
    }

    static appserver::testing::TestAppServer *server;
    QTemporaryDir dir;
    QStringList boxes, captions, forms;
    std::vector<int> exitCodes;
    VKLondThread::ExitHook previousExit;
    std::unique_ptr<vk::ScopedModalHook> hook;
    TClientSession session;
};

appserver::testing::TestAppServer *StartUp::server = nullptr;

TEST_F(StartUp, LogsInAndHandsTheProxyOver)
{
    WriteIni(server->Address().toUtf8() + "\r\n");
    Answer({}, LogInAsAdmin);
    ASSERT_TRUE(ConnectAndLogin(session)) << boxes.join("|").toStdString();
    EXPECT_EQ(forms, QStringList{"Frilologin"});
    EXPECT_TRUE(boxes.isEmpty());
    ASSERT_NE(ServerProxy, nullptr);
    EXPECT_EQ(IVK.get(), static_cast<IKQW *>(ServerProxy));
    EXPECT_EQ(ServerProxy->Address, server->Address());
    EXPECT_EQ(AcctName, QStringLiteral(u"演示公司"));
    EXPECT_EQ(VkUser, "AD");
    // The splash became the strip that the progress thread drives.
    ASSERT_NE(ServerProxy->ProgressThread, nullptr);
    EXPECT_TRUE(ServerProxy->ProgressThread->isRunning());
    EXPECT_EQ(ServerProxy->ProgressWindow->height(), 26);
    EXPECT_EQ(ServerProxy->WaitDisplay->Window().data(), ServerProxy->ProgressWindow.data());
    EXPECT_EQ(ServerProxy->WaitDisplay->ThreadId().data(), ServerProxy->ProgressThread->receiver());
    EXPECT_EQ(ServerProxy->DataContext->Fields()->ProgressThreadId.data(), ServerProxy->ProgressThread->receiver());
    // A call through the handed-over interface reaches the server.
    EXPECT_EQ(IVK->GetVarDB(COMPANIES, "select user_name_s from sysuser where user_id_s='AD'").toString(),
              QStringLiteral(u"系统管理员"));

    // Shut-down ends all of it, the progress thread first, and leaves nothing behind.
    QPointer<TFLood> splash = session.Splash();
    session.End();
    EXPECT_FALSE(IVK);
    EXPECT_EQ(ServerProxy, nullptr);
    EXPECT_EQ(TcpClient, nullptr);
    EXPECT_TRUE(splash.isNull());
    EXPECT_EQ(exitCodes, std::vector<int>{0}) << "the progress thread ended the process";
}

TEST_F(StartUp, LoginCancelledLeavesNothingBehind)
{
    WriteIni(server->Address().toUtf8() + "\n");
    Answer({}, [](QDialog *) { return vk::ModalResult::Cancel; });
    EXPECT_FALSE(ConnectAndLogin(session));
    EXPECT_EQ(forms, QStringList{"Frilologin"});
    EXPECT_EQ(ServerProxy, nullptr);
    EXPECT_EQ(TcpClient, nullptr);
    EXPECT_FALSE(IVK);
}

TEST_F(StartUp, PortThatIsNoNumberEndsStartUp)
{
    for (const QByteArray &ini :
         {QByteArray("127.0.0.1:80ab\n"), QByteArray("127.0.0.1:1:2\n"), QByteArray("h:99999\n")}) {
        boxes.clear();
        WriteIni(ini);
        Answer({vk::ModalResult::Ok}, {});
        EXPECT_FALSE(ConnectAndLogin(session));
        EXPECT_EQ(boxes, QStringList{QStringLiteral(u"网络超时,找不到服务器！")}) << ini.toStdString();
        EXPECT_EQ(ServerProxy, nullptr);
    }
}

TEST_F(StartUp, NoHandshakeAsksAndNoEndsStartUp)
{
    Startup().MaxPolls = 5;
    WriteIni("127.0.0.1:" + QByteArray::number(DeadPort()) + "\n");
    Answer({vk::ModalResult::No}, {});
    EXPECT_FALSE(ConnectAndLogin(session));
    EXPECT_EQ(boxes, QStringList{QStringLiteral(u"找不到服务器！\r是否重新设定？")});
    EXPECT_EQ(captions, QStringList{QStringLiteral(u"提示")});
    EXPECT_TRUE(forms.isEmpty());
    EXPECT_EQ(ServerProxy, nullptr);
}

TEST_F(StartUp, NewAddressAfterTheQuestionReachesTheServer)
{
    Startup().MaxPolls = 100;                // well over a second per round without input
    Startup().Intervals.KeepAliveTick = 100; // the keep-alive job reconnects to the new host
    const QByteArray dead = "127.0.0.1:" + QByteArray::number(DeadPort());
    WriteIni(dead + "\n");
    QString shownAddress;
    Answer({vk::ModalResult::Yes}, [&](QDialog *form) {
        if (auto *dialog = qobject_cast<TFServerSeting *>(form)) {
            shownAddress = dialog->Edit1->text() + "|" + dialog->Edit2->text();
            dialog->Edit1->setText("127.0.0.1");
            dialog->Edit2->setText(QString::number(server->Port()));
            dialog->BitBtn1->click();
            return vk::ModalResult(dialog->result());
        }
        return LogInAsAdmin(form);
    });
    ASSERT_TRUE(ConnectAndLogin(session)) << boxes.join("|").toStdString();
    EXPECT_EQ(forms, (QStringList{"FServerSeting", "Frilologin"}));
    EXPECT_EQ(shownAddress, QString::fromUtf8(dead) + "|");
    EXPECT_EQ(Ini(), server->Address().toUtf8() + "\n");
    EXPECT_EQ(ServerProxy->Address, server->Address());
}

TEST_F(StartUp, WithoutVkIniCancelTriesTheLocalHost)
{
    // Nothing listens on 127.0.0.1:4848 in the test run unless a demo server does; either way
    // the dialog's Cancel gives the local host and writes no file.
    Startup().MaxPolls = 2;
    Answer({vk::ModalResult::No}, [](QDialog *) { return vk::ModalResult::Cancel; });
    ConnectAndLogin(session);
    EXPECT_EQ(forms.value(0), "FServerSeting");
    EXPECT_FALSE(QFile::exists(dir.filePath("VK.ini")));
}

} // namespace
