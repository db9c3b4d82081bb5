// The bill window's frame: the working panel while the window is built and in
// a long update, the watchdog that ends a silent one, the open-window registry
// through which another user's notice reaches an open bill, and "刷新资料".
#include "ModuleFixture.h"

#include "bills/UBill.h"
#include "connection/LoginContext.h"
#include "connection/UnitTCPClient.h"
#include "dataset/Field.h"
#include "engine/BillBuilders.h"
#include "engine/MetadataLookups.h"
#include "grid/DataGrid.h"
#include "protocol/SqlQuote.h"
#include "runtime/ShellCaches.h"
#include "shell/VKMessageThread.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace {

// Fixture helpers that reach into an open bill window: one finds a toolbar button by its action's
// name, the other reads a supplier's name from the bill's loaded lookup data.
class BillFrame : public ModuleServer {
protected:
    // Goes from the action to the widget the toolbar made for it; the result is null if the action
    // is not on ToolBar1 or its widget is not a QToolButton.
    static QToolButton *BillButton(TFBILL &bill, const char *action)
    {
        return qobject_cast<QToolButton *>(bill.ToolBar1->widgetForAction(bill.Action(QString::fromLatin1(action))));
    }
    // Looks the number up in the bill's TC104 dataset by FNumber and returns FName; an absent
    // dataset or a null or unassigned value both give an empty string, so empty means "not found"
    // to the callers.
    static QString SupplierName(TFBILL &bill, const QString &number)
    {
        vk::DataSet *tc = bill.FindDataSet(QStringLiteral("TC104"));
        if (!tc)
            return {};
        const vk::Variant v = tc->lookup(QStringLiteral("FNumber"), vk::Variant(number), QStringLiteral("FName"));
        return v.isNullOrUnassigned() ? QString() : v.toString();
    }
};

} // namespace

TEST_F(BillFrame, WorkingPanelShowsWhileTheBillIsBuiltTheWatchdogEndsASilentLongUpdateAndTheLabelFreesTheMark)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    // Held through a QPointer so that the final delete touches nothing if the window has already
    // destroyed itself on close; deleting the null that data() then gives does nothing.
    auto *bill = new TFBILL;
    const QPointer<TFBILL> alive(bill);
    bill->ModuleIdText = QStringLiteral("Zelvo0201");
    bill->Proxy = d.proxy;
    bill->setWindowTitle(QStringLiteral(u"修改"));
    bill->Cds1().setData(
        d.proxy->OpenData(QStringLiteral("select * from POOrder where FStatus=0 order by FBillNo")).toBytes());
    // Created and built: only the working panel.
    EXPECT_TRUE(bill->Panel4->isVisibleTo(bill));
    InitBillForm(*bill, QStringLiteral("Zelvo0201"), *d.proxy);
    EXPECT_TRUE(bill->Panel4->isVisibleTo(bill));
    EXPECT_FALSE(bill->P().isVisibleTo(bill));
    EXPECT_FALSE(bill->PageControl1().isVisibleTo(bill));

    // Each flag starts at the opposite of the value checked after showModal, so a hook that never
    // runs fails every one of those checks rather than passing by default.
    bool panelAtShow = true, headerAtShow = false, secondBegin = true, ended = false;
    QString progress;
    QStringList seenBoxes;
    // Runs while the bill is shown modally: boxes are recorded and answered Yes for YesNo and Ok
    // otherwise, any non-bill form is cancelled, and for the bill the checks run inside the modal
    // loop before it is closed.
    vk::ScopedModalHook watch([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        if (r.box) {
            seenBoxes << r.box->text;
            return r.box->buttons == vk::MsgButtons::YesNo ? vk::ModalResult::Yes : vk::ModalResult::Ok;
        }
        auto *b = qobject_cast<TFBILL *>(r.form);
        if (!b)
            return vk::ModalResult::Cancel;
        panelAtShow = b->Panel4->isVisibleTo(b);
        headerAtShow = b->P().isVisibleTo(b);
        // A long update that reports one step and then goes silent.
        const QList<int> right =
            b->FCdss2->parentWidget() ? static_cast<QSplitter *>(b->FCdss2->parentWidget())->sizes() : QList<int>();
        // The first BeginLongUp succeeds; a second one while that update is still open is refused.
        EXPECT_TRUE(b->BeginLongUp());
        secondBegin = b->BeginLongUp();
        // Shortened so the watchdog's tick comes well inside WaitFor's 5000 ms limit.
        b->Timer1->setInterval(20);
        // Step 3 of 500 fills the four labels, joined with spaces into "正在操作第 3 行共 500行"; no step
        // follows, so the update stays silent until the watchdog ends it, which hides Panel4.
        b->LongUpStep(3, 500);
        progress = QStringList{b->Label1->text(), b->Label2->text(), b->Label3->text(), b->Label4->text()}.join(
            QLatin1Char(' '));
        EXPECT_TRUE(b->Timer1->isActive());
        ended = WaitFor([&] { return !b->Panel4->isVisibleTo(b); }, 5000);
        EXPECT_FALSE(b->Timer1->isActive());
        EXPECT_TRUE(b->P().isVisibleTo(b));
        // The splitter sizes taken before the long update must come back unchanged once the panel
        // is gone.
        EXPECT_EQ(static_cast<QSplitter *>(b->FCdss2->parentWidget())->sizes(), right);

        // A formula met a zero divisor while it held the busy mark (its data lock it released itself).
        EXPECT_FALSE(b->TryBeginBusy());
        EXPECT_TRUE(b->BeginLongUp());
        // With the flag set, the next timer tick reports "计算错误！除数为 0 ", which is why that text is
        // the first box seen, and ends the long update.
        b->FDivisionByZero = true;
        b->Timer1->start();
        EXPECT_TRUE(WaitFor([&] { return !b->Panel4->isVisibleTo(b); }, 5000));
        // False again means the previous mark was cleared; this call sets a new one, which the
        // next call finds.
        EXPECT_FALSE(b->TryBeginBusy()); // the mark was ended
        // A mark left set: a click on the header's small label frees it.
        EXPECT_TRUE(b->TryBeginBusy());
        // The click on Label5 clears the mark, so the following call again reports none and sets
        // one, which EndBusy then clears.
        QTest::mouseClick(b->Label5, Qt::LeftButton);
        EXPECT_FALSE(b->TryBeginBusy());
        b->EndBusy();

        // The hook returns the window's own modal result, so showModal ends with whatever the
        // close produced.
        QTest::mouseClick(BillButton(*b, "ActClose"), Qt::LeftButton);
        return b->modalResult();
    });
    bill->showModal();
    EXPECT_FALSE(panelAtShow);
    EXPECT_TRUE(headerAtShow);
    EXPECT_FALSE(secondBegin);
    EXPECT_TRUE(ended);
    EXPECT_EQ(progress, QStringLiteral(u"正在操作第 3 行共 500行"));
    ASSERT_FALSE(seenBoxes.isEmpty());
    EXPECT_EQ(seenBoxes.front(), QStringLiteral(u"计算错误！除数为 0 "));
    EXPECT_TRUE(bill->Closed());
    delete alive.data();
}

TEST_F(BillFrame, AnotherUsersNoticeReachesTheOpenBillAndRefreshReloadsTheLookup)
{
    Desktop a = NewDesktop();
    Desktop b = NewDesktop();
    auto sender = std::make_unique<TFMain>(QStringLiteral("A"), ShellLink{a.proxy, a.tcp.get()});
    auto receiver = std::make_unique<TFMain>(QStringLiteral("B"), ShellLink{b.proxy, b.tcp.get()});
    sender->show();
    receiver->show();
    // Both desktops need live message connections and the receiver its message thread before any
    // notice can travel between them.
    ASSERT_TRUE(WaitFor([&] {
        return a.tcp->MessageContext() && a.tcp->MessageContext()->Connected() && b.tcp->MessageContext() &&
               b.tcp->MessageContext()->Connected() && receiver->MessageThreadObject();
    }));
    // Two connections on the server means the notice sent later has a receiver to reach.
    ASSERT_TRUE(WaitFor([&] { return server->Server().MessageConnectionCount() == 2; }));
    // Taken before the list is opened so the hook can read the open-form registry while the bill
    // is shown.
    std::shared_ptr<ShellCaches> caches = receiver->SharedCaches();
    TFChild *orders = OpenList(*receiver, QStringLiteral(u"Zelvo0201 采购订单;标准单据"));
    ASSERT_NE(orders, nullptr);
    ASSERT_GT(orders->Cds1.recordCount(), 0);
    // The supplier number of the current order is read straight from the database, so the name can
    // later be looked up by number inside the bill.
    const QString supplier =
        b.proxy
            ->GetVarDB(COMPANIES, QStringLiteral("select FSupplier from POOrder where VKI=") +
                                      QuotedSql(orders->Cds1.fieldByName(QStringLiteral("VKI")).asString()))
            .toString();

    // As in the first test, each flag starts at the opposite of the value checked once the click
    // returns.
    struct Seen {
        bool shown = false, registered = false, renewAtFirst = true, renewAfterNotice = false, renewAfterPress = true;
        QString before, after, pendingAfterNotice, pendingAfterPress;
    } seen;
    QPointer<TFBILL> shown;
    vk::ScopedModalHook watch([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        if (r.box) {
            boxes.push_back(r.box->text);
            return r.box->buttons == vk::MsgButtons::YesNo ? vk::ModalResult::Yes : vk::ModalResult::Ok;
        }
        auto *bill = qobject_cast<TFBILL *>(r.form);
        if (!bill)
            return vk::ModalResult::Cancel;
        shown = bill;
        seen.shown = true;
        // The message thread finds the window in the registry.
        for (const TOpenFormList::Entry &e : caches->OpenFormList.Snapshot())
            seen.registered = seen.registered || (e.form == bill && e.kind == OpenFormKind::Bill);
        seen.renewAtFirst = BillButton(*bill, "ActRenewItem")->isEnabled();
        seen.before = SupplierName(*bill, supplier);

        // Another user renames the supplier and says so.
        Sql(QStringLiteral("DEMODATA"),
            QStringLiteral("UPDATE Supplier SET FName = N'改名供应商' WHERE FNumber = ") + QuotedSql(supplier));
        // A save notice for module Zelvo0104 becomes lookup id 104 in FPendingLookupIds after the
        // "-1" start and enables ActRenewItem; the lookup data itself is not reloaded yet.
        a.tcp->SendDesktopLine(QStringLiteral("BASIC:SAVE;Moduleid:Zelvo0104;VKI:1;"));
        seen.renewAfterNotice = WaitFor([&] { return BillButton(*bill, "ActRenewItem")->isEnabled(); });
        seen.pendingAfterNotice = bill->FPendingLookupIds;
        // Not reloaded until the user asks.
        EXPECT_EQ(SupplierName(*bill, supplier), seen.before);

        // Pressing the button reloads the lookup, so the renamed supplier shows, resets the
        // pending ids to "-1" and disables the button again.
        QTest::mouseClick(BillButton(*bill, "ActRenewItem"), Qt::LeftButton);
        seen.after = SupplierName(*bill, supplier);
        seen.pendingAfterPress = bill->FPendingLookupIds;
        seen.renewAfterPress = BillButton(*bill, "ActRenewItem")->isEnabled();
        QTest::mouseClick(BillButton(*bill, "ActClose"), Qt::LeftButton);
        return bill->modalResult();
    });
    // The hook above runs inside this click, while the edit window opened by "修改" is modal.
    QTest::mouseClick(ListButton(*orders, QStringLiteral(u"修改")), Qt::LeftButton);
    ASSERT_TRUE(seen.shown) << (boxes.empty() ? std::string() : boxes.back().toStdString());
    EXPECT_TRUE(seen.registered);
    EXPECT_FALSE(seen.renewAtFirst);
    EXPECT_FALSE(seen.before.isEmpty());
    EXPECT_TRUE(seen.renewAfterNotice);
    EXPECT_TRUE(seen.pendingAfterNotice.startsWith(QStringLiteral("-1,")));
    EXPECT_TRUE(seen.pendingAfterNotice.split(QLatin1Char(',')).contains(QStringLiteral("104")));
    EXPECT_EQ(seen.after, QStringLiteral(u"改名供应商"));
    EXPECT_EQ(seen.pendingAfterPress, QStringLiteral("-1"));
    EXPECT_FALSE(seen.renewAfterPress);
    // Nothing was changed: "退出" asked nothing.
    EXPECT_TRUE(boxes.empty()) << boxes.front().toStdString();
    // Closed, the window left the registry before it went.
    for (const TOpenFormList::Entry &e : caches->OpenFormList.Snapshot())
        EXPECT_NE(e.kind, OpenFormKind::Bill);
}

// An empty notice and text that is not a list of ids both leave the pending ids at "-1" with the
// button disabled; valid ids are appended in arrival order.
TEST_F(BillFrame, ANoticeWithoutIdsOrWithTextThatIsNoIdChangesNothingAndIdsAccumulate)
{
    TFBILL bill;
    bill.WMLookupChanged(QString());
    bill.WMLookupChanged(QStringLiteral("1) or (1=1"));
    EXPECT_EQ(bill.FPendingLookupIds, QStringLiteral("-1"));
    EXPECT_FALSE(bill.Action(QStringLiteral("ActRenewItem"))->isEnabled());
    bill.WMLookupChanged(QStringLiteral("104,102"));
    bill.WMLookupChanged(QStringLiteral("106"));
    EXPECT_EQ(bill.FPendingLookupIds, QStringLiteral("-1,104,102,106"));
    EXPECT_TRUE(bill.Action(QStringLiteral("ActRenewItem"))->isEnabled());
}

// A build that raises must report one configuration message and leave the list as it was, for both
// the edit and the add path.
TEST_F(BillFrame, ABuildThatRaisesSaysSoAndLeavesNoWindowNoLockAndNoBusyMark)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *orders = OpenList(main, QStringLiteral(u"Zelvo0201 采购订单;标准单据"));
    ASSERT_NE(orders, nullptr);
    ASSERT_GT(orders->Cds1.recordCount(), 0);
    // The item column names a lookup class that does not exist.
    Sql(QStringLiteral("DEMOSYS"),
        QStringLiteral("UPDATE TClassBillEntry SET FLookUpTableID = 9999 WHERE FID = 201 AND "
                       "FTableType = 'FCdss' AND FFiled = 'FItem'"));
    bool shown = false;
    vk::ScopedModalHook watch([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        if (r.box) {
            boxes.push_back(r.box->text);
            return vk::ModalResult::Ok;
        }
        // Never reset between captions, so the check for the second caption also covers a window
        // shown on the first.
        shown = shown || qobject_cast<TFBILL *>(r.form);
        return vk::ModalResult::Cancel;
    });
    for (const char *caption : {"修改", "添加"}) {
        boxes.clear();
        QTest::mouseClick(ListButton(*orders, QString::fromUtf8(caption)), Qt::LeftButton);
        EXPECT_FALSE(shown) << caption;
        ASSERT_EQ(boxes.size(), 1u) << caption;
        EXPECT_TRUE(boxes.front().startsWith(QStringLiteral(u"系统模块") + orders->windowTitle() +
                                             QStringLiteral(u"配置错误请与系统管理员联系！\r")))
            << boxes.front().toStdString();
        // No window, no record lock, and the list takes the next operation.
        for (QWidget *w : QApplication::topLevelWidgets())
            EXPECT_EQ(qobject_cast<TFBILL *>(w), nullptr) << caption;
        // No rows left in VKILock means the failed edit released the record lock it took.
        EXPECT_EQ(d.proxy->GetVarDB(COMPANIES, QStringLiteral("select count(*) from VKILock")).toInt(), 0) << caption;
        // BeginBusy returning false shows the list holds no busy mark; EndBusy clears the one this
        // call set so the next caption's click can run.
        EXPECT_FALSE(orders->BeginBusy()) << caption;
        orders->EndBusy();
    }
}
