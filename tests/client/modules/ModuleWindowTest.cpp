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
#include "runtime/FontText.h"
#include "runtime/ShellCaches.h"
#include "shell/UMain.h"
#include "engine/GridProgress.h"
#include "forms/FontScale.h"
#include "grid/GridHeader.h"
#include "grid/TreeList.h"
#include "support/ActiveWindow.h"

#include <QAction>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QToolBar>
#include <QToolButton>
#include <QPointer>
#include <QTest>
#include <QTimer>

namespace {

// Adds lookups over the main window's sub-windows and the list's grid columns.
class ModuleWindows : public ModuleServer {
protected:
    // Only sub-windows that hold a TFChild are collected, so the message window is never counted;
    // the order is that of subWindowList.
    static std::vector<TFChild *> lists(TFMain &main)
    {
        std::vector<TFChild *> out;
        for (QMdiSubWindow *sub : main.MdiArea->subWindowList())
            if (auto *child = qobject_cast<TFChild *>(sub->widget()))
                out.push_back(child);
        return out;
    }
    // Null both when no sub-window is active and when the active one is not a list.
    static TFChild *active(TFMain &main)
    {
        QMdiSubWindow *sub = main.MdiArea->activeSubWindow();
        return sub ? qobject_cast<TFChild *>(sub->widget()) : nullptr;
    }
    // Opens a module and waits for its rows.
    TFChild *open(TFMain &main, const QString &text)
    {
        // Unlike OpenList, the main window is not brought to the front first; the new list is
        // found as the active sub-window that ChildExecute leaves behind.
        main.ChildExecute(text);
        TFChild *child = active(main);
        // The wait's result is ignored: a list whose rows never arrive is still returned, with
        // Cds1 inactive, for the caller's checks to catch.
        if (child)
            WaitFor([&] { return child->Cds1.active(); });
        return child;
    }
    // Returns -1 when the grid has no column for the field; callers assert it is not negative
    // before calling at().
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
    // The streamed message is built only when the check fails, so back() is reached only when
    // boxes holds a text.
    EXPECT_TRUE(boxes.empty()) << boxes.back().toStdString();
    EXPECT_EQ(items->windowTitle(), QStringLiteral(u"Zelvo0102 物料"));
    EXPECT_EQ(items->FModuleID, QStringLiteral("Zelvo0102"));
    EXPECT_EQ(items->FModuleClass, QStringLiteral(u"基本资料"));
    // The list's statement caps its rows at 20000.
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
    // Found by object name, so the operation buttons are named by their codes.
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
    // The footer shows two decimals: a sum of 1500 reads "1500.00".
    EXPECT_EQ(orders->DBGridEh1->footerText(qty), QString::number(total, 'f', 2));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ModuleWindows, RefusedModulesAndOperationsSayWhyAndOpenNothing)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    // The user is switched after the main window is built, so the rights checked below are those
    // of U01.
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
    // A granted operation does its work: the search asks for the conditions
    // again (the dialog is confirmed as it stands) and lists the rows anew.
    const size_t refusals = boxes.size();
    const int rows = items->Cds1.recordCount();
    // Inserted directly on the server, so only a fresh query can bring the row into the list.
    Sql("DEMODATA", QStringLiteral(u"INSERT INTO Item (VKI, FNumber, FName, FClass, FUnit, FPrice) VALUES (NEWID(), "
                                   u"'Z9100', N'新物料', '01', N'个', 1)"));
    QAction *search = items->findChild<QAction *>(QStringLiteral("TBA2"));
    ASSERT_NE(search, nullptr);
    search->trigger();
    // One more row proves the search read the list anew after its condition dialog was confirmed.
    EXPECT_TRUE(WaitFor([&] { return items->Cds1.recordCount() == rows + 1; }));
    // The granted search adds no box to the refusals already counted.
    EXPECT_EQ(boxes.size(), refusals);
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

    // The module is already open: ChildExecute activates its window rather than opening a second
    // one, both times.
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
    // With the mark released the same request opens a third list.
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
// Kept at namespace scope so the clock lambda needs no capture and returns whatever the test last
// set.
qint64 fakeNow = 0;
}

TEST_F(ModuleWindows, AMarkOlderThanTwentySecondsNoLongerBlocks)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    // The previous clock is kept and put back at the end of the test.
    const auto clock = std::exchange(TFMain::BusyClock, [] { return fakeNow; });
    // Near the 32-bit wrap of the tick count, as the mark counts it.
    fakeNow = 0xFFFFF000;
    ASSERT_TRUE(main.BeginBusy()); // never ended
    // 0xFFFFF000 is 4096 ticks short of 2^32, so adding 20000 wraps a 32-bit count to 15904; the
    // mark must still measure exactly 20000 elapsed.
    fakeNow += 20000;
    // At exactly 20000 the old mark still blocks, and the opening below is dropped.
    EXPECT_FALSE(main.BeginBusy());
    main.ChildExecute(QStringLiteral(u"Zelvo0102 物料;基本资料"));
    EXPECT_TRUE(lists(main).empty());
    // At 20001 the mark counts as stale and a new one can be taken.
    fakeNow += 1;
    EXPECT_TRUE(main.BeginBusy());
    main.EndBusy();
    main.ChildExecute(QStringLiteral(u"Zelvo0102 物料;基本资料"));
    EXPECT_EQ(lists(main).size(), 1u);
    TFMain::BusyClock = clock;
}

TEST_F(ModuleWindows, ABrokenDefinitionIsAConfigurationErrorAndLeavesNoWindow)
{
    // The fixture module must be browsable, so the refusal comes from its definition and not from
    // missing rights.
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

TEST_F(ModuleWindows, AModuleOfAnotherClassOpensItsListWindow)
{
    Grant("AD", FixtureModule, QStringLiteral(u"浏览"));
    // Moves the fixture module into another class, so the opening goes through that class's path.
    Sql("DEMOSYS", QStringLiteral(u"UPDATE module SET module_Class = N'流程管理' WHERE module_id_s = N'T9001'"));
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    main.ChildExecute(QStringLiteral(u"T9001 测试订单;流程管理"));
    EXPECT_TRUE(boxes.empty()) << boxes.back().toStdString();
    ASSERT_EQ(lists(main).size(), 1u);
    TFChild *list = lists(main).front();
    EXPECT_EQ(list->windowTitle(), QStringLiteral(u"T9001 测试订单"));
    EXPECT_EQ(list->FModuleClass, QStringLiteral(u"流程管理"));
    // Its operations have no work behind them: a click does nothing, says nothing.
    const QList<QAction *> actions = list->ToolBar1->actions();
    ASSERT_GE(actions.size(), 3);
    // The first action after settings, which is an operation of this class.
    actions.at(1)->trigger();
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(main.BeginBusy());
    main.EndBusy();
}

TEST_F(ModuleWindows, ADefinitionIsReadOnceAndAPublishedOneAgain)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    // Each call opens the list, reads the name column's title, then closes the sub-window and runs
    // the event loop, so the next call builds a fresh window instead of activating the old one.
    const auto titleOfName = [&] {
        TFChild *customers = open(main, QStringLiteral(u"Zelvo0103 客户;基本资料"));
        if (!customers)
            return QStringLiteral("<no window>");
        const QString title = customers->DBGridEh1->columns().at(columnOf(*customers, "FName")).title;
        customers->parentWidget()->close();
        QCoreApplication::processEvents();
        return title;
    };
    EXPECT_EQ(titleOfName(), QStringLiteral(u"名称"));
    QString sql;
    vk::Variant kept;
    // Both sql and kept are filled by the call; kept holding bytes shows the definition was stored
    // after the first opening.
    main.SharedCaches()->ListDefCache.GetKeyData(QStringLiteral("Zelvo0103"), sql, kept);
    EXPECT_TRUE(kept.isBytes());
    EXPECT_TRUE(sql.contains(QStringLiteral("Zelvo0103")));

    // Changed on the server: the list keeps the definition it read until the
    // definitions are published (which empties the cache).
    Sql("DEMOSYS", QStringLiteral(u"UPDATE TClassBillEntry SET FFiledDesc = N'客户名称' WHERE FID = 103 AND FFiled = "
                                  u"N'FName'"));
    // The cached definition still gives the old title despite the server change.
    EXPECT_EQ(titleOfName(), QStringLiteral(u"名称"));
    // Emptying the cache as publishing does makes the next opening read the new title.
    main.SharedCaches()->ListDefCache.Clear();
    EXPECT_EQ(titleOfName(), QStringLiteral(u"客户名称"));
}

TEST_F(ModuleWindows, OperationsAndReportsAreReadOnceAndPublishedOnesAgain)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    struct Seen {
        bool deleteButton = false;
        QStringList reports;
    };
    const auto openOrders = [&] {
        Seen seen;
        TFChild *orders = open(main, QStringLiteral(u"Zelvo0201 采购订单;标准单据"));
        if (!orders)
            return seen;
        seen.deleteButton = ListButton(*orders, QStringLiteral(u"删除")) != nullptr;
        if (QToolButton *print = ListButton(*orders, QStringLiteral(u"打印")); print && print->menu())
            for (QAction *a : print->menu()->actions())
                seen.reports << a->text();
        orders->parentWidget()->close();
        QCoreApplication::processEvents();
        return seen;
    };
    const Seen before = openOrders();
    ASSERT_TRUE(before.deleteButton);
    ASSERT_EQ(before.reports, QStringList{QStringLiteral(u"送货单")});
    // Requests after the first opening; the second opening's calls are measured from here.
    const std::uint64_t firstCalls = d.proxy->RequestCount();
    EXPECT_TRUE(openOrders().deleteButton);
    const std::uint64_t secondCalls = d.proxy->RequestCount() - firstCalls;

    // Changed on the server: the list keeps what it read until publishing
    // empties the definition caches.
    Sql("DEMOSYS", QStringLiteral("DELETE FROM modright WHERE modright_rightid_n = 5 AND module_Newid = (SELECT "
                                  "module_Newid FROM module WHERE module_id_s = N'Zelvo0201')"));
    Sql("DEMOSYS", QStringLiteral(u"INSERT INTO sysreport (FNumber, FName, FSQLString) VALUES (N'Zelvo0201', "
                                  u"N'对账单', N'select 1')"));
    const Seen kept = openOrders();
    EXPECT_TRUE(kept.deleteButton);
    EXPECT_EQ(kept.reports, before.reports);
    // Requests are counted from here so the fresh opening can be compared with the cached one.
    const std::uint64_t beforeFresh = d.proxy->RequestCount();
    main.SharedCaches()->ListDefCache.Clear();
    main.SharedCaches()->BillDefCache.Clear();
    const Seen fresh = openOrders();
    EXPECT_FALSE(fresh.deleteButton);
    QStringList reports = fresh.reports;
    reports.sort();
    QStringList expected{QStringLiteral(u"送货单"), QStringLiteral(u"对账单")};
    expected.sort();
    EXPECT_EQ(reports, expected);
    // The kept answers spared the calls that read them.
    EXPECT_LT(secondCalls, d.proxy->RequestCount() - beforeFresh);
}

TEST_F(ModuleWindows, TheUsersFontScalesTheWindowAndTheDefinedWidths)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    // The user chose a font twice the design size.
    const SettingFontSpec saved = SettingFont;
    SettingFont.size = 18;
    TFChild *customers = open(main, QStringLiteral(u"Zelvo0103 客户;基本资料"));
    ASSERT_NE(customers, nullptr);
    // The ratio is a percentage taken from the line heights of the chosen font and the design
    // font; the check requires it to be above 150.
    const int ratio =
        vk::fontRatio(QFontMetrics(SettingFont.toQFont()).height(), QFontMetrics(vk::designFont(12)).height());
    EXPECT_GT(ratio, 150);
    EXPECT_EQ(customers->FFontRatio, ratio);
    EXPECT_EQ(customers->font().pointSize(), 18);
    // 名称 is defined 160 wide, 地址 200.
    EXPECT_EQ(customers->DBGridEh1->columns().at(columnOf(*customers, "FName")).width, 160 * ratio / 100);
    EXPECT_EQ(customers->DBGridEh1->columns().at(columnOf(*customers, "FAddress")).width, 200 * ratio / 100);
    SettingFont = saved;
}

TEST_F(ModuleWindows, TheWorkingPanelShowsUntilTheRowsAreInAndCarriesTheExportProgress)
{
    Desktop d = NewDesktop();
    // A list built directly, before any rows are loaded, starts with its working panel shown.
    TFChild fresh(*d.proxy, nullptr);
    EXPECT_FALSE(fresh.Panel4->isHidden());
    // The panel must carry its object name, because the export's progress finds it by that name.
    EXPECT_EQ(fresh.findChild<QWidget *>(QStringLiteral("Panel4")), fresh.Panel4);

    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *customers = open(main, QStringLiteral(u"Zelvo0103 客户;基本资料"));
    ASSERT_NE(customers, nullptr);
    EXPECT_TRUE(customers->Panel4->isHidden());
    // The export's progress line finds the panel by its name and writes into it.
    vk::GridProgress progress(customers->DBGridEh1);
    progress.show();
    progress.set(QStringLiteral(u"正在操作第1行共3行"));
    EXPECT_TRUE(customers->Panel4->isVisible());
    EXPECT_EQ(customers->Label4->text(), QStringLiteral(u"正在操作第1行共3行"));
    progress.hide();
    // Hiding the progress hides the panel again.
    EXPECT_TRUE(customers->Panel4->isHidden());
}

// What a list window was like when it was first shown.
class FirstShow : public QObject {
public:
    // The filter sees every object's events in the application; Qt removes it when this object is
    // destroyed at the end of the test.
    explicit FirstShow(TKQW &proxy)
        : proxy_(proxy)
    {
        qApp->installEventFilter(this);
    }
    // Set on the first Show of any list window; later shows are ignored.
    bool seen = false;
    std::uint64_t requests = 0;
    bool hadRows = true;
    bool panelUp = false;

protected:
    // Only the first Show of a TFChild is recorded, and false is always returned so no event is
    // stopped.
    bool eventFilter(QObject *o, QEvent *e) override
    {
        auto *list = qobject_cast<TFChild *>(o);
        if (seen || !list || e->type() != QEvent::Show)
            return false;
        seen = true;
        requests = proxy_.RequestCount();
        hadRows = list->Cds1.active();
        // Measured against the list itself, because during its own Show the list may not yet count
        // as visible.
        panelUp = list->Panel4->isVisibleTo(list);
        return false;
    }

private:
    TKQW &proxy_;
};

TEST_F(ModuleWindows, TheListQueryGoesOutBeforeTheWindowShowsItsWorkingPanel)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    main.activateWindow();
    ASSERT_TRUE(WaitForActiveWindow(&main));
    QToolButton *bar = BarButton(*main.mxOutlookBarPro1, QStringLiteral("Zelvo0103"));
    ASSERT_NE(bar, nullptr);
    const FirstShow first(*d.proxy);
    QTest::mouseClick(bar, Qt::LeftButton);
    TFChild *customers = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        customers = active(main);
        return customers && customers->Cds1.active();
    }));
    ASSERT_TRUE(first.seen);
    // The list query was the opening's last call: it was out when the window showed,
    // without rows yet and with its working panel up.
    EXPECT_EQ(first.requests, d.proxy->RequestCount());
    EXPECT_FALSE(first.hadRows);
    EXPECT_TRUE(first.panelUp);
    EXPECT_TRUE(customers->Panel4->isHidden());
    EXPECT_GT(customers->Cds1.recordCount(), 0);
}

TEST_F(ModuleWindows, TheItemClassTreeNestsItsNodesAndSelectsNoneWhileTheListShowsAll)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *items = open(main, QStringLiteral(u"Zelvo0102 物料;基本资料"));
    ASSERT_NE(items, nullptr);
    vk::TreeList *tree = items->dxDBTreeView1;
    ASSERT_TRUE(tree->isVisible());
    QAbstractItemModel *model = tree->model();
    // 原材料 (01) holds 五金件, 电子件 and 辅料; 成品 and 包装材料 stand beside it.
    QModelIndex raw;
    // The node is searched in every column of the top level, since the display column the tree
    // shows is not known beforehand.
    for (int r = 0; r < model->rowCount(); ++r)
        for (int c = 0; c < model->columnCount(); ++c)
            if (model->index(r, c).data().toString() == QStringLiteral(u"原材料"))
                raw = model->index(r, c);
    ASSERT_TRUE(raw.isValid());
    EXPECT_EQ(model->rowCount(), 3);
    // Children hang off column 0 of their parent, so the count is asked of that sibling.
    ASSERT_EQ(model->rowCount(raw.siblingAtColumn(0)), 3);
    // A child is drawn indented under its parent in the column the tree shows.
    const QModelIndex child = model->index(0, raw.column(), raw.siblingAtColumn(0));
    EXPECT_GT(tree->visualRect(child).left(), tree->visualRect(raw).left());
    // No node is chosen while the list shows every class.
    EXPECT_FALSE(tree->currentIndex().isValid());
    EXPECT_TRUE(tree->selectionModel()->selectedIndexes().isEmpty());
    EXPECT_FALSE(items->Cds1.filtered());
    EXPECT_EQ(items->Cds1.recordCount(), d.proxy->GetVarDB(COMPANIES, "select count(*) from Item").toInt());

    // A node shows its rows and those of the nodes under it.
    tree->setCurrentIndex(raw);
    // The click handler is called directly, because setting the current index does not run it.
    items->dxDBTreeView1Click();
    // The node's own class and the three classes under it make up the four codes counted here.
    EXPECT_EQ(items->Cds1.recordCount(),
              d.proxy->GetVarDB(COMPANIES, "select count(*) from Item where FClass in ('01','02','03','06')").toInt());
}

TEST_F(ModuleWindows, TheColumnFilterSpeaksChinese)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *customers = open(main, QStringLiteral(u"Zelvo0103 客户;基本资料"));
    ASSERT_NE(customers, nullptr);
    // The request is emitted as the header would emit it, for the name column and a point inside
    // it.
    emit customers->DBGridEh1->titleHeader()->filterRequested(columnOf(*customers, "FName"), QPoint(10, 10));
    auto *menu = customers->DBGridEh1->findChild<QMenu *>(QStringLiteral("TitleFilterMenu"));
    ASSERT_NE(menu, nullptr);
    ASSERT_FALSE(menu->actions().isEmpty());
    EXPECT_EQ(menu->actions().front()->text(), QStringLiteral(u"(全部)"));
    // Hidden so the menu does not stay up after the test.
    menu->hide();
}

TEST(ModuleListQuery, OutsideTextIsQuoted)
{
    // The single quote must be doubled and the whole text enclosed in quotes, so the text ends up
    // as one literal.
    const QString sql = ModuleOperationsSql(QStringLiteral("X' OR 1=1 --"));
    EXPECT_TRUE(sql.contains(QStringLiteral("'X'' OR 1=1 --'"))) << sql.toStdString();
}

TEST_F(ModuleWindows, AListDeletedWhileItsSearchWaitsForTheServerStopsThere)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *items = open(main, QStringLiteral(u"Zelvo0102 物料;基本资料"));
    ASSERT_NE(items, nullptr);
    // Guarded pointers, so the deletion made by the timer shows up as null rather than as a
    // dangling pointer.
    QPointer<QMdiSubWindow> sub = main.MdiArea->activeSubWindow();
    QPointer<TFChild> alive(items);
    // The condition dialog is confirmed; a timer then deletes the window while
    // the list query waits for the server.
    vk::ScopedModalHook confirm([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        if (r.box) {
            boxes.push_back(r.box->text);
            return vk::ModalResult::Ok;
        }
        // Zero delay runs the deletion the next time the event loop turns, which is while the list
        // query waits; the guarded pointer makes a window that is already gone a null delete.
        QTimer::singleShot(0, &main, [sub] { delete sub.data(); });
        return vk::ModalResult::Ok;
    });
    QAction *search = items->findChild<QAction *>(QStringLiteral("TBA2"));
    ASSERT_NE(search, nullptr);
    QWidget *button = items->ToolBar1->widgetForAction(search);
    ASSERT_NE(button, nullptr);
    const size_t before = boxes.size();
    QTest::mouseClick(button, Qt::LeftButton);
    // Waits until the list itself is destroyed along with its frame.
    EXPECT_TRUE(WaitFor([&] { return !alive; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(sub.isNull());
    // The stopped search shows no box.
    EXPECT_EQ(boxes.size(), before);
    // The main window works on: another list opens.
    EXPECT_NE(open(main, QStringLiteral(u"Zelvo0103 客户;基本资料")), nullptr);
}

TEST_F(ModuleWindows, AListWhoseQueryFailsSaysSoAndAFailedReadInAnOperationEndsIt)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    // The opening read the definition, then the server refuses the list's query.
    Sql("DEMODATA", QStringLiteral("DROP TABLE Customer"));
    main.ChildExecute(QStringLiteral(u"Zelvo0103 客户;基本资料"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes.back(), QStringLiteral(u"系统模块Zelvo0103 客户配置错误请与系统管理员联系！"));
    EXPECT_TRUE(lists(main).empty());
    EXPECT_TRUE(main.BeginBusy());
    main.EndBusy();

    // "修改" reads who holds the bill's lock; when that read fails the click
    // ends with the error and the list takes the next click.
    TFChild *orders = open(main, QStringLiteral(u"Zelvo0201 采购订单;标准单据"));
    ASSERT_NE(orders, nullptr);
    ASSERT_GT(orders->Cds1.recordCount(), 0);
    // Dropping the lock table makes the read made by "修改" fail once the list is open.
    Sql("DEMODATA", QStringLiteral("DROP TABLE VKILock"));
    QToolButton *modify = ListButton(*orders, QStringLiteral(u"修改"));
    ASSERT_NE(modify, nullptr);
    const size_t before = boxes.size();
    QTest::mouseClick(modify, Qt::LeftButton);
    // Exactly one box, the error from the failed read.
    ASSERT_EQ(boxes.size(), before + 1);
    EXPECT_FALSE(boxes.back().isEmpty());
    EXPECT_EQ(lists(main).size(), 1u);
    // The main window's mark was released by the failed operation.
    EXPECT_TRUE(main.BeginBusy());
    main.EndBusy();
    EXPECT_FALSE(orders->BeginBusy());
    orders->EndBusy();
}
