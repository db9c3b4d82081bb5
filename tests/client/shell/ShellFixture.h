// A logged-in desktop (or two) beside an in-process appserver with the demo
// account and a small fixture of module rows, groups and rights of its own.
#pragma once

#include "support/TestAppServer.h"
#include "connection/UnitServer.h"
#include "connection/UnitTCPClient.h"
#include "forms/ModalHook.h"

#include <gtest/gtest.h>

#include <QString>
#include <functional>
#include <memory>
#include <vector>

// The fixture's modules: a group "T90" and its items; "T9001" has modright rows.
inline const QString FixtureModule = QStringLiteral("T9001");
inline const QString RightNames[] = {QStringLiteral(u"浏览"),    QStringLiteral(u"添加"), QStringLiteral(u"修改"),
                                     QStringLiteral(u"授权"),    QStringLiteral(u"删除"), QStringLiteral(u"属性"),
                                     QStringLiteral(u"密码重置")};
// The module_Newid of a fixture module.
QString ModuleGuidOf(const QString &moduleId);

class QAbstractItemView;
class QAction;
class QMenuBar;
class QTableWidget;
class QWidget;

// The row whose first cell reads id, or -1.
int rowOf(QTableWidget *grid, const QString &id);
// Clicks a menu bar title, then the item in the menu it opens.
void ClickMenuItem(QMenuBar *bar, const QString &title, QAction *item);
// Clicks the toolbar button of an action of the window.
void ClickAction(QWidget *window, QAction *action);
void ClickCell(QAbstractItemView *view, int row, int column);

class ShellServer : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A desktop's transport and proxy, as a logged-in client has them.
    struct Desktop {
        std::unique_ptr<TVKTCPClient> tcp;
        TKQW *proxy = nullptr;
    };
    // A desktop of its own connection; on `proxy` (a test's own kind of server, taken over) when
    // one is given.
    Desktop NewDesktop(TKQW *proxy = nullptr);
    // A proxy of a fresh connection (no cached rights); `proxy` as above.
    TKQW *NewProxy(TVKTCPClient &tcp, TKQW *proxy = nullptr);
    // Gives a user a right (by name) on a fixture module.
    void Grant(const QString &user, const QString &moduleId, const QString &right);
    // Runs SQL directly on the server's files.
    void Sql(const QString &database, const QString &batch);
    // Pumps events until the condition holds or ms pass.
    static bool WaitFor(const std::function<bool()> &ready, int ms = 10000);

    std::unique_ptr<appserver::testing::TestAppServer> server;
    std::vector<Desktop> desktops;
    std::vector<TKQW *> proxies;
    std::vector<QString> boxes; // texts of the boxes the hook answered
    std::unique_ptr<vk::ScopedModalHook> hook;
};
