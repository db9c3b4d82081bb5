// The bill window opened from the standard-bill list of the demo's 采购订单:
// new, modify under a record lock, browse, and the lock's release at close.
#include "ModuleFixture.h"

#include "bills/UBill.h"
#include "connection/LoginContext.h"
#include "dataset/Field.h"
#include "grid/DataGrid.h"
#include "grid/GridColumns.h"
#include "grid/editors/TextEditors.h"
#include "modules/BillExecutor.h"
#include "support/ActiveWindow.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <functional>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryFile>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

namespace {

class BillWindow : public ModuleServer {
protected:
    // What the window showed when it came up, read by the hook.
    struct Seen {
        bool shown = false;
        QString mode, billNo, user, date;
        int lines = -1, columns = 0;
        bool saveEnabled = false, insertState = false;
        int locks = -1;
    };

    // Boxes are noted and answered (Yes to questions); the bill window, when it shows, goes to
    // the steps, which leave it.
    void OnBill(const std::function<void(TFBILL &)> &steps)
    {
        watch =
            std::make_unique<vk::ScopedModalHook>([this, steps](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
                if (r.box) {
                    boxes.push_back(r.box->text);
                    return r.box->buttons == vk::MsgButtons::YesNo ? vk::ModalResult::Yes : vk::ModalResult::Ok;
                }
                auto *bill = qobject_cast<TFBILL *>(r.form);
                if (!bill)
                    return vk::ModalResult::Cancel;
                steps(*bill);
                return bill->modalResult();
            });
    }

    // Answers the bill window by reading it and pressing "退出".
    void WatchBill(TKQW *proxy)
    {
        OnBill([this, proxy](TFBILL &bill) {
            seen.shown = true;
            seen.mode = bill.windowTitle();
            if (auto *e = bill.findChild<QLineEdit *>(QStringLiteral("TE2")))
                seen.billNo = e->text();
            if (auto *e = bill.findChild<QLineEdit *>(QStringLiteral("TE8")))
                seen.user = e->text();
            seen.lines = bill.FCdss->dataSet() ? bill.FCdss->dataSet()->recordCount() : -1;
            seen.columns = bill.FCdss->columns().count();
            seen.saveEnabled = bill.Action(QStringLiteral("ActSave"))->isEnabled();
            seen.insertState = bill.Cds1().state() == vk::DataSetState::Insert;
            seen.locks = proxy->GetVarDB(COMPANIES, QStringLiteral("select count(*) from VKILock")).toInt();
            // The user leaves by "退出" (an unsaved new bill: the question is answered Yes).
            bill.Action(QStringLiteral("ActClose"))->trigger();
        });
    }

    QToolButton *Button(TFChild &list, const QString &caption)
    {
        for (QToolButton *b : list.ToolBar1->findChildren<QToolButton *>())
            if (b->defaultAction() && b->defaultAction()->text().startsWith(caption))
                return b;
        return nullptr;
    }

    Seen seen;
    std::unique_ptr<vk::ScopedModalHook> watch;
};

} // namespace

TEST_F(BillWindow, NewBillOpensFromItsButtonWithTheDefinitionsDefaults)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *orders = OpenList(main, QStringLiteral(u"Zelvo0201 采购订单;标准单据"));
    ASSERT_NE(orders, nullptr);
    WatchBill(d.proxy);
    QToolButton *add = Button(*orders, QStringLiteral(u"添加"));
    ASSERT_NE(add, nullptr);
    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_TRUE(seen.shown) << (boxes.empty() ? std::string() : boxes.back().toStdString());
    EXPECT_EQ(seen.mode, QStringLiteral(u"添加"));
    EXPECT_TRUE(seen.insertState);
    EXPECT_FALSE(seen.billNo.isEmpty());
    EXPECT_EQ(seen.user, UserName);
    EXPECT_EQ(seen.lines, 0);
    EXPECT_GE(seen.columns, 5);
    EXPECT_TRUE(seen.saveEnabled);
    EXPECT_EQ(seen.locks, 0); // a new bill takes no record lock
}

TEST_F(BillWindow, ModifyLocksTheBillUntilCloseAndAnotherUsersLockOffersBrowsing)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *orders = OpenList(main, QStringLiteral(u"Zelvo0201 采购订单;标准单据"));
    ASSERT_NE(orders, nullptr);
    ASSERT_GT(orders->Cds1.recordCount(), 0);
    const QString key = orders->Cds1.fieldByName(QStringLiteral("VKI")).asString();
    const int lines = d.proxy
                          ->GetVarDB(COMPANIES, QStringLiteral("select count(*) from POOrderEntry where MASVKI='") +
                                                    key + QStringLiteral("'"))
                          .toInt();
    WatchBill(d.proxy);

    QTest::mouseClick(Button(*orders, QStringLiteral(u"修改")), Qt::LeftButton);
    ASSERT_TRUE(seen.shown) << (boxes.empty() ? std::string() : boxes.back().toStdString());
    EXPECT_EQ(seen.mode, QStringLiteral(u"修改"));
    EXPECT_EQ(seen.lines, lines);
    EXPECT_EQ(seen.locks, 1); // the user's own lock while the window is open
    EXPECT_EQ(d.proxy->GetVarDB(COMPANIES, QStringLiteral("select count(*) from VKILock")).toInt(), 0);

    // Another user holds the bill: the question, then the window in "浏览".
    Sql(QStringLiteral("DEMODATA"),
        QStringLiteral("INSERT INTO VKILock(VKI, LockVKI, FUserID, FModuleID, LockTime) VALUES('") + key +
            QStringLiteral("','") + key + QStringLiteral("','U01','Zelvo0201',getdate())"));
    seen = {};
    boxes.clear();
    QTest::mouseDClick(orders->DBGridEh1->viewport(), Qt::LeftButton, {},
                       orders->DBGridEh1->visualRect(orders->DBGridEh1->model()->index(0, 1)).center());
    ASSERT_TRUE(seen.shown);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.front(), QStringLiteral(u"本单据被 U01 锁定不能 修改!\r是否进入浏览模式？"));
    EXPECT_EQ(seen.mode, QStringLiteral(u"浏览"));
    EXPECT_FALSE(seen.saveEnabled);
    // Closing a browsed bill leaves the other user's lock alone.
    EXPECT_EQ(d.proxy->GetVarDB(COMPANIES, QStringLiteral("select count(*) from VKILock")).toInt(), 1);
}

namespace {

// The bill window as it came up: whether it may be saved, and the header's bill number editor.
struct Opened {
    bool shown = false, saveEnabled = true, numberEditable = true;
    QString mode;
    int locks = -1;
};

class BillWindowRights : public BillWindow {
protected:
    // Presses 修改 on the list's first row and reads the window, which the user leaves by "退出".
    Opened Modify(TFChild &list, TKQW *proxy)
    {
        Opened o;
        OnBill([&](TFBILL &bill) {
            o.shown = true;
            o.mode = bill.windowTitle();
            o.saveEnabled = bill.Action(QStringLiteral("ActSave"))->isEnabled();
            if (auto *number = bill.findChild<QLineEdit *>(QStringLiteral("TE2")))
                o.numberEditable = number->isEnabled() && !number->isReadOnly();
            o.locks = proxy->GetVarDB(COMPANIES, QStringLiteral("select count(*) from VKILock")).toInt();
            bill.Action(QStringLiteral("ActClose"))->trigger();
        });
        QTest::mouseClick(Button(list, QStringLiteral(u"修改")), Qt::LeftButton);
        watch.reset();
        return o;
    }
};

} // namespace

// A module whose import switch turns saving on ("OnInputEdit(" with IsEdit False) still opens a
// bill another user holds for browsing only: the switch runs in the build, browsing after it.
TEST_F(BillWindowRights, BrowsingOutlastsTheModulesImportSwitch)
{
    Sql(QStringLiteral("DEMOSYS"),
        QStringLiteral(
            "UPDATE TClassBillEntry SET DBLookupComboboxEhUpdateData = REPLACE(DBLookupComboboxEhUpdateData, "
            "'OnInputEdit(', 'OnInputEdit(IsEdit:False,') WHERE FID = 201 AND FTableType = 'FTableName' AND "
            "FFiled = 'VKI'"));
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *orders = OpenList(main, QStringLiteral(u"Zelvo0201 采购订单;标准单据"));
    ASSERT_NE(orders, nullptr);
    ASSERT_GT(orders->Cds1.recordCount(), 0);
    // The switch does turn saving on for a bill the user may change.
    Opened own = Modify(*orders, d.proxy);
    ASSERT_TRUE(own.shown);
    EXPECT_EQ(own.mode, QStringLiteral(u"修改"));
    EXPECT_TRUE(own.saveEnabled);

    const QString key = orders->Cds1.fieldByName(QStringLiteral("VKI")).asString();
    Sql(QStringLiteral("DEMODATA"),
        QStringLiteral("INSERT INTO VKILock(VKI, LockVKI, FUserID, FModuleID, LockTime) VALUES('") + key +
            QStringLiteral("','") + key + QStringLiteral("','U01','Zelvo0201',getdate())"));
    Opened held = Modify(*orders, d.proxy);
    ASSERT_TRUE(held.shown);
    EXPECT_EQ(held.mode, QStringLiteral(u"浏览"));
    EXPECT_FALSE(held.saveEnabled);
    EXPECT_FALSE(held.numberEditable);
    EXPECT_EQ(held.locks, 1); // only the other user's
}

// Where the module offers "高级修改", a user without it modifies only the bills made under the
// user's own name; another user's bill opens for browsing after the refusal, and takes no lock.
TEST_F(BillWindowRights, AnotherUsersBillNeedsTheAdvancedModifyRight)
{
    Sql(QStringLiteral("DEMOSYS"),
        QStringLiteral(u"INSERT INTO sysright (sysright_id_n, sysright_name_s, sysright_img_id, sysright_Desc) "
                       u"VALUES (95, N'高级修改', 95, 0)"));
    Sql(QStringLiteral("DEMOSYS"),
        QStringLiteral("INSERT INTO modright (module_Newid, modright_rightid_n) SELECT module_Newid, 95 FROM module "
                       "WHERE module_id_s = 'Zelvo0201'"));
    // U01 holds 修改 through its group, not 高级修改; one bill is U01's own.
    VkUser = QStringLiteral("U01");
    UserName = QStringLiteral(u"演示用户");
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *orders = OpenList(main, QStringLiteral(u"Zelvo0201 采购订单;标准单据"));
    ASSERT_NE(orders, nullptr);
    ASSERT_GT(orders->Cds1.recordCount(), 1);
    ASSERT_NE(orders->Cds1.fieldByName(QStringLiteral("FUser")).asString(), UserName);

    Opened other = Modify(*orders, d.proxy);
    ASSERT_TRUE(other.shown);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes.front(), QStringLiteral(u"你没有模块 Zelvo0201 的高级修改权限!\r不能修改非本人单据！"));
    EXPECT_EQ(other.mode, QStringLiteral(u"浏览"));
    EXPECT_FALSE(other.saveEnabled);
    EXPECT_EQ(other.locks, 0);

    // The user's own bill: modified without a question.
    const QString key = orders->Cds1.fieldByName(QStringLiteral("VKI")).asString();
    Sql(QStringLiteral("DEMODATA"),
        QStringLiteral(u"UPDATE POOrder SET FUser = N'演示用户' WHERE VKI = '") + key + QLatin1Char('\''));
    orders->RequeryList();
    ASSERT_TRUE(WaitFor([&] {
        return orders->Cds1.locate(QStringLiteral("VKI"), key) &&
               orders->Cds1.fieldByName(QStringLiteral("FUser")).asString() == UserName;
    }));
    boxes.clear();
    Opened own = Modify(*orders, d.proxy);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(own.mode, QStringLiteral(u"修改"));
    EXPECT_EQ(own.locks, 1);

    // With the right, another user's bill is modified too.
    Grant(QStringLiteral("U01"), QStringLiteral("Zelvo0201"), QStringLiteral(u"高级修改"));
    d.proxy->RightCache.clear();
    orders->Cds1.first();
    if (orders->Cds1.fieldByName(QStringLiteral("FUser")).asString() == UserName)
        orders->Cds1.next();
    boxes.clear();
    Opened granted = Modify(*orders, d.proxy);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(granted.mode, QStringLiteral(u"修改"));
}

// The diagnostic user sees, after a modify, how long the build, the frame and the start took.
TEST_F(BillWindowRights, TheDiagnosticUserSeesThreeDurationsAfterAModify)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *orders = OpenList(main, QStringLiteral(u"Zelvo0201 采购订单;标准单据"));
    ASSERT_NE(orders, nullptr);
    Modify(*orders, d.proxy);
    EXPECT_TRUE(orders->StatusBar1->currentMessage().isEmpty());
    VkUser = DiagnosticUserId;
    ASSERT_TRUE(Modify(*orders, d.proxy).shown);
    const QStringList parts = orders->StatusBar1->currentMessage().split(QLatin1Char(' '));
    ASSERT_EQ(parts.size(), 3) << orders->StatusBar1->currentMessage().toStdString();
    for (const QString &p : parts) {
        bool number = false;
        EXPECT_GE(p.toDouble(&number), 0.0);
        EXPECT_TRUE(number) << p.toStdString();
    }
}

// Leaving a new bill nobody touched asks nothing; once the header was typed into, it asks.
TEST_F(BillWindow, LeavingAnUntouchedNewBillAsksNothing)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *orders = OpenList(main, QStringLiteral(u"Zelvo0201 采购订单;标准单据"));
    ASSERT_NE(orders, nullptr);
    bool typed = false;
    int shownBills = 0;
    OnBill([&](TFBILL &bill) {
        ++shownBills;
        bill.show();
        bill.activateWindow();
        EXPECT_TRUE(WaitForActiveWindow(&bill));
        if (typed) {
            auto *note = bill.findChild<vk::DbTextEdit *>(QStringLiteral("TE9"));
            EXPECT_NE(note, nullptr);
            if (note) {
                note->setFocus();
                QTest::keyClicks(note, QStringLiteral("rush"));
                QTest::keyClick(note, Qt::Key_Tab);
            }
        }
        QTest::mouseClick(bill.ToolBar1->widgetForAction(bill.Action(QStringLiteral("ActClose"))), Qt::LeftButton);
    });
    QTest::mouseClick(Button(*orders, QStringLiteral(u"添加")), Qt::LeftButton);
    EXPECT_EQ(shownBills, 1);
    EXPECT_TRUE(boxes.empty()) << boxes.front().toStdString();
    typed = true;
    QTest::mouseClick(Button(*orders, QStringLiteral(u"添加")), Qt::LeftButton);
    EXPECT_EQ(shownBills, 2);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes.front(), QStringLiteral(u"单据未保存?\r是否退出"));
}

namespace {

// A desktop of 1280 by 1024, as many offices have.
class BillWindowOnAnOfficeScreen : public BillWindow {
public:
    static void SetUpTestSuite()
    {
        // The offscreen platform reads its screens from a file when the application starts; where
        // the application is already there (every case in one run), its smaller screen stays.
        if (QCoreApplication::instance())
            return;
        static QTemporaryFile config(QDir::tempPath() + QStringLiteral("/screen-XXXXXX.json"));
        if (!config.open())
            return;
        config.write(R"({"screens": [{"name": "office", "x": 0, "y": 0, "width": 1280, "height": 1024,
                         "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        config.flush();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toLocal8Bit());
    }
};

} // namespace

// 销售订单 has two grids side by side whose columns together are wider than the screen: the
// window still fits the screen it opens on, title bar and all, and the lines scroll inside.
TEST_F(BillWindowOnAnOfficeScreen, ASalesOrderFitsTheScreenItOpensOn)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *orders = OpenList(main, QStringLiteral(u"Zelvo0301 销售订单;标准单据"));
    ASSERT_NE(orders, nullptr);
    QRect available, frame, normalFrame;
    int minimumWidth = 0, linesWidth = 0, paramsWidth = 0, linesScroll = 0;
    OnBill([&](TFBILL &bill) {
        bill.show();
        bill.activateWindow();
        EXPECT_TRUE(WaitForActiveWindow(&bill));
        EXPECT_TRUE(WaitFor([&] { return bill.isMaximized(); }));
        QApplication::processEvents();
        available = bill.screen()->availableGeometry();
        frame = bill.frameGeometry();
        minimumWidth = bill.minimumSizeHint().expandedTo(bill.minimumSize()).width();
        linesWidth = bill.FCdss->width();
        paramsWidth = bill.FCdss2->isVisible() ? bill.FCdss2->width() : 0;
        linesScroll = bill.FCdss->horizontalScrollBar()->maximum();
        // Put back to its normal size, it still shows its title bar on the screen.
        bill.showNormal();
        QApplication::processEvents();
        normalFrame = bill.frameGeometry();
        QTest::mouseClick(bill.ToolBar1->widgetForAction(bill.Action(QStringLiteral("ActClose"))), Qt::LeftButton);
    });
    QTest::mouseClick(Button(*orders, QStringLiteral(u"添加")), Qt::LeftButton);
    ASSERT_FALSE(available.isEmpty());
    EXPECT_LE(minimumWidth, available.width());
    EXPECT_TRUE(available.contains(frame))
        << frame.x() << ',' << frame.y() << ' ' << frame.width() << 'x' << frame.height();
    EXPECT_TRUE(available.contains(normalFrame.topLeft()));
    EXPECT_LE(normalFrame.width(), available.width());
    // Both grids show; the lines' columns scroll inside their grid.
    EXPECT_GT(linesWidth, 100);
    EXPECT_GT(paramsWidth, 100);
    EXPECT_GT(linesScroll, 0);
    EXPECT_TRUE(boxes.empty()) << boxes.front().toStdString();
}
