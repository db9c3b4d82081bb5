// The demo's 采购订单 from its list as a user works it: the actions the rights
// and the key's module commands give, printing from the window's print button
// and its report menu to PDF, parking and reopening the bill, and a user whose
// print right was withdrawn refused at the press.
#include "BillRoadFixture.h"

#include "bills/UBill.h"
#include "modules/BillListActions.h"
#include "connection/LoginContext.h"
#include "connection/StartupConfig.h"
#include "dataset/Field.h"
#include "format/ChineseUpperAmount.h"
#include "format/FormatCache.h"
#include "print/UnitPub.h"

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

// The administrator opens the list's current order with 修改 and works it inside the onBill handler:
// it reads the actions, prints through the button and through the 送货单 menu item, and parks the
// window with Actyq. A later 添加 must then offer that same parked window again, and closing it must
// free the window and its lock.
TEST_F(BillRoad, AdministratorPrintsBothReportsParksAndReopensTheBill)
{
    lumeno::testing::ensureApp();
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *orders = OpenList(main, QStringLiteral(u"Zelvo0201 采购订单;标准单据"));
    ASSERT_NE(orders, nullptr);
    // The number is read from the list's current row before the window opens, so the PDF checks
    // below can show the report printed this bill and not another.
    const QString billNo = orders->Cds1.fieldByName(QStringLiteral("FBillNo")).asString();

    QStringList printed, delivery;
    QString noDelete, special, specialHint;
    bool printShown = false, otherShown = false;
    // The value starts at -1 so that a handler that never reached the count fails the later
    // expectation of 1 instead of passing by chance.
    qsizetype reportItems = -1;
    // Everything the handler sees is copied into locals, because the handler's last step parks and
    // hides the window. All checks run after the 修改 click has returned.
    onBill = [&](TFBILL &bill) {
        printShown = bill.Action(QStringLiteral("ActPrint"))->isVisible();
        otherShown = bill.Action(QStringLiteral("ActEOther"))->isVisible();
        noDelete = bill.Built().FNoDeleteGrids;
        if (QAction *item = MenuItem(BillButton(bill, "ActEOther"), QStringLiteral(u"改交期"))) {
            special = item->text();
            specialHint = item->toolTip();
        }
        QToolButton *t = BillButton(bill, "ActPrint");
        // A missing button or a button without a menu yields 0, so the expectation below fails
        // cleanly instead of dereferencing null.
        reportItems = t && t->menu() ? t->menu()->actions().size() : 0;
        printed = PrintToPdf([&] { QTest::mouseClick(t, Qt::LeftButton); }, QStringLiteral("order.pdf"));
        // When the menu has no 送货单 item, delivery stays empty. That is caught by the ASSERT below,
        // but only when the PDF text tool is present.
        if (QAction *item = MenuItem(t, QStringLiteral(u"送货单")))
            delivery = PrintToPdf([&] { item->trigger(); }, QStringLiteral("delivery.pdf"));
        // "寄存": the window goes away parked.
        QTest::mouseClick(BillButton(bill, "Actyq"), Qt::LeftButton);
    };
    QTest::mouseClick(ListButton(*orders, QStringLiteral(u"修改")), Qt::LeftButton);
    // On failure the last box text is streamed, which usually says why the window was refused.
    ASSERT_EQ(shownBills.size(), 1u) << (boxes.empty() ? std::string("no box") : boxes.back().toStdString());
    EXPECT_TRUE(printShown);
    EXPECT_TRUE(otherShown);
    EXPECT_EQ(noDelete, QStringLiteral("FCdss2/"));
    EXPECT_EQ(special, QStringLiteral(u"改交期"));
    EXPECT_EQ(specialHint, QStringLiteral(u"ButtonName:改交期;ModuleID:Zelvo0201,"));
    // The button's own press prints the main report, so its drop-down menu is expected to hold
    // only the second report.
    EXPECT_EQ(reportItems, 1) << "送货单 only: 打印 is the button itself";
    // One preview per print: the button press and the menu item.
    EXPECT_EQ(previews, 2);
    // gtest streams the message only when the expectation fails, so front() is reached only when
    // boxes is non-empty.
    EXPECT_TRUE(boxes.empty()) << boxes.front().toStdString();

    // The page text can only be read with pdftotext. Without it, only the preview counts above are
    // checked.
    if (lumeno::testing::havePdfToText()) {
        ASSERT_FALSE(printed.isEmpty());
        EXPECT_TRUE(printed.front().contains(billNo)) << printed.front().toStdString();
        EXPECT_TRUE(printed.front().contains(QStringLiteral(u"采购订单")));
        // 金额大写 is expected on the order's report and must be absent from the delivery note, which
        // is what tells the two templates apart.
        EXPECT_TRUE(printed.front().contains(QStringLiteral(u"金额大写")));
        ASSERT_FALSE(delivery.isEmpty());
        EXPECT_TRUE(delivery.front().contains(billNo));
        EXPECT_TRUE(delivery.front().contains(QStringLiteral(u"送货单")));
        EXPECT_TRUE(delivery.front().contains(QStringLiteral(u"收货人签收")));
        EXPECT_FALSE(delivery.front().contains(QStringLiteral(u"金额大写")));
    }

    // Parked: alive, hidden, its lock kept; the next opening offers it again.
    ASSERT_TRUE(shownBills[0]);
    // Parking leaves the window in the list's FParkedBill, and the same pointer must still be
    // alive.
    EXPECT_EQ(orders->FParkedBill, shownBills[0].data());
    // Exactly one VKILock row means the parked window still holds the bill's lock.
    EXPECT_EQ(d.proxy->GetVarDB(COMPANIES, QStringLiteral("select count(*) from VKILock")).toInt(), 1);
    onBill = [&](TFBILL &bill) { QTest::mouseClick(BillButton(bill, "ActClose"), Qt::LeftButton); };
    // 添加 on a list with a parked bill raises the prompt checked below. The next checks require
    // that the parked window itself is shown, not a new one.
    QTest::mouseClick(ListButton(*orders, QStringLiteral(u"添加")), Qt::LeftButton);
    ASSERT_EQ(shownBills.size(), 2u);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.front(), QStringLiteral(u"本模块有寄存单据是否打开"));
    EXPECT_EQ(shownBills[1].data(), shownBills[0].data()) << "the parked window itself";
    EXPECT_EQ(orders->FParkedBill, nullptr);
    // shownBills holds guarded pointers, so a null entry here proves the window was deleted after
    // 退出.
    EXPECT_FALSE(shownBills[0]) << "closed by 退出 and freed";
    EXPECT_EQ(d.proxy->GetVarDB(COMPANIES, QStringLiteral("select count(*) from VKILock")).toInt(), 0);
}

// The answer No to the parked-bill prompt must close and free the parked window, release its lock,
// and open a fresh bill in 添加 mode.
TEST_F(BillRoad, DecliningTheParkedBillClosesItAndOpensANewOne)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *orders = OpenList(main, QStringLiteral(u"Zelvo0201 采购订单;标准单据"));
    ASSERT_NE(orders, nullptr);
    onBill = [&](TFBILL &bill) { QTest::mouseClick(BillButton(bill, "Actyq"), Qt::LeftButton); };
    QTest::mouseClick(ListButton(*orders, QStringLiteral(u"修改")), Qt::LeftButton);
    ASSERT_NE(orders->FParkedBill, nullptr);
    // A guarded pointer is taken so the window's deletion can be observed after the prompt is
    // declined.
    QPointer<TFBILL> parked = orders->FParkedBill;

    // The answer is set before the press, since the prompt is raised during the click.
    answer = vk::ModalResult::No;
    QString mode;
    onBill = [&](TFBILL &bill) {
        mode = bill.windowTitle();
        QTest::mouseClick(BillButton(bill, "ActClose"), Qt::LeftButton);
    };
    QTest::mouseClick(ListButton(*orders, QStringLiteral(u"添加")), Qt::LeftButton);
    EXPECT_EQ(boxes.front(), QStringLiteral(u"本模块有寄存单据是否打开"));
    EXPECT_FALSE(parked) << "the declined window is closed and freed";
    // The window title carries the mode, so this proves the new window was opened for 添加 and not
    // the parked 修改.
    EXPECT_EQ(mode, QStringLiteral(u"添加"));
    EXPECT_EQ(orders->FParkedBill, nullptr);
    EXPECT_EQ(d.proxy->GetVarDB(COMPANIES, QStringLiteral("select count(*) from VKILock")).toInt(), 0)
        << "closing the declined bill released its lock";
}

// 修改 on a list that shows no rows ends before anything is shown: the parked bill stays parked,
// even when the user asked to open it.
TEST_F(BillRoad, ModifyOnAnEmptyListLeavesTheParkedBillParked)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *orders = OpenList(main, QStringLiteral(u"Zelvo0201 采购订单;标准单据"));
    ASSERT_NE(orders, nullptr);
    onBill = [&](TFBILL &bill) { QTest::mouseClick(BillButton(bill, "Actyq"), Qt::LeftButton); };
    // The parked bill here is a new one opened by 添加, not a stored one.
    QTest::mouseClick(ListButton(*orders, QStringLiteral(u"添加")), Qt::LeftButton);
    ASSERT_NE(orders->FParkedBill, nullptr);
    const QPointer<TFBILL> parked = orders->FParkedBill;

    // The list's rows go (another user deleted them) and the list is shown again.
    Sql(QStringLiteral("DEMODATA"), QStringLiteral("DELETE FROM POOrder"));
    // The requery may finish later, so the wait below polls until the dataset is active and empty.
    orders->RequeryList();
    ASSERT_TRUE(WaitFor([&] { return orders->Cds1.active() && orders->Cds1.isEmpty(); }));
    // The record is cleared so that any window the next press shows would be noticed.
    shownBills.clear();
    // Yes would open the parked bill if the prompt were reached. The empty record and the
    // still-parked window show that 修改 stops before the prompt on an empty list.
    answer = vk::ModalResult::Yes;
    QTest::mouseClick(ListButton(*orders, QStringLiteral(u"修改")), Qt::LeftButton);
    EXPECT_TRUE(shownBills.empty());
    EXPECT_EQ(orders->FParkedBill, parked.data());
    EXPECT_TRUE(parked);
    // The list takes the next action: 添加 shows the parked bill now.
    onBill = [&](TFBILL &bill) { QTest::mouseClick(BillButton(bill, "ActClose"), Qt::LeftButton); };
    QTest::mouseClick(ListButton(*orders, QStringLiteral(u"添加")), Qt::LeftButton);
    ASSERT_EQ(shownBills.size(), 1u);
    EXPECT_EQ(shownBills.front().data(), parked.data());
}

TEST_F(BillRoad, UserWithoutThePrintRightIsRefusedAtThePress)
{
    Desktop d = NewDesktop();
    // U01 is logged in instead of the administrator. It still holds the print right when the
    // window is built, so the action starts enabled.
    VkUser = QStringLiteral("U01");
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *orders = OpenList(main, QStringLiteral(u"Zelvo0201 采购订单;标准单据"));
    ASSERT_NE(orders, nullptr);
    bool enabled = false;
    QString hint;
    onBill = [&](TFBILL &bill) {
        enabled = bill.Action(QStringLiteral("ActPrint"))->isEnabled();
        // The right goes while the window is open (and the session's answers with it); the press asks again.
        Sql(QStringLiteral("DEMODATA"), QStringLiteral("DELETE FROM groupright WHERE sysgroup_id_s='G01' AND "
                                                       "modright_rightid_n=8"));
        // The proxy's cached right answers are dropped so the press must ask the server again and
        // see the deleted row.
        d.proxy->RightCache.clear();
        QTest::mouseClick(BillButton(bill, "ActPrint"), Qt::LeftButton);
        // An MRP run on a bill whose module names no MRP module does nothing.
        bill.Action(QStringLiteral("ActMrp"))->trigger();
        QTest::mouseClick(BillButton(bill, "ActClose"), Qt::LeftButton);
    };
    QTest::mouseClick(ListButton(*orders, QStringLiteral(u"修改")), Qt::LeftButton);
    // The refusal must come from the press itself: no preview, and the refusal is the only box
    // (the MRP trigger adds none).
    ASSERT_EQ(shownBills.size(), 1u);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(previews, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], QStringLiteral(u"你没有模块 Zelvo0201 的 打印权限!"));

    // Built without the right: the action shows on a stored bill, disabled.
    shownBills.clear();
    boxes.clear();
    onBill = [&](TFBILL &bill) {
        enabled = bill.Action(QStringLiteral("ActPrint"))->isEnabled();
        hint = bill.Action(QStringLiteral("ActPrint"))->isVisible() ? QStringLiteral("visible") : QString();
        QTest::mouseClick(BillButton(bill, "ActClose"), Qt::LeftButton);
    };
    QTest::mouseClick(ListButton(*orders, QStringLiteral(u"修改")), Qt::LeftButton);
    ASSERT_EQ(shownBills.size(), 1u);
    EXPECT_FALSE(enabled);
    EXPECT_EQ(hint, QStringLiteral("visible"));
}

TEST_F(BillRoad, ListPrintsTheCurrentRowAndDesignsItsTemplate)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *orders = OpenList(main, QStringLiteral(u"Zelvo0201 采购订单;标准单据"));
    ASSERT_NE(orders, nullptr);
    // At least two rows are needed so that next() moves off the first row. The check at 214 then
    // proves the current row was printed.
    ASSERT_GT(orders->Cds1.recordCount(), 1);
    orders->Cds1.next();
    const QString billNo = orders->Cds1.fieldByName(QStringLiteral("FBillNo")).asString();

    QToolButton *print = ListButton(*orders, QStringLiteral(u"打印"));
    ASSERT_NE(print, nullptr);
    const QStringList pages = PrintToPdf([&] { QTest::mouseClick(print, Qt::LeftButton); }, QStringLiteral("row.pdf"));
    EXPECT_EQ(previews, 1) << (boxes.empty() ? std::string() : boxes.front().toStdString());
    // The template path is the module id followed by 打印.rtm, inside the program folder.
    EXPECT_EQ(ReportFile, QDir(program.path()).filePath(QStringLiteral(u"Zelvo0201打印.rtm")));
    if (lumeno::testing::havePdfToText()) {
        ASSERT_FALSE(pages.isEmpty());
        EXPECT_TRUE(pages.front().contains(billNo)) << "the current row, not the first";
        EXPECT_TRUE(pages.front().contains(QStringLiteral(u"采购订单")));
    }

    QString program_, argument;
    // The design starter is replaced so no process is launched. It records the program and the
    // space-joined arguments and reports success.
    SetDesignStarter([&](const QString &p, const QStringList &a) {
        program_ = p;
        argument = a.join(QLatin1Char(' '));
        return true;
    });
    QToolButton *design = ListButton(*orders, QStringLiteral(u"设计"));
    ASSERT_NE(design, nullptr);
    QTest::mouseClick(design, Qt::LeftButton);
    // The default starter is restored at once, so nothing after this click uses the recording
    // stub.
    SetDesignStarter({});
    EXPECT_TRUE(program_.endsWith(QStringLiteral("/Dravik")));
    const QString folder = QDir(program.path()).path();
    // The expected argument carries the template for the current row's bill number and the XML
    // file, both in the program folder.
    EXPECT_EQ(argument, QStringLiteral("#mgcnqbtqs#") + folder + QLatin1Char('/') + billNo +
                            QStringLiteral(u"打印.rtm#mgcnqbtqs#") + folder + QStringLiteral("/ABC.XML"));
    // Designing must not add a preview, so the count stays at the print's 1.
    EXPECT_EQ(previews, 1);
}

namespace {

// Notes, at every statement of a print's data, whether the list that prints holds its busy mark.
class BusyWatchingKQW : public TKQW {
public:
    // BeginBusy returns false when it takes the mark, and that mark is released at once. A true
    // result means the list already held the mark when this data statement ran, and that result is
    // recorded.
    vk::Variant OpenDataDB(const QString &DBName, const QString &sql) override
    {
        if (list) {
            const bool busy = list->BeginBusy();
            if (!busy)
                list->EndBusy();
            busyAtData.push_back(busy);
        }
        return TKQW::OpenDataDB(DBName, sql);
    }
    // This stays null outside the print press, so the list's own opening reads are not recorded.
    TFChild *list = nullptr;
    std::vector<bool> busyAtData;
};

} // namespace

// The list keeps its busy mark while the print reads its data (no other action of the list runs
// meanwhile) and gives it up before the preview comes, which the user works in freely.
TEST_F(BillRoad, TheListHoldsItsMarkWhileThePrintReadsAndNotDuringThePreview)
{
    Desktop d = NewDesktop();
    // This proxy is wired by hand like the desktop's own: same server address, its own data
    // connection on the server's port, and a 20000 ms reply limit. Registering it in proxies lets
    // TearDown release the reference taken here.
    auto *proxy = new BusyWatchingKQW;
    proxy->AddRef(); // released in TearDown
    proxy->Address = server->Address();
    proxy->DataContext = d.tcp->AddDataConnection(QStringLiteral("127.0.0.1"), server->Port());
    proxy->ReplyTimeLimitMs = 20000;
    proxies.push_back(proxy);
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{proxy, d.tcp.get()});
    main.show();
    TFChild *orders = OpenList(main, QStringLiteral(u"Zelvo0201 采购订单;标准单据"));
    ASSERT_NE(orders, nullptr);
    bool busyInPreview = true;
    onPreview = [&](QDialog &) {
        // Taking and releasing the mark inside the preview shows whether the list had already
        // given it up.
        busyInPreview = orders->BeginBusy();
        if (!busyInPreview)
            orders->EndBusy();
    };
    proxy->list = orders;
    QTest::mouseClick(ListButton(*orders, QStringLiteral(u"打印")), Qt::LeftButton);
    proxy->list = nullptr;
    onPreview = {};
    ASSERT_EQ(previews, 1) << (boxes.empty() ? std::string() : boxes.front().toStdString());
    ASSERT_FALSE(proxy->busyAtData.empty());
    // Each recorded data statement must have found the mark held, so no false entry may appear.
    EXPECT_EQ(std::count(proxy->busyAtData.begin(), proxy->busyAtData.end(), false), 0);
    EXPECT_FALSE(busyInPreview);
    // Afterwards the list takes the next action.
    EXPECT_FALSE(orders->BeginBusy());
    orders->EndBusy();
}

// Another desktop saves a change to the bill while it stands open here: the print shows what the
// database holds, the changed line and the total over it, not what this window last read.
TEST_F(BillRoad, PrintOfABillChangedOnAnotherDesktopShowsWhatIsStored)
{
    if (!lumeno::testing::havePdfToText())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    lumeno::testing::ensureApp();
    Desktop d = NewDesktop();
    // A second desktop with its own proxy plays the other user, whose update bypasses this
    // window's data.
    Desktop other = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *orders = OpenList(main, QStringLiteral(u"Zelvo0201 采购订单;标准单据"));
    ASSERT_NE(orders, nullptr);

    QStringList pages;
    QString vki, shownAmount;
    onBill = [&](TFBILL &bill) {
        vki = bill.Cds1().fieldByName(QStringLiteral("VKI")).asString();
        ASSERT_TRUE(other.proxy->ExecSQL(
            QStringLiteral(
                "UPDATE POOrderEntry SET FAmount = 7777.77, FNote = N'改过' WHERE MASVKI = '%1' AND FEntryID = 1")
                .arg(vki)));
        pages = PrintToPdf([&] { QTest::mouseClick(BillButton(bill, "ActPrint"), Qt::LeftButton); },
                           QStringLiteral("changed.pdf"));
        QTest::mouseClick(BillButton(bill, "ActClose"), Qt::LeftButton);
    };
    QTest::mouseClick(ListButton(*orders, QStringLiteral(u"修改")), Qt::LeftButton);
    ASSERT_EQ(shownBills.size(), 1u);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("7,777.77"))) << pages[0].toStdString();
    EXPECT_TRUE(pages[0].contains(QStringLiteral(u"改过")));
    // The expected total is recomputed from the stored lines after the update. It is then
    // formatted with #,##0.00 and in Chinese upper-case amount words, as the printed page should
    // show it.
    const double total =
        d.proxy
            ->GetVarDB(COMPANIES, QStringLiteral("SELECT SUM(FAmount) FROM POOrderEntry WHERE MASVKI = '%1'").arg(vki))
            .toDouble();
    EXPECT_TRUE(pages[0].contains(vk::formatNumber(total, QStringLiteral("#,##0.00")))) << pages[0].toStdString();
    EXPECT_TRUE(pages[0].contains(vk::amountToChineseUpper(total))) << pages[0].toStdString();
    EXPECT_TRUE(boxes.empty()) << boxes.front().toStdString();
}
