// Module opening from the main window and the module list window, against the
// appserver with the demo business.
#include "ModuleFixture.h"

#include "common/MessageNumbers.h"
#include "connection/LoginContext.h"
#include "forms/Messages.h"
#include "grid/DataGrid.h"
#include "grid/GridColumns.h"
#include "modules/ChildForm.h"
#include "modules/UChild.h"
#include "shell/ModuleOpener.h"
#include "shell/UMain.h"

#include <QAction>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QToolBar>
#include <QToolButton>

namespace {

class ModuleWindows : public ModuleServer {
protected:
    static std::vector<TFChild *> lists(TFMain &main)
    {
        std::vector<TFChild *> out;
        for (QMdiSubWindow *sub : main.MdiArea->subWindowList())
            if (auto *child = qobject_cast<TFChild *>(sub->widget()))
                out.push_back(child);
        return out;
    }
    static TFChild *active(TFMain &main)
    {
        QMdiSubWindow *sub = main.MdiArea->activeSubWindow();
        return sub ? qobject_cast<TFChild *>(sub->widget()) : nullptr;
    }
    // Opens a module and waits for its rows.
    TFChild *open(TFMain &main, const QString &text)
    {
        main.ChildExecute(text);
        TFChild *child = active(main);
        if (child)
            WaitFor([&] { return child->Cds1.active(); });
        return child;
    }
    static int columnOf(TFChild &child, const QString &field)
    {
        for (int i = 0; i < child.DBGridEh1->columns().count(); ++i)
            if (child.DBGridEh1->columns().at(i).fieldName == field)
                return i;
        return -1;
    }
};

} // namespace

TEST_F(ModuleWindows, AdministratorOpensBasicDataAndBillListsWithRows)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();

    TFChild *items = open(main, QStringLiteral(u"Zelvo0102 物料;基本资料"));
    ASSERT_NE(items, nullptr);
    EXPECT_TRUE(boxes.empty()) << boxes.back().toStdString();
    EXPECT_EQ(items->windowTitle(), QStringLiteral(u"Zelvo0102 物料"));
    EXPECT_EQ(items->FModuleID, QStringLiteral("Zelvo0102"));
    EXPECT_EQ(items->FModuleClass, QStringLiteral(u"基本资料"));
    EXPECT_TRUE(items->FListSelect.startsWith(QStringLiteral("Select TOP 20000 ")));
    EXPECT_GT(items->Cds1.recordCount(), 0);
    EXPECT_TRUE(items->DBGridEh1->isEnabled());
    // The tree lookup's display column comes through its join; the price shows for AD.
    const int cls = columnOf(*items, QStringLiteral("T101FClassFName"));
    ASSERT_GE(cls, 0);
    EXPECT_EQ(items->DBGridEh1->columns().at(cls).title, QStringLiteral(u"物料类别"));
    const int price = columnOf(*items, QStringLiteral("FPrice"));
    ASSERT_GE(price, 0);
    EXPECT_TRUE(items->DBGridEh1->columns().at(price).visible);
    // Settings first, close last, the operations between them by code.
    const QList<QAction *> actions = items->ToolBar1->actions();
    ASSERT_GE(actions.size(), 3);
    EXPECT_EQ(actions.front(), items->ActSeting);
    EXPECT_EQ(actions.back(), items->ActClose);
    EXPECT_NE(items->findChild<QToolButton *>(QStringLiteral("TB3")), nullptr);

    TFChild *orders = open(main, QStringLiteral(u"Zelvo0201 采购订单;标准单据"));
    ASSERT_NE(orders, nullptr);
    ASSERT_NE(orders, items);
    EXPECT_GT(orders->Cds1.recordCount(), 0);
    EXPECT_GE(columnOf(*orders, QStringLiteral("FBillNo")), 0);
    // One row per entry line, the quantities summed in the footer.
    EXPECT_EQ(orders->Cds1.recordCount(), d.proxy->GetVarDB(COMPANIES, "select count(*) from POOrderEntry").toInt());
    const int qty = columnOf(*orders, QStringLiteral("FQty"));
    ASSERT_GE(qty, 0);
    ASSERT_TRUE(orders->DBGridEh1->footerVisible());
    const double total = d.proxy->GetVarDB(COMPANIES, "select sum(FQty) from POOrderEntry").toDouble();
    EXPECT_EQ(orders->DBGridEh1->footerText(qty), QString::number(total, 'f', 2));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ModuleWindows, RefusedModulesAndOperationsSayWhyAndOpenNothing)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    VkUser = QStringLiteral("U01");
    main.ChildExecute(QStringLiteral(u"Zelvo0301 销售订单;标准单据"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes.back(), QStringLiteral(u"你没有权限进入 Zelvo0301 销售订单"));
    EXPECT_TRUE(lists(main).empty());
    // The refusal released the busy mark.
    EXPECT_TRUE(main.BeginBusy());
    main.EndBusy();

    // U01 may open the items but holds no price right; deleting is not granted.
    TFChild *items = open(main, QStringLiteral(u"Zelvo0102 物料;基本资料"));
    ASSERT_NE(items, nullptr);
    const int price = columnOf(*items, QStringLiteral("FPrice"));
    ASSERT_GE(price, 0);
    EXPECT_FALSE(items->DBGridEh1->columns().at(price).visible);
    QAction *remove = items->findChild<QAction *>(QStringLiteral("TBA5"));
    ASSERT_NE(remove, nullptr);
    remove->trigger();
    EXPECT_EQ(boxes.back(), QStringLiteral(u"你没有模块 Zelvo0102 的 删除权限!"));
    // A granted operation whose work comes later says so.
    QAction *add = items->findChild<QAction *>(QStringLiteral("TBA3"));
    ASSERT_NE(add, nullptr);
    add->trigger();
    EXPECT_EQ(boxes.back(), QStringLiteral(u"“添加”的功能尚未提供，暂时不能使用！"));
    EXPECT_TRUE(main.BeginBusy());
    main.EndBusy();
}

TEST_F(ModuleWindows, AnOpenModuleComesToTheFrontAndABusyWindowOpensNothing)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *items = open(main, QStringLiteral(u"Zelvo0102 物料;基本资料"));
    TFChild *orders = open(main, QStringLiteral(u"Zelvo0201 采购订单;标准单据"));
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(active(main), orders);

    main.ChildExecute(QStringLiteral(u"Zelvo0102 物料;基本资料"));
    EXPECT_EQ(lists(main).size(), 2u);
    EXPECT_EQ(active(main), items);
    main.ChildExecute(QStringLiteral(u"Zelvo0102 物料;基本资料"));
    EXPECT_EQ(lists(main).size(), 2u);

    // While another action holds the mark a click is lost without a word.
    ASSERT_TRUE(main.BeginBusy());
    main.ChildExecute(QStringLiteral(u"Zelvo0103 客户;基本资料"));
    EXPECT_EQ(lists(main).size(), 2u);
    EXPECT_TRUE(boxes.empty());
    main.EndBusy();
    TFChild *customers = open(main, QStringLiteral(u"Zelvo0103 客户;基本资料"));
    ASSERT_NE(customers, nullptr);
    EXPECT_EQ(lists(main).size(), 3u);
}

TEST_F(ModuleWindows, ARequeryBringsNewRowsAndAnUnreadablePacketKeepsTheOldOnes)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *customers = open(main, QStringLiteral(u"Zelvo0103 客户;基本资料"));
    ASSERT_NE(customers, nullptr);
    const int before = customers->Cds1.recordCount();
    ASSERT_GT(before, 0);
    Sql("DEMODATA", QStringLiteral(u"INSERT INTO Customer (VKI, FNumber, FName) VALUES (NEWID(), 'ZZ9', N'新客户')"));
    customers->RequeryList();
    EXPECT_TRUE(WaitFor([&] { return customers->Cds1.recordCount() == before + 1; }));

    customers->SetPacket(QByteArray("not a packet"));
    vk::postMessage(customers, vk::WM_DATACHANGED);
    QCoreApplication::processEvents();
    EXPECT_EQ(customers->Cds1.recordCount(), before + 1);
    EXPECT_TRUE(customers->DBGridEh1->isEnabled());
}

namespace {
qint64 fakeNow = 0;
}

TEST_F(ModuleWindows, AMarkOlderThanTwentySecondsNoLongerBlocks)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    const auto clock = std::exchange(TFMain::BusyClock, [] { return fakeNow; });
    // Near the 32-bit wrap of the tick count, as the mark counts it.
    fakeNow = 0xFFFFF000;
    ASSERT_TRUE(main.BeginBusy()); // never ended
    fakeNow += 20000;
    EXPECT_FALSE(main.BeginBusy());
    main.ChildExecute(QStringLiteral(u"Zelvo0102 物料;基本资料"));
    EXPECT_TRUE(lists(main).empty());
    fakeNow += 1;
    EXPECT_TRUE(main.BeginBusy());
    main.EndBusy();
    main.ChildExecute(QStringLiteral(u"Zelvo0102 物料;基本资料"));
    EXPECT_EQ(lists(main).size(), 1u);
    TFMain::BusyClock = clock;
}

TEST_F(ModuleWindows, ABrokenDefinitionIsAConfigurationErrorAndLeavesNoWindow)
{
    Grant("AD", FixtureModule, QStringLiteral(u"浏览"));
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.ChildExecute(QStringLiteral(u"T9001 测试订单;标准单据"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes.back(), QStringLiteral(u"系统模块T9001 测试订单配置错误请与系统管理员联系！"));
    EXPECT_TRUE(lists(main).empty());
    EXPECT_TRUE(main.BeginBusy());
    main.EndBusy();
}

TEST(ModuleListQuery, OutsideTextIsQuoted)
{
    const QString sql = ModuleOperationsSql(QStringLiteral("X' OR 1=1 --"));
    EXPECT_TRUE(sql.contains(QStringLiteral("'X'' OR 1=1 --'"))) << sql.toStdString();
}
