// The shared server and the per-test proxy of the login tests.
#include "LoginFixture.h"

#include "protocol/PasswordHash.h"
#include "tsql/Session.h"

#include <QMouseEvent>

appserver::testing::TestAppServer *LoginServer::server = nullptr;
appserver::demo::DemoAccount LoginServer::account;

void EnsureTestApp()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "Zelvo";
    static char *argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

void ClearLoginContext()
{
    for (QString *g : {&VkUser, &UserName, &AppName, &SDBNAME, &COMPANIES, &DBNAME, &UseCOMPANIES, &AccName, &AcctName})
        g->clear();
}

void LoginServer::SetUpTestSuite()
{
    EnsureTestApp();
    account = appserver::demo::DefaultDemoAccount();
    server = new appserver::testing::TestAppServer;
    server->AddInitStep([](const QString &dir) {
        appserver::tsql::Session s(dir, account.companyDatabase);
        auto row = [](const QString &id, const QString &flag, const QString &password) {
            return "insert into sysuser (user_id_s, user_enable_bl, user_name_s, user_password_s) values ('" + id +
                   "', " + flag + ", N'" + id + "', " + PasswordLiteral(id, password) + ")\n";
        };
        auto r = s.execute(row(DisabledUser, "1", FixturePassword) + row(NullFlagUser, "NULL", FixturePassword) +
                           row(WeakUser, "0", WeakPassword));
        ASSERT_TRUE(r.ok) << r.error.text().toStdString();
    });
    server->Start();
    TcpClient = new TVKTCPClient;
}

void LoginServer::TearDownTestSuite()
{
    delete TcpClient;
    TcpClient = nullptr;
    delete server;
    server = nullptr;
}

void LoginServer::SetUp()
{
    ClearLoginContext();
    proxy = new TKQW;
    proxy->Address = server->Address();
    proxy->ConnectPauseMs = 0;
    proxy->Connect();
    proxy->AddRef();
    Answer(vk::ModalResult::Ok);
}

void LoginServer::TearDown()
{
    hook.reset();
    proxy->Release();
    proxy = nullptr;
}

void LoginServer::Answer(vk::ModalResult boxAnswer, std::function<vk::ModalResult(QDialog *)> onForm)
{
    hook.reset();
    hook = std::make_unique<vk::ScopedModalHook>(
        [this, boxAnswer, onForm](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
            if (r.box) {
                boxes.push_back({r.box->text, r.box->caption, r.box->buttons, r.box->icon, r.box->defaultButton});
                return boxAnswer;
            }
            if (onForm)
                return onForm(r.form);
            ADD_FAILURE() << "unexpected form " << r.form->objectName().toStdString();
            return vk::ModalResult::Cancel;
        });
}

QStringList LoginServer::BoxTexts() const
{
    QStringList texts;
    for (const auto &b : boxes)
        texts << b.text;
    return texts;
}

void ClickAsUser(QPushButton *button)
{
    const QPointF at = QRectF(button->rect()).center();
    const QPointF global = button->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(button, &press);
    QCoreApplication::sendEvent(button, &release);
}
