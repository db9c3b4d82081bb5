/*
 * Sets up the ShellServer fixture. Each test gets a fresh in-process appserver. Its DEMOSYS and
 * DEMODATA databases gain the fixture tables, the T90 module rows, the named rights and the
 * modright rows of FixtureModule. The login globals then point at the demo account, and a modal
 * hook answers every dialog. Tests make desktops through NewDesktop, whose proxies are collected
 * in proxies, and change data through Sql and Grant, which open a tsql session directly on the
 * server's data directory. TearDown removes the hook, releases the proxies, drops the desktops and
 * stops the server last; the free helpers drive widgets with QTest clicks.
 */
#include "ShellFixture.h"

#include "connection/LoginContext.h"
#include "forms/MessageBox.h"
#include "shell/UMain.h"
#include "tsql/Session.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>
#include <QElapsedTimer>
#include <QThread>

namespace {

// Creates the one QApplication for the whole test binary on first use; later calls find the
// instance and do nothing, and it is never deleted.
void EnsureApp()
{
    // Static because QApplication keeps references to argc and argv for as long as it lives.
    static int argc = 1;
    static char arg0[] = "test_shell";
    static char *argv[] = {arg0, nullptr};
    if (!QCoreApplication::instance())
        new QApplication(argc, argv);
}

// Each statement alone: a table the demo account already has is kept.
const char *SystemTables[] = {
    "CREATE TABLE module (module_id_s varchar(20) NOT NULL PRIMARY KEY, module_name_s nvarchar(50) NULL,"
    " module_upid_s varchar(20) NULL, module_Detail bit NULL, module_Level int NULL, module_Class nvarchar(50) NULL,"
    " module_projectid_s nvarchar(50) NULL, module_Display bit NULL, module_Newid varchar(38) NULL)",
    "CREATE TABLE TClassBill (FID int NOT NULL PRIMARY KEY, FNumber varchar(20) NULL, FTableName varchar(50) NULL)",
    "CREATE TABLE sysright (sysright_id_n int NOT NULL PRIMARY KEY, sysright_name_s nvarchar(20) NULL)",
    "CREATE TABLE modright (module_Newid varchar(38) NOT NULL, modright_rightid_n int NOT NULL)",
};
// Created in the company database DEMODATA; the list above goes to DEMOSYS.
const char *CompanyTables[] = {
    "CREATE TABLE sysgroup (sysgroup_id_s varchar(20) NOT NULL PRIMARY KEY, sysgroup_name_s nvarchar(50) NULL,"
    " sysgroup_remark_s nvarchar(200) NULL)",
    "CREATE TABLE sysgu (sysgroup_id_s varchar(20) NOT NULL, user_id_s varchar(20) NOT NULL,"
    " PRIMARY KEY (sysgroup_id_s, user_id_s))",
    "CREATE TABLE groupright (sysgroup_id_s varchar(20) NOT NULL, module_Newid varchar(38) NOT NULL,"
    " modright_rightid_n int NOT NULL)",
    "CREATE TABLE userright (userright_userid_s varchar(20) NOT NULL, module_Newid varchar(38) NOT NULL,"
    " modright_rightid_n int NOT NULL)",
    "CREATE TABLE MySeting (user_id_s varchar(20) NOT NULL, module_id_s varchar(20) NOT NULL, module_name_s nvarchar(50) NULL)",
    "CREATE TABLE UseSeting (userid nvarchar(50) NOT NULL PRIMARY KEY, Project_Setting_s nvarchar(255) NULL)",
};

} // namespace

void ShellServer::SetUp()
{
    EnsureApp();
    // Shortens the shell's timings and turns self-update off before the server starts and before
    // any test builds a window.
    Shell().exitTickMs = 20;
    Shell().animateMs = 50;
    Shell().startDelayMs = 0;
    Shell().selfUpdate = false;
    server = std::make_unique<appserver::testing::TestAppServer>();
    server->Start();
    // Results are not checked here, unlike in Sql, so a statement that fails on a table the demo
    // already has is simply skipped.
    for (const char *t : SystemTables)
        appserver::tsql::Session(server->DataDir(), "DEMOSYS").execute(QString::fromUtf8(t), "DEMOSYS");
    for (const char *t : CompanyTables)
        appserver::tsql::Session(server->DataDir(), "DEMODATA").execute(QString::fromUtf8(t), "DEMODATA");
    // Columns per row: id, name, parent id, detail flag, class, display flag. The detail flag is
    // also written as module_Level, so T90 is level 0 and its items are level 1, and T9003 is
    // stored with module_Display 0.
    const QString modules[][6] = {
        {"T90", QStringLiteral(u"测试组"), "", "0", "", "1"},
        {"T9001", QStringLiteral(u"测试订单"), "T90", "1", QStringLiteral(u"标准单据"), "1"},
        {"T9002", QStringLiteral(u"测试分析"), "T90", "1", QStringLiteral(u"查询分析"), "1"},
        {"T9003", QStringLiteral(u"隐藏"), "T90", "1", QStringLiteral(u"标准单据"), "0"},
    };
    for (const auto &m : modules)
        Sql("DEMOSYS", "INSERT INTO module (module_id_s, module_name_s, module_upid_s, module_Detail, module_Level,"
                       " module_Class, module_projectid_s, module_Display, module_Newid) VALUES ('" +
                           m[0] + "', N'" + m[1] + "', '" + m[2] + "', " + m[3] + ", " + m[3] + ", N'" + m[4] +
                           "', 'Zelvo', " + m[5] + ", '" + ModuleGuidOf(m[0]) + "')");
    // Links bill class 9001 to the fixture module T9001; a notice naming T9001 relies on this row.
    Sql("DEMOSYS", "INSERT INTO TClassBill (FID, FNumber, FTableName) VALUES (9001, 'T9001', 'TOrder')");
    int id = 0;
    // The rights get numbers 901 to 907 in the order of RightNames, except where a right of that
    // name already exists.
    for (const QString &name : RightNames) {
        ++id;
        // Rights the demo account already names keep their numbers.
        appserver::tsql::Session(server->DataDir(), "DEMOSYS")
            .execute("IF NOT EXISTS (SELECT 1 FROM sysright WHERE sysright_name_s = N'" + name +
                         "') INSERT INTO sysright (sysright_id_n, sysright_name_s) VALUES (" +
                         QString::number(900 + id) + ", N'" + name + "')",
                     "DEMOSYS");
    }
    // FixtureModule is given three of the rights by name, using whatever sysright_id_n each name
    // holds, whether it was kept from the demo or added above.
    for (const QString &name : {QStringLiteral(u"浏览"), QStringLiteral(u"添加"), QStringLiteral(u"修改")})
        Sql("DEMOSYS", "INSERT INTO modright (module_Newid, modright_rightid_n) SELECT '" +
                           ModuleGuidOf(FixtureModule) + "', sysright_id_n FROM sysright WHERE sysright_name_s = N'" +
                           name + "'");
    VkUser = QStringLiteral("AD");
    UserName = QStringLiteral(u"系统管理员");
    AppName = QStringLiteral("Zelvo");
    SDBNAME = QStringLiteral("0001");
    DBNAME = QStringLiteral("DEMOSYS");
    COMPANIES = QStringLiteral("DEMODATA");
    UseCOMPANIES = COMPANIES;
    // Every box's text goes to boxes and is answered Yes when it offers Yes/No, otherwise Ok. A
    // form named FDialog gets Ok, and every other form gets Cancel. Tests that need other answers
    // install their own ScopedModalHook.
    hook = std::make_unique<vk::ScopedModalHook>([this](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        if (r.box) {
            boxes.push_back(r.box->text);
            return r.box->buttons == vk::MsgButtons::YesNo ? vk::ModalResult::Yes : vk::ModalResult::Ok;
        }
        // A module list's query-condition dialog is confirmed as it stands.
        if (r.form && r.form->objectName() == QLatin1String("FDialog"))
            return vk::ModalResult::Ok;
        return vk::ModalResult::Cancel;
    });
}

void ShellServer::TearDown()
{
    // The hook goes first, so nothing during shutdown is answered by a lambda that captures this
    // fixture.
    hook.reset();
    // Each Release balances the AddRef that NewProxy made.
    for (TKQW *p : proxies)
        p->Release();
    proxies.clear();
    desktops.clear();
    // The server is stopped only after the desktops that hold connections to it are gone.
    server.reset();
}

// Derived from the hex of the id's Latin-1 bytes, so the same id always gives the same text. Only
// the last 12 hex digits (six characters) are kept, padded with zeros on the left. Example:
// "T9001" gives 5439303031, padded to 005439303031, so the result is
// "{11111111-0000-0000-0000-005439303031}".
QString ModuleGuidOf(const QString &moduleId)
{
    // A GUID text per fixture module, stable across runs.
    const QString digits =
        QString::fromLatin1(moduleId.toLatin1().toHex()).right(12).rightJustified(12, QLatin1Char('0'));
    return "{11111111-0000-0000-0000-" + digits + "}";
}

// When the module id or the right name matches no row, the cross-database join inserts nothing and
// Sql still passes.
void ShellServer::Grant(const QString &user, const QString &moduleId, const QString &right)
{
    // By the module row's own GUID: the demo's modules have theirs.
    Sql("DEMODATA", "INSERT INTO userright (userright_userid_s, module_Newid, modright_rightid_n) SELECT '" + user +
                        "', m.module_Newid, r.sysright_id_n FROM [DEMOSYS].dbo.module m, [DEMOSYS].dbo.sysright r"
                        " WHERE m.module_id_s = '" +
                        moduleId + "' AND r.sysright_name_s = N'" + right + "'");
}

// A proxy passed in by the caller gets the same setup as a fresh one, including the AddRef, so it
// stays alive until TearDown.
TKQW *ShellServer::NewProxy(TVKTCPClient &tcp, TKQW *proxy)
{
    if (!proxy)
        proxy = new TKQW;
    proxy->AddRef(); // released in TearDown
    proxy->Address = server->Address();
    // Each proxy gets its own data connection on the given client, to the server's local port.
    proxy->DataContext = tcp.AddDataConnection(QStringLiteral("127.0.0.1"), server->Port());
    proxy->ReplyTimeLimitMs = 20000;
    proxies.push_back(proxy);
    return proxy;
}

// The returned Desktop owns its TCP client; it is not added to desktops, so the caller's copy
// decides how long the client lives.
ShellServer::Desktop ShellServer::NewDesktop(TKQW *proxy)
{
    TTcpIntervals intervals;
    // Zero delays, so text and notices are sent at once.
    intervals.SendTextDelay = 0;
    intervals.NoticeDelay = 0;
    Desktop d;
    d.tcp = std::make_unique<TVKTCPClient>(intervals);
    d.proxy = NewProxy(*d.tcp, proxy);
    return d;
}

void ShellServer::Sql(const QString &database, const QString &batch)
{
    appserver::tsql::Session session(server->DataDir(), database);
    const auto result = session.execute(batch, database);
    // ASSERT_TRUE returns only from this helper, not from the calling test; the failure message
    // carries the server's error and the batch.
    ASSERT_TRUE(result.ok) << result.error.text().toStdString() << "\n" << batch.toStdString();
}

// The condition is checked before the clock, so a condition that already holds returns true even
// with ms at 0.
bool ShellServer::WaitFor(const std::function<bool()> &ready, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!ready()) {
        if (t.elapsed() > ms)
            return false;
        // Handles events for up to 10 ms and then sleeps 2 ms, so queued signals and socket data
        // are delivered between checks.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

int rowOf(QTableWidget *grid, const QString &id)
{
    // Rows whose first cell has no item are skipped; the first match wins.
    for (int r = 0; r < grid->rowCount(); ++r)
        if (grid->item(r, 0) && grid->item(r, 0)->text() == id)
            return r;
    return -1;
}

void ClickMenuItem(QMenuBar *bar, const QString &title, QAction *item)
{
    QAction *menuAction = nullptr;
    // The loop does not stop at a match, so when two titles are equal the last one is clicked.
    for (QAction *a : bar->actions())
        if (a->text() == title)
            menuAction = a;
    ASSERT_NE(menuAction, nullptr) << title.toStdString();
    // The title is clicked first so that its menu opens and has geometry for the item's click.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menuAction).center());
    QMenu *menu = menuAction->menu();
    ASSERT_TRUE(menu->isVisible());
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
}

void ClickAction(QWidget *window, QAction *action)
{
    // Uses the first toolbar that shows a button for the action; the test fails if none does.
    for (QToolBar *bar : window->findChildren<QToolBar *>())
        if (QWidget *button = bar->widgetForAction(action)) {
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
    FAIL() << "no button for " << action->text().toStdString();
}

void ClickCell(QAbstractItemView *view, int row, int column)
{
    const QModelIndex index = view->model()->index(row, column);
    // Scrolls first, because visualRect is only inside the viewport once the cell is in view.
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
}
