// Actions of the main window against the appserver: the bill a message names,
// the font store, the exit question, the favourite buttons and a "BASIC:"
// notice reaching an open window.
#include "ShellFixture.h"

#include "common/MessageNumbers.h"
#include "connection/LoginContext.h"
#include "forms/Messages.h"
#include "runtime/Caches.h"
#include "shell/ModuleBar.h"
#include "shell/ModuleOpener.h"
#include "runtime/ShellCaches.h"
#include "shell/UMain.h"
#include "shell/MainCommand.h"
#include "shell/UMessage.h"
#include "shell/VKMessageThread.h"

#include <QAction>
#include <QCoreApplication>
#include <QFontDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTableView>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>

namespace {

// A bill window as the message thread sees it: it records what it is sent.
class RecordingWindow : public QObject {
public:
    // WM_DATACHANGED is consumed here and its QString payload, if any, is recorded. Every other
    // event goes to QObject.
    bool event(QEvent *e) override
    {
        if (auto *m = vk::asMessage(e, vk::WM_DATACHANGED)) {
            if (const QString *ids = m->payloadAs<QString>())
                received << *ids;
            return true;
        }
        return QObject::event(e);
    }
    QStringList received;
};

const QString Guid = QStringLiteral("{0F8FAD5B-D9CB-469F-A165-70867728950E}");

} // namespace

// Browse alone opens in browse mode. Browse with modify opens in modify mode, or in browse mode
// while the bill is locked. Modify without browse, or no right at all, is refused with a box,
// which the fixture hook records.
TEST_F(ShellServer, BillOfAMessageOpensOnlyAsFarAsTheRightsGo)
{
    std::vector<ModuleOpenRequest> opened;
    SetModuleOpener([&](const ModuleOpenRequest &r, QWidget *) { opened.push_back(r); });
    bool locked = false;
    SetBillLockTest([&](const QString &, const QString &) { return locked; });
    struct Case {
        QStringList rights;
        bool locked;
        QString mode; // empty: refused
    } cases[] = {
        {{}, false, {}},
        {{QStringLiteral(u"浏览")}, false, QStringLiteral(u"浏览")},
        {{QStringLiteral(u"浏览"), QStringLiteral(u"修改")}, false, QStringLiteral(u"修改")},
        {{QStringLiteral(u"浏览"), QStringLiteral(u"修改")}, true, QStringLiteral(u"浏览")},
        {{QStringLiteral(u"修改")}, false, {}},
    };
    for (const Case &c : cases) {
        // Each case starts from no user rights, and a new desktop is made so no rights are cached
        // from the previous case.
        Sql("DEMODATA", "DELETE FROM userright");
        for (const QString &r : c.rights)
            Grant("AD", FixtureModule, r);
        locked = c.locked;
        Desktop d = NewDesktop();
        opened.clear();
        boxes.clear();
        const bool ok = OpenBillOfMessage(*d.proxy, "AD", FixtureModule, QStringLiteral(u"测试订单"), Guid, nullptr);
        EXPECT_EQ(ok, !c.mode.isEmpty());
        if (c.mode.isEmpty()) {
            EXPECT_TRUE(opened.empty());
            EXPECT_EQ(boxes, (std::vector<QString>{QStringLiteral(u"你没有权限进入 测试订单")}));
        } else {
            ASSERT_EQ(opened.size(), 1u);
            EXPECT_EQ(opened[0].mode, c.mode) << c.rights.join(',').toStdString();
            EXPECT_EQ(opened[0].billKey, Guid);
        }
    }
    // Both hooks are cleared because their lambdas capture locals of this test by reference.
    SetModuleOpener({});
    SetBillLockTest({});
}

TEST_F(ShellServer, FontIsStoredByRowExistenceAndExitCanBeRefused)
{
    // The row already exists with a NULL setting, so the font must be written into it rather than
    // inserted as a second row.
    Sql("DEMODATA", "INSERT INTO UseSeting VALUES ('AD', NULL)"); // a row without a font
    Desktop d = NewDesktop();
    TFMain window(QStringLiteral("A"), ShellLink{d.proxy, d.tcp.get()});
    ASSERT_TRUE(window.ActFont->isVisible()); // the demo project table has the font column
    vk::ScopedModalHook fontHook([](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        if (auto *dialog = qobject_cast<QFontDialog *>(r.form)) {
            QFont f(QStringLiteral("Noto Sans"));
            f.setPointSize(12);
            dialog->setCurrentFont(f);
            return vk::ModalResult::Ok;
        }
        return std::nullopt;
    });
    window.ActFont->trigger();
    const QString stored =
        d.proxy->GetVarDB(COMPANIES, "SELECT Project_Setting_s FROM UseSeting WHERE userid='AD'").toString();
    // The stored size field at offset 16 is 000c, which is 12, the point size the hook picked.
    EXPECT_EQ(stored.mid(16, 4), "000c");
    EXPECT_EQ(d.proxy->GetVarDB(COMPANIES, "SELECT count(*) FROM UseSeting").toString(), "1");

    // "No" keeps the window.
    vk::ScopedModalHook no([](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        return r.box ? std::optional(vk::ModalResult::No) : std::nullopt;
    });
    window.show();
    window.close();
    EXPECT_FALSE(window.ShutDown());
    EXPECT_FALSE(window.Timer1->isActive());
}

// Buttons start at 24 pixels, step 81 across and 97 down; 24 + 7×81 + 1 leaves room for seven.
// Eleven buttons therefore fill a row of seven, then four more, and button 10 sits in column 3 of
// the second row.
TEST_F(ShellServer, FavouritesAreLaidOutInRowsOfWhatFits)
{
    TFMessage message;
    message.resize(900, 600);
    message.GWGN->resize(24 + 7 * 81 + 1, 300); // room for seven
    std::vector<FavouriteModule> eleven;
    for (int i = 0; i < 11; ++i)
        eleven.push_back({QStringLiteral("M%1").arg(i), QStringLiteral("F%1").arg(i), "x"});
    message.SetFavourites(eleven);
    const auto buttons = message.GWGN->findChildren<QToolButton *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(buttons.size(), 11);
    EXPECT_EQ(buttons[6]->pos(), QPoint(24 + 6 * 81, 24));
    EXPECT_EQ(buttons[7]->pos(), QPoint(24, 24 + 97));
    EXPECT_EQ(buttons[10]->pos(), QPoint(24 + 3 * 81, 24 + 97));
    // An empty list removes every button.
    message.SetFavourites({});
    EXPECT_TRUE(message.GWGN->findChildren<QToolButton *>(QString(), Qt::FindDirectChildrenOnly).isEmpty());
}

TEST_F(ShellServer, BasicNoticeRefreshesCachedLookupsAndReachesOpenWindows)
{
    // Bill classes 9001 and 9002 share the table name TOrder, so a notice for T9001 is meant to
    // reach windows under both ids.
    Sql("DEMOSYS", "INSERT INTO TClassBill (FID, FNumber, FTableName) VALUES (9002, 'T9002', 'TOrder')");
    Desktop a = NewDesktop();
    Desktop b = NewDesktop();
    auto *sender = new TFMain(QStringLiteral("A"), ShellLink{a.proxy, a.tcp.get()});
    auto *receiver = new TFMain(QStringLiteral("B"), ShellLink{b.proxy, b.tcp.get()});
    sender->show();
    receiver->show();
    ASSERT_TRUE(WaitFor([&] {
        return a.tcp->MessageContext() && a.tcp->MessageContext()->Connected() && b.tcp->MessageContext() &&
               b.tcp->MessageContext()->Connected() && receiver->MessageThreadObject();
    }));
    // Waits until the server itself counts both message connections, so the notice cannot be sent
    // before the receiver is listening.
    ASSERT_TRUE(WaitFor([&] { return server->Server().MessageConnectionCount() == 2; }));
    RecordingWindow bill;
    // Caches points at the receiver's set because the receiver's TFMain was created last.
    std::shared_ptr<ShellCaches> caches = Caches; // the receiver's, the last one created
    ASSERT_TRUE(caches);
    caches->OpenFormList.RegisterOpenForm(&bill, OpenFormKind::Bill);
    caches->FidCache.PutFidData(9002, vk::Variant(1), "select 1 as X");
    a.tcp->SendDesktopLine(QStringLiteral("BASIC:SAVE;Moduleid:T9001;VKI:1;"));
    ASSERT_TRUE(WaitFor([&] { return !bill.received.isEmpty(); }));
    EXPECT_EQ(bill.received.first(), "9001,9002");
    QString sql;
    vk::Variant data;
    caches->FidCache.GetFidData(9002, sql, data);
    // The notice makes fid 9002 be read again, replacing the stored value 1 with data as bytes.
    EXPECT_TRUE(data.isBytes()); // read again while windows are open
    // Once unregistered, the window gets nothing more.
    caches->OpenFormList.UnregisterOpenForm(&bill);
    const int before = receiver->MessageThreadObject()->HandledCount();
    a.tcp->SendDesktopLine(QStringLiteral("BASIC:SAVE;Moduleid:T9001;VKI:1;"));
    ASSERT_TRUE(WaitFor([&] { return receiver->MessageThreadObject()->HandledCount() > before; }));
    // Delivers any event still posted, so a second data-changed event would have been counted
    // before the check.
    QCoreApplication::processEvents();
    EXPECT_EQ(bill.received.size(), 1);
    delete sender;
    delete receiver;
}

// Only U1 is among the allowed senders, so one of the two unread messages is a to-do.
TEST_F(ShellServer, OpeningAToDoMessageMarksItRead)
{
    TFMessage message;
    Notice n;
    n.message = true;
    n.moduleId = FixtureModule;
    n.key = QStringLiteral("{0F8FAD5B-D9CB-469F-A165-70867728950E}");
    n.userCName = QStringLiteral("U1");
    message.Messages()->Store(n);
    n.key = QStringLiteral("42");
    n.userCName = QStringLiteral("STRANGER");
    message.Messages()->Store(n);
    message.Todo()->SetSenders({QStringLiteral("AD"), QStringLiteral("U1")});
    ASSERT_EQ(message.Todo()->rowCount(), 1);
    EXPECT_EQ(message.Messages()->UnreadCount(), 2);
    QStringList opened;
    // The main window marks a message read once it takes it.
    message.OnOpenBill = [&](const MessageRow &row) {
        opened << row.vki;
        // Marking it read takes it out of the to-do list and lowers the unread count from 2 to 1.
        message.MarkRead(row.vki);
    };
    message.OpenRow(message.DBGridEh2, 0);
    EXPECT_EQ(opened, QStringList{QStringLiteral("{0F8FAD5B-D9CB-469F-A165-70867728950E}")});
    EXPECT_EQ(message.Todo()->rowCount(), 0);
    EXPECT_EQ(message.Messages()->UnreadCount(), 1);
    // The done view lists read messages of the same senders, so the message just read appears
    // there.
    message.SpeedButton3->click(); // "已办事": read and done ones of the same senders
    EXPECT_EQ(message.Todo()->rowCount(), 1);
}

TEST_F(ShellServer, TheMessageWindowClosedByTheUserOpensAgainAndTheMainWindowClosesAfterIt)
{
    Desktop d = NewDesktop();
    auto window = std::make_unique<TFMain>(QStringLiteral("A"), ShellLink{d.proxy, d.tcp.get()});
    window->show();
    QTest::mouseClick(window->mxOutlookBarPro1->MyJobButton(), Qt::LeftButton);
    QMdiSubWindow *sub = window->MdiArea->activeSubWindow();
    ASSERT_NE(sub, nullptr);
    QPointer<TFMessage> message = window->Message();
    EXPECT_EQ(sub->widget(), message.data());
    // The user closes every window, the message window with them.
    window->MdiArea->closeAllSubWindows();
    // Flushes deferred deletes so that the check really shows the message window outlives closing
    // its sub-window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(message.isNull());
    QTest::mouseClick(window->mxOutlookBarPro1->MyJobButton(), Qt::LeftButton);
    ASSERT_NE(window->MdiArea->activeSubWindow(), nullptr);
    EXPECT_EQ(window->MdiArea->activeSubWindow()->widget(), message.data());
    EXPECT_TRUE(message->isVisible());
    window->MdiArea->closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Destroying the main window also deletes the message window, which the QPointer then shows as
    // null.
    window.reset(); // the shut-down lets go of the message window
    EXPECT_TRUE(message.isNull());
}

// Hundreds of messages: a double click far down the list opens the bill of
// that row, and only that row turns read.
TEST_F(ShellServer, ADoubleClickFarDownALongMessageListOpensThatRowsBill)
{
    Grant("AD", FixtureModule, QStringLiteral(u"浏览"));
    std::vector<ModuleOpenRequest> opened;
    SetModuleOpener([&](const ModuleOpenRequest &r, QWidget *) { opened.push_back(r); });
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral("A"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    ASSERT_TRUE(WaitFor([&] { return main.Message()->isVisible(); }));
    const auto store = [&](int key, const QString &billNo) {
        NoticePayload p;
        p.notice.message = true;
        p.notice.moduleId = FixtureModule;
        p.notice.key = QString::number(key);
        p.notice.senderUser = QStringLiteral("AD");
        p.notice.billNo = billNo;
        main.VKMessageWork(p);
    };
    constexpr int Count = 400;
    // Key i goes to row i − 1, so row 396 holds key 397.
    for (int i = 1; i <= Count; ++i)
        store(i, QStringLiteral("B%1").arg(i));
    // One of them sent again: its row is replaced, not added.
    store(17, QStringLiteral("B17B"));
    QTableView *grid = main.Message()->DBGridEh1;
    ASSERT_EQ(grid->model()->rowCount(), Count);
    // The second status panel shows the unread count: 400, then 399 after one message is opened.
    EXPECT_EQ(main.StatusPanels[2]->text(), QString::number(Count));
    const int row = Count - 3;
    const QModelIndex index = grid->model()->index(row, TMessageStore::ColBillNo);
    grid->scrollTo(index);
    const QPoint at = grid->visualRect(index).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].billKey, QString::number(row + 1));
    EXPECT_EQ(main.StatusPanels[2]->text(), QString::number(Count - 1));
    EXPECT_EQ(main.Message()->Messages()->Row(row).status, 1);
    // Row 16 holds key 17, which was stored again and now carries the new bill number without
    // adding a row.
    EXPECT_EQ(main.Message()->Messages()->Row(16).billNo, "B17B");
    SetModuleOpener({});
}
