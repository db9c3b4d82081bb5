// The main window against the appserver: menu and module bar from the module
// rows, the opener, notices between two desktops and "SYSUPDATE".
#include "ShellFixture.h"

#include "connection/LoginContext.h"
#include "shell/ModuleBar.h"
#include "shell/ModuleOpener.h"
#include "shell/UMain.h"
#include "shell/UMessage.h"
#include "shell/VKMessageThread.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMenuBar>
#include <QThread>

namespace {

QStringList menuTitles(QMenuBar *bar)
{
    QStringList out;
    for (QAction *a : bar->actions())
        out << a->text();
    return out;
}

} // namespace

TEST_F(ShellServer, MenuAndBarComeFromTheModuleRowsAndOpeningChecksTheRight)
{
    Desktop d = NewDesktop();
    TFMain window(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    ASSERT_TRUE(window.Created());
    // The demo business's groups stand beside the fixture's, between "系统" and "窗体".
    const QStringList titles = menuTitles(window.menuBar());
    ASSERT_GE(titles.size(), 3);
    EXPECT_EQ(titles.first(), QStringLiteral(u"系统"));
    EXPECT_EQ(titles.last(), QStringLiteral(u"窗体"));
    const int group = titles.indexOf(QStringLiteral(u"测试组"));
    ASSERT_GT(group, 0);
    // The hidden module has neither item nor button.
    ASSERT_EQ(window.mxOutlookBarPro1->HeaderCount(), titles.size() - 1);
    const auto buttons = window.mxOutlookBarPro1->Buttons(group);
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0]->property("moduleText").toString(), QStringLiteral(u"T9001 测试订单;标准单据"));
    EXPECT_EQ(LookDate.date(), QDate(2017, 1, 1));    // no SYSACC: the default, no endless retry
    EXPECT_EQ(window.mxOutlookBarPro1->width(), 115); // 9 x 85 div 8 + 20 for the design font

    // No right on the module: refused when it opens, not hidden.
    buttons[0]->click();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), QStringLiteral(u"你没有权限进入 T9001 测试订单"));
    Grant("AD", FixtureModule, QStringLiteral(u"浏览"));
    Desktop fresh = NewDesktop(); // rights are cached per proxy
    TFMain again(QStringLiteral(u"演示公司"), ShellLink{fresh.proxy, fresh.tcp.get()});
    again.mxOutlookBarPro1->Buttons(1)[0]->click();
    ModuleOpenRequest request{"T9001", QStringLiteral(u"测试订单"), QStringLiteral(u"标准单据"), {}, {}};
    EXPECT_EQ(boxes.back(), NotAvailableText(request));
}

TEST_F(ShellServer, NoticeReachesTheOtherDesktopAndSysUpdateClosesBoth)
{
    Desktop a = NewDesktop();
    Desktop b = NewDesktop();
    auto *first = new TFMain(QStringLiteral("A"), ShellLink{a.proxy, a.tcp.get()});
    auto *second = new TFMain(QStringLiteral("B"), ShellLink{b.proxy, b.tcp.get()});
    first->show();
    second->show();
    ASSERT_TRUE(WaitFor([&] { return second->MessageThreadObject() && first->MessageThreadObject(); }));
    ASSERT_TRUE(WaitFor([&] {
        return a.tcp->MessageContext() && a.tcp->MessageContext()->Connected() && b.tcp->MessageContext() &&
               b.tcp->MessageContext()->Connected();
    }));
    // Both desktops announced to the relay.
    ASSERT_TRUE(WaitFor([&] { return server->Server().MessageConnectionCount() == 2; }));

    // A malformed line first: dropped, and the next one still arrives.
    a.tcp->SendDesktopLine(QStringLiteral("MESSAGE:X;Moduleid:T9001';VKI:1;Status:0;UserCName:AD;"));
    a.tcp->SendDesktopLine(QStringLiteral(u"MESSAGE:保存;Moduleid:T9001;VKI:{0F8FAD5B-D9CB-469F-A165-70867728950E};"
                                          u"Status:0;UserCName:ad;ExecType:save;FBillNo:B001;modulename:测试订单;"));
    TFMessage *messages = second->Message();
    ASSERT_TRUE(WaitFor([&] { return messages->Messages()->Count() == 1; }));
    EXPECT_EQ(messages->Messages()->Row(0).billNo, "B001");
    EXPECT_EQ(messages->Messages()->Row(0).userCName, "AD"); // upper-cased on receipt
    EXPECT_EQ(second->StatusPanels[2]->text(), "1");
    ASSERT_TRUE(WaitFor([&] { return messages->Todo()->rowCount() == 1; })); // the administrator is a sender
    EXPECT_EQ(first->Message()->Messages()->Count(), 0);                     // not back to the sender

    // The same key again replaces the row; status -1 removes it.
    a.tcp->SendDesktopLine(QStringLiteral(u"MESSAGE:X;Moduleid:T9001;VKI:{0F8FAD5B-D9CB-469F-A165-70867728950E};"
                                          u"Status:2;UserCName:AD;FBillNo:B002;"));
    ASSERT_TRUE(WaitFor([&] { return messages->Messages()->Row(0).billNo == "B002"; }));
    EXPECT_EQ(messages->Messages()->Count(), 1);
    EXPECT_EQ(messages->Todo()->rowCount(), 0);
    messages->SpeedButton3->click(); // "已办事"
    EXPECT_EQ(messages->Todo()->rowCount(), 1);

    // "SYSUPDATE": each exit question answers itself; both windows shut down.
    hook.reset(); // the client's own boxes only
    EXPECT_EQ(server->Server().BroadcastSysUpdate(), 2);
    ASSERT_TRUE(WaitFor([&] { return first->ShutDown() && second->ShutDown(); }));
    EXPECT_FALSE(first->MessageThreadObject() && first->MessageThreadObject()->isRunning());
    delete first;
    delete second;
}

TEST_F(ShellServer, UnreadableModuleRowsAreReportedOnceAndTheWindowRuns)
{
    Sql("DEMOSYS", "DROP TABLE module");
    Desktop d = NewDesktop();
    TFMain window(QStringLiteral("A"), ShellLink{d.proxy, d.tcp.get()});
    EXPECT_FALSE(window.Created());
    EXPECT_EQ(menuTitles(window.menuBar()), (QStringList{QStringLiteral(u"系统"), QStringLiteral(u"窗体")}));
    window.show();
    ASSERT_TRUE(WaitFor([&] { return window.MessageThreadObject() != nullptr; }));
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), QStringLiteral(u"读取系统模块失败，请与系统管理员联系！")), 1);
    EXPECT_FALSE(window.ShutDown());
}

// Approvals are on when the account defines them and off when it says it does not; a start whose
// read of that fails keeps them on, so that no bill that needs approval is audited without it.
TEST_F(ShellServer, ApprovalsStayOnWhenTheirReadFailsAtStart)
{
    struct Case {
        const char *sql; // run before the start; null: nothing
        bool on;
    };
    const Case cases[] = {
        {nullptr, true},
        {"DELETE FROM TClassBill WHERE FTableName = 'Reviewed'", false},
        {"DROP TABLE TClassBill", true},
    };
    for (const Case &c : cases) {
        if (c.sql)
            Sql("DEMOSYS", QString::fromLatin1(c.sql));
        ReviewedEnabled = !c.on;
        Desktop d = NewDesktop();
        TFMain window(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
        window.show();
        ASSERT_TRUE(WaitFor([&] { return window.MessageThreadObject() != nullptr; }));
        EXPECT_EQ(ReviewedEnabled, c.on) << (c.sql ? c.sql : "as installed");
    }
    ReviewedEnabled = false;
}
