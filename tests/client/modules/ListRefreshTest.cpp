// An open list refreshed by a notice from another desktop or by the notices of
// its own desktop's changes, and the bill of a grid row opened from the main
// window only for who may browse its module.
#include "ModuleFixture.h"

#include "connection/LoginContext.h"
#include "dataset/DataSet.h"
#include "grid/DataGrid.h"
#include "grid/GridSearchPanel.h"
#include "modules/ChildForm.h"
#include "modules/UChild.h"
#include "shell/ModuleOpener.h"
#include "runtime/ShellCaches.h"
#include "shell/UMain.h"
#include "shell/VKMessageThread.h"

#include "edit/UEdit.h"
#include "support/ActiveWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QToolBar>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QThread>

namespace {

// Fixture that sets up two desktops and opens the items list on the receiving one. addItem writes
// straight to the DEMODATA Item table, so an open list sees the new row only after it reads its
// rows again.
class ListRefresh : public ModuleServer {
protected:
    void addItem(const QString &number)
    {
        Sql("DEMODATA", "INSERT INTO Item (VKI, FNumber, FName, FClass, FUnit, FPrice) VALUES (NEWID(), '" + number +
                            "', N'新物料', '01', N'个', 1)");
    }
    // Two desktops, each with its main window; the items list opened on the second (b),
    // listening to the notices the first (a) sends.
    struct TwoDesktops {
        // sub and items point into the receiver's MDI area, so they are valid only while receiver
        // lives.
        Desktop a, b;
        std::unique_ptr<TFMain> sender, receiver;
        QMdiSubWindow *sub = nullptr;
        TFChild *items = nullptr;
    };
    // Waits until both message connections and the receiver's message thread are up, and the
    // server counts two connections. Only then does it open the items module, so later notices
    // have a listener. Its ASSERTs return from this helper alone, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    void openItemsOnTheSecond(TwoDesktops &t)
    {
        t.a = NewDesktop();
        t.b = NewDesktop();
        t.sender = std::make_unique<TFMain>(QStringLiteral("A"), ShellLink{t.a.proxy, t.a.tcp.get()});
        t.receiver = std::make_unique<TFMain>(QStringLiteral("B"), ShellLink{t.b.proxy, t.b.tcp.get()});
        t.sender->show();
        t.receiver->show();
        ASSERT_TRUE(WaitFor([&] {
            return t.a.tcp->MessageContext() && t.a.tcp->MessageContext()->Connected() && t.b.tcp->MessageContext() &&
                   t.b.tcp->MessageContext()->Connected() && t.receiver->MessageThreadObject();
        }));
        ASSERT_TRUE(WaitFor([&] { return server->Server().MessageConnectionCount() == 2; }));
        t.receiver->ChildExecute(QStringLiteral(u"Zelvo0102 物料;基本资料"));
        t.sub = t.receiver->MdiArea->activeSubWindow();
        t.items = t.sub ? qobject_cast<TFChild *>(t.sub->widget()) : nullptr;
        ASSERT_NE(t.items, nullptr);
        ASSERT_TRUE(WaitFor([&] { return t.items->Cds1.active(); }));
    }
};

// Runs the query through the desktop's proxy and loads the result into a new DataSet that the
// caller owns.
std::unique_ptr<vk::DataSet> rowsOf(TKQW *proxy, const QString &sql)
{
    auto rows = std::make_unique<vk::DataSet>();
    rows->setData(proxy->OpenData(sql).toBytes());
    return rows;
}

} // namespace

TEST_F(ListRefresh, ANoticeForTheModuleRefreshesAnOpenListThatListensToMessages)
{
    TwoDesktops two;
    ASSERT_NO_FATAL_FAILURE(openItemsOnTheSecond(two));
    Desktop &a = two.a;
    TFMain *receiver = two.receiver.get();
    QMdiSubWindow *sub = two.sub;
    TFChild *items = two.items;
    // The list must be registered under class 102 for a notice naming module Zelvo0102 to reach
    // it.
    EXPECT_TRUE(items->FRegistered);
    EXPECT_EQ(items->FClassID, 102);
    const int before = items->Cds1.recordCount();

    addItem("Z9001");
    // The notice's VKI of 1 is not the new item's key, yet the whole list is read again and gains
    // one row.
    a.tcp->SendDesktopLine(QStringLiteral("BASIC:SAVE;Moduleid:Zelvo0102;VKI:1;"));
    ASSERT_TRUE(WaitFor([&] { return items->Cds1.recordCount() == before + 1; }));

    // Unticked "消息更新": the next notice leaves the rows alone.
    items->RefreshB->setChecked(false);
    addItem("Z9002");
    // Waits for the handled count to rise, which proves the notice was processed and not just
    // delayed before the count is checked.
    const int handled = receiver->MessageThreadObject()->HandledCount();
    a.tcp->SendDesktopLine(QStringLiteral("BASIC:SAVE;Moduleid:Zelvo0102;VKI:2;"));
    ASSERT_TRUE(WaitFor([&] { return receiver->MessageThreadObject()->HandledCount() > handled; }));
    // What the thread posts comes before its count goes up.
    QCoreApplication::processEvents();
    EXPECT_EQ(items->Cds1.recordCount(), before + 1);

    // Closed, the list leaves the registry.
    std::shared_ptr<ShellCaches> caches = receiver->SharedCaches();
    sub->close();
    QCoreApplication::processEvents();
    EXPECT_TRUE(caches->OpenFormList.IsEmpty());
}

// Text typed into the grid's search panel narrows the rows, stops the notices' refresh and
// survives the list read again; clearing it shows every row and lets the notices in again.
TEST_F(ListRefresh, TheSearchPanelNarrowsTheRowsAndHoldsOffTheNotices)
{
    TwoDesktops two;
    ASSERT_NO_FATAL_FAILURE(openItemsOnTheSecond(two));
    Desktop &a = two.a;
    TFChild *items = two.items;
    const int all = items->Cds1.recordCount();
    QLineEdit *search = items->SearchPanel->searchEdit();
    ASSERT_TRUE(search->isVisible());
    // Clicking focuses the edit before typing. The 10 expected rows rely on the search being
    // case-insensitive.
    QTest::mouseClick(search, Qt::LeftButton);
    QTest::keyClicks(search, QStringLiteral("i012"));
    EXPECT_EQ(items->Cds1.recordCount(), 10); // I0120 .. I0129, whatever the case
    // Search text unticks RefreshB and clears FAutoRefresh together.
    EXPECT_FALSE(items->RefreshB->isChecked());
    EXPECT_FALSE(items->FAutoRefresh);

    // Another desktop's new item: no refresh while the text stands.
    addItem("I012A");
    const int handled = two.receiver->MessageThreadObject()->HandledCount();
    a.tcp->SendDesktopLine(QStringLiteral("BASIC:SAVE;Moduleid:Zelvo0102;VKI:1;"));
    ASSERT_TRUE(WaitFor([&] { return two.receiver->MessageThreadObject()->HandledCount() > handled; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(items->Cds1.recordCount(), 10);

    // The list read again: the text stays and searches the new rows.
    items->RequeryList();
    ASSERT_TRUE(WaitFor([&] { return items->Cds1.recordCount() == 11; }));
    EXPECT_EQ(search->text(), QStringLiteral("i012"));
    EXPECT_EQ(items->DBGridEh1->searchText(), QStringLiteral("i012"));
    EXPECT_FALSE(items->RefreshB->isChecked());

    // Cleared: every row, and the next notice refreshes the list.
    QTest::keyClick(search, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(search, Qt::Key_Backspace);
    EXPECT_EQ(items->Cds1.recordCount(), all + 1);
    EXPECT_TRUE(items->RefreshB->isChecked());
    EXPECT_TRUE(items->FAutoRefresh);
    addItem("Z9003");
    a.tcp->SendDesktopLine(QStringLiteral("BASIC:SAVE;Moduleid:Zelvo0102;VKI:2;"));
    EXPECT_TRUE(WaitFor([&] { return items->Cds1.recordCount() == all + 2; }));
}

// The rows read again draw no part of the list's title row: it shows what it showed.
TEST_F(ListRefresh, AListReadAgainLeavesItsTitleRowUndrawn)
{
    TwoDesktops two;
    ASSERT_NO_FATAL_FAILURE(openItemsOnTheSecond(two));
    Desktop &a = two.a;
    TFChild *items = two.items;
    // The window must be exposed, and events are pumped so earlier paints finish before counting
    // starts.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(items));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();

    // Counts Paint events on the title widgets without consuming them, since it returns false.
    struct Paints : QObject {
        int count = 0;
        bool eventFilter(QObject *, QEvent *e) override
        {
            count += e->type() == QEvent::Paint;
            return false;
        }
    } paints;
    // A grab and the geometries taken before the reread are compared afterwards, so the title must
    // match pixel for pixel and keep its place.
    const QImage before = items->Panel2->grab().toImage();
    const QList<QWidget *> title = {items->Panel2, items->Lrenew, items->RefreshB};
    QList<QRect> places;
    for (QWidget *w : title) {
        w->installEventFilter(&paints);
        places.append(w->geometry());
    }
    const int rows = items->Cds1.recordCount();
    addItem("Z9101");
    a.tcp->SendDesktopLine(QStringLiteral("BASIC:SAVE;Moduleid:Zelvo0102;VKI:1;"));
    ASSERT_TRUE(WaitFor([&] { return items->Cds1.recordCount() == rows + 1; }));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(paints.count, 0);
    for (QWidget *w : title)
        w->removeEventFilter(&paints);
    // Lrenew stays hidden throughout the refresh.
    EXPECT_FALSE(items->Lrenew->isVisible());
    for (qsizetype i = 0; i < title.size(); ++i)
        EXPECT_EQ(title[i]->geometry(), places[i]) << title[i]->objectName().toStdString();
    EXPECT_EQ(items->Panel2->grab().toImage(), before);
}

TEST_F(ListRefresh, AUsersOwnChangesReachItsListsByItsOwnNotices)
{
    Desktop d = NewDesktop();
    // Sets the global ServerProxy for this test. Reset clears it on every exit, including a failed
    // ASSERT.
    ServerProxy = d.proxy;
    struct Reset {
        ~Reset() { ServerProxy = nullptr; }
    } reset;
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    ASSERT_TRUE(WaitFor([&] { return main.MessageThreadObject() != nullptr; }));
    // locate moves the cursor, so a later fieldByName reads the row just found.
    const auto row = [](TFChild &list, const char *field, const QString &value) {
        return list.Cds1.active() && list.Cds1.locate(QString::fromLatin1(field), vk::Variant(value));
    };

    // A record changed through its window: the list (消息更新 ticked) shows the new name.
    TFChild *items = OpenList(main, QStringLiteral(u"Zelvo0102 物料;基本资料"));
    ASSERT_NE(items, nullptr);
    ASSERT_TRUE(items->RefreshB->isChecked());
    ASSERT_TRUE(row(*items, "FNumber", QStringLiteral("I0007")));
    // Message boxes are recorded in boxes and answered Yes to Yes/No, Ok otherwise. A form named
    // FDialog gets Ok, and any other non-edit form gets Cancel. The edit window has TE3 set to Own
    // and saved, and its own modal result is returned.
    vk::ScopedModalHook edit([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        if (r.box) {
            boxes.push_back(r.box->text);
            return r.box->buttons == vk::MsgButtons::YesNo ? vk::ModalResult::Yes : vk::ModalResult::Ok;
        }
        auto *window = qobject_cast<TFEdit *>(r.form);
        if (!window)
            return r.form && r.form->objectName() == QLatin1String("FDialog") ? vk::ModalResult::Ok
                                                                              : vk::ModalResult::Cancel;
        window->show();
        window->activateWindow();
        EXPECT_TRUE(WaitForActiveWindow(window));
        auto *name = window->findChild<QLineEdit *>(QStringLiteral("TE3"));
        EXPECT_NE(name, nullptr);
        if (!name)
            return vk::ModalResult::Cancel;
        QTest::mouseClick(name, Qt::LeftButton);
        EXPECT_TRUE(WaitFor([&] { return QApplication::focusWidget() == name; }));
        name->selectAll();
        QTest::keyClicks(name, QStringLiteral("Own"));
        // Tab moves focus out of TE3 before the save is clicked.
        QTest::keyClick(name, Qt::Key_Tab);
        QTest::mouseClick(window->ToolBar1->widgetForAction(window->ActSave), Qt::LeftButton);
        return window->modalResult();
    });
    QTest::mouseClick(ListButton(*items, QStringLiteral(u"修改")), Qt::LeftButton);
    // The database is checked at once; the list is then waited on, because its update arrives
    // through the desktop's own notice.
    EXPECT_EQ(d.proxy->GetVarDB(COMPANIES, QStringLiteral("select FName from Item where FNumber = 'I0007'")).toString(),
              QStringLiteral("Own"));
    EXPECT_TRUE(WaitFor([&] {
        return row(*items, "FNumber", QStringLiteral("I0007")) &&
               items->Cds1.fieldByName(QStringLiteral("FName")).asString() == QStringLiteral("Own");
    }));

    // A receipt audited from its list: the list shows it audited.
    const QString receipt = QStringLiteral("{E01F5057-CA02-135E-92B1-D3F28EDE0D7A}");
    TFChild *receipts = OpenList(main, QStringLiteral(u"Zelvo0202 采购入库;标准单据"));
    ASSERT_NE(receipts, nullptr);
    ASSERT_TRUE(receipts->RefreshB->isChecked());
    ASSERT_TRUE(row(*receipts, "VKI", receipt));
    ASSERT_EQ(receipts->Cds1.fieldByName(QStringLiteral("FStatus")).asInteger(), 0);
    QTest::mouseClick(ListButton(*receipts, QStringLiteral(u"审核")), Qt::LeftButton);
    // On failure the recorded box texts are joined with | to show why the audit did not happen.
    EXPECT_EQ(d.proxy->GetVarDB(COMPANIES, "select FStatus from POInStock where VKI='" + receipt + "'").toInt(), 1)
        << QStringList(boxes.begin(), boxes.end()).join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(WaitFor([&] {
        return row(*receipts, "VKI", receipt) && receipts->Cds1.fieldByName(QStringLiteral("FStatus")).asInteger() == 1;
    }));
}

TEST_F(ListRefresh, ARowsBillOpensOnlyForWhoMayBrowseItsModule)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    // One row naming module Zelvo0301 and bill 1; the none query has the same columns and, by
    // where 1=0, no rows.
    const auto sale = rowsOf(d.proxy, "select 'Zelvo0301' as Moduleid, '1' as VKI");
    const auto none = rowsOf(d.proxy, "select 'Zelvo0301' as Moduleid, '1' as VKI where 1=0");

    // U01 is refused with a box naming the module. The later BeginBusy succeeding shows the
    // double-click released its busy mark.
    VkUser = QStringLiteral("U01");
    main.DBGridEh1DblClick(*sale);
    EXPECT_EQ(boxes, std::vector<QString>{QStringLiteral(u"你没有权限进入 Zelvo0301")});
    EXPECT_TRUE(main.BeginBusy());
    main.EndBusy();

    // Allowed: the row's bill is asked for, in browse mode.
    VkUser = QStringLiteral("AD");
    boxes.clear();
    std::vector<ModuleOpenRequest> asked;
    // Replaces the module opener to capture requests without opening anything; the previous one is
    // kept and restored afterwards.
    const ModuleOpenerFn previous = SetModuleOpener([&](const ModuleOpenRequest &r, QWidget *) { asked.push_back(r); });
    main.DBGridEh1DblClick(*sale);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked.front().moduleId, QStringLiteral("Zelvo0301"));
    EXPECT_EQ(asked.front().billKey, QStringLiteral("1"));
    // The bill is asked for in 浏览 mode.
    EXPECT_EQ(asked.front().mode, QStringLiteral(u"浏览"));
    EXPECT_TRUE(boxes.empty());

    // An empty grid, or a busy window: nothing, and the mark is free afterwards.
    boxes.clear();
    main.DBGridEh1DblClick(*none);
    // While the window holds the busy mark, a double-click neither asks for a bill nor shows a
    // box.
    ASSERT_TRUE(main.BeginBusy());
    main.DBGridEh1DblClick(*sale);
    main.EndBusy();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(asked.size(), 1u);
    SetModuleOpener(previous);
    EXPECT_TRUE(main.BeginBusy());
    main.EndBusy();
}

TEST_F(ListRefresh, UnderSystemManagementANoticeReadsTheListAgainInTheSystemDatabase)
{
    // System management reads its lists from the system database.
    Sql("DEMOSYS", QStringLiteral("CREATE TABLE Customer (VKI uniqueidentifier NULL, FNumber nvarchar(30) NULL, FName "
                                  "nvarchar(80) NULL, FContact nvarchar(30) NULL, FPhone nvarchar(30) NULL, FAddress "
                                  "nvarchar(120) NULL, FOpenOrders int NULL)"));
    Sql("DEMOSYS", QStringLiteral(u"INSERT INTO Customer (VKI, FNumber, FName) VALUES (NEWID(), 'S01', N'系统客户')"));
    // AppName and UseCOMPANIES switch to system management for the rest of the test and are
    // restored only at its end.
    AppName = QStringLiteral("RILO");
    UseCOMPANIES = DBNAME;
    Desktop a = NewDesktop();
    Desktop b = NewDesktop();
    auto sender = std::make_unique<TFMain>(QStringLiteral("A"), ShellLink{a.proxy, a.tcp.get()});
    auto receiver = std::make_unique<TFMain>(QStringLiteral("B"), ShellLink{b.proxy, b.tcp.get()});
    sender->show();
    receiver->show();
    ASSERT_TRUE(WaitFor([&] {
        return a.tcp->MessageContext() && a.tcp->MessageContext()->Connected() && b.tcp->MessageContext() &&
               b.tcp->MessageContext()->Connected() && receiver->MessageThreadObject();
    }));
    QThread::msleep(200);
    TFChild *customers = OpenList(*receiver, QStringLiteral(u"Zelvo0103 客户;基本资料"));
    ASSERT_NE(customers, nullptr);
    // Exactly one row, the S01 inserted into DEMOSYS.
    ASSERT_EQ(customers->Cds1.recordCount(), 1);

    Sql("DEMOSYS",
        QStringLiteral(u"INSERT INTO Customer (VKI, FNumber, FName) VALUES (NEWID(), 'S02', N'系统客户二')"));
    a.tcp->SendDesktopLine(QStringLiteral("BASIC:SAVE;Moduleid:Zelvo0103;VKI:1;"));
    // Waits for any change in the count, then requires exactly two rows with the first FNumber
    // starting with S, so the reread also came from DEMOSYS.
    EXPECT_TRUE(WaitFor([&] { return customers->Cds1.recordCount() != 1; }));
    EXPECT_EQ(customers->Cds1.recordCount(), 2);
    EXPECT_EQ(customers->Cds1.fieldByName(QStringLiteral("FNumber")).asString().left(1), QStringLiteral("S"));
    AppName = QStringLiteral("Zelvo");
    UseCOMPANIES = COMPANIES;
}
