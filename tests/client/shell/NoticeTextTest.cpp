// Notices from other desktops as a receiving user meets them: odd texts show
// as the characters sent, a burst arriving while the user sits in a dialog or
// waits for the server is stored once each, and a notice sent while nobody
// else is logged in is not kept for later.
#include "ShellFixture.h"

#include "connection/LoginContext.h"
#include "dataset/Variant.h"
#include "shell/UMain.h"
#include "shell/UMessage.h"
#include "support/WireClient.h"

#include "protocol/WireKeys.h"
#include "protocol/XorHex.h"
#include "text/Gb18030.h"

#include <QDialog>
#include <QLabel>
#include <QSet>
#include <QTableView>
#include <QTextDocument>
#include <QTimer>

#include <cstdint>
#include <limits>
#include <thread>

namespace {

std::string NoticeLine(const QByteArray &text)
{
    return "TYPE:DESKTOP;" + XorHexEncode("DBNAME:0001;USERID:AD;" + text, WireKey::Request).toStdString() + "\n";
}

std::string Message(const QByteArray &key, const QByteArray &fields)
{
    return NoticeLine("MESSAGE:X;Moduleid:T9001;VKI:" + key + ";" + fields);
}

// What a user reads of a cell or tip text: Qt renders a text that looks like
// markup, so read it the way the view or tip would.
QString AsShown(const QString &text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

// A query that keeps the server busy for a while and answers 7.
const QString SlowQuery =
    QStringLiteral("SELECT COUNT(*) * 0 + 7 FROM sysright a, sysright b, sysright c, sysright d, sysright e, "
                   "(SELECT 1 AS x UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4) f");

} // namespace

TEST_F(ShellServer, OddNoticeTextsShowAsTheCharactersSent)
{
    Desktop b = NewDesktop();
    auto *receiver = new TFMain(QStringLiteral("B"), ShellLink{b.proxy, b.tcp.get()});
    receiver->show();
    ASSERT_TRUE(WaitFor([&] { return server->Server().MessageConnectionCount() == 1; }));
    WireClient ad(server->Port());
    ad.Send(NoticeLine("LoginUser:AD;"));
    ASSERT_TRUE(WaitFor([&] { return server->Server().MessageConnectionCount() == 2; }));

    struct Case {
        const char *what;
        QByteArray fields;
        QString sender, execType, billNo, moduleName;
    };
    const QByteArray longNumber(6000, 'n');
    // A notice that names no sender shows AD's name in the account.
    const QString name = UserName;
    const Case cases[] = {
        {"markup", "UserCName:AD;ExecType:<b>x</b>;FBillNo:<img src=file:///etc/hosts>;modulename:<a href=x>go</a>;",
         "AD", "<B>X</B>", "<IMG SRC=FILE:///ETC/HOSTS>", "<A HREF=X>GO</A>"},
        // The line travels in the client's code page.
        {"Chinese", vk::toGb18030(QStringLiteral(u"UserCName:AD;ExecType:审核;FBillNo:单号一;modulename:采购订单;")),
         "AD", QStringLiteral(u"审核"), QStringLiteral(u"单号一"), QStringLiteral(u"采购订单")},
        // A character whose second byte in the code page is an ASCII letter.
        {"Chinese beyond GB2312", vk::toGb18030(QStringLiteral(u"UserCName:AD;FBillNo:玥1;modulename:张玥;")), "AD", "",
         QStringLiteral(u"玥1"), QStringLiteral(u"张玥")},
        {"control characters", "UserCName:AD;ExecType:a\x01\x07z;FBillNo:\t9\x7f;", "AD", "A\x01\x07Z", "\t9\x7f", ""},
        {"empty", "", name, "", "", ""},
        {"very long", "FBillNo:" + longNumber + ";modulename:" + longNumber + ";", name, "", QString(30, 'N'),
         QString(40, 'N')},
        // A claimed sender in markup: shown beside the sender the server knows.
        {"claimed sender in markup", "UserCName:<b>boss</b>;ExecType:<i>i</i>;",
         name + QStringLiteral(u"（自称 <B>BOSS</B>）"), "<I>I</I>", "", ""},
    };
    int key = 0;
    for (const Case &c : cases)
        ad.Send(Message(QByteArray::number(++key), c.fields));
    TMessageStore *store = receiver->Message()->Messages();
    ASSERT_TRUE(WaitFor([&] { return store->Count() == int(std::size(cases)); })) << store->Count();

    QAbstractItemModel *grid = receiver->Message()->DBGridEh1->model();
    for (int row = 0; row < int(std::size(cases)); ++row) {
        const Case &c = cases[row];
        SCOPED_TRACE(c.what);
        ASSERT_EQ(store->Row(row).vki, QString::number(row + 1));
        const auto cell = [&](int column, int role = Qt::DisplayRole) {
            return grid->data(grid->index(row, column), role).toString();
        };
        EXPECT_EQ(cell(TMessageStore::ColSender), c.sender);
        EXPECT_EQ(cell(TMessageStore::ColExecType), c.execType);
        EXPECT_EQ(cell(TMessageStore::ColBillNo), c.billNo);
        EXPECT_EQ(cell(TMessageStore::ColModule), c.moduleName);
        // A tip, where a cell has one, names the claim as sent.
        for (int column = 0; column < TMessageStore::ColumnCount; ++column) {
            const QString tip = cell(column, Qt::ToolTipRole);
            if (!tip.isEmpty()) {
                EXPECT_TRUE(AsShown(tip).endsWith(store->Row(row).claimedName)) << tip.toStdString();
            }
        }
    }
    EXPECT_EQ(receiver->StatusPanels[2]->text(), QString::number(std::size(cases)));
    delete receiver;
}

// A burst of notices while the user is in a modal dialog, then more while the
// main window waits for a slow server answer: each is stored once and counted.
TEST_F(ShellServer, NoticesArrivingInADialogAndAServerWaitAreEachStoredOnce)
{
    Desktop b = NewDesktop();
    TFMain receiver(QStringLiteral("B"), ShellLink{b.proxy, b.tcp.get()});
    receiver.show();
    ASSERT_TRUE(WaitFor([&] { return server->Server().MessageConnectionCount() == 1; }));
    WireClient ad(server->Port());
    ad.Send(NoticeLine("LoginUser:AD;"));
    ASSERT_TRUE(WaitFor([&] { return server->Server().MessageConnectionCount() == 2; }));
    TMessageStore *store = receiver.Message()->Messages();

    constexpr int Burst = 40;
    const auto send = [&](int from) {
        for (int i = from; i < from + Burst; ++i)
            ad.Send(Message(QByteArray::number(i), "UserCName:AD;FBillNo:B" + QByteArray::number(i) + ";"));
    };
    bool inDialog = false, afterWait = false;
    int duringWait = 0;
    vk::Variant waited;
    QDialog dialog(&receiver);
    QTimer::singleShot(0, &dialog, [&] {
        send(1);
        inDialog = WaitFor([&] { return store->Count() == Burst; });
        // The second burst goes out while the main thread is in the server wait.
        std::thread sender([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            send(1 + Burst);
        });
        try {
            waited = b.proxy->GetVarDB(DBNAME, SlowQuery);
        } catch (const std::exception &e) {
            ADD_FAILURE() << e.what();
        }
        sender.join();
        // The wait runs the events: what came in meanwhile is stored already.
        duringWait = store->Count();
        afterWait = WaitFor([&] { return store->Count() == 2 * Burst; });
        dialog.accept();
    });
    dialog.exec();
    EXPECT_TRUE(inDialog);
    EXPECT_EQ(waited.toInt(), 7);
    EXPECT_EQ(duringWait, 2 * Burst);
    ASSERT_TRUE(afterWait) << store->Count();
    QSet<QString> keys;
    for (int i = 0; i < store->Count(); ++i)
        keys.insert(store->Row(i).vki);
    EXPECT_EQ(keys.size(), 2 * Burst);
    EXPECT_EQ(receiver.StatusPanels[2]->text(), QString::number(2 * Burst));
    // Still usable: the message window comes up and the busy mark is free.
    receiver.ActMessage->trigger();
    EXPECT_TRUE(receiver.Message()->isVisible());
    ASSERT_TRUE(receiver.BeginBusy());
    receiver.EndBusy();
}

// Messages live in the receiving desktop's memory: a notice sent while no
// other desktop of the account is logged in reaches nobody, is not held by
// the server, and is not shown at the next login.
TEST_F(ShellServer, ANoticeToNobodyLoggedInIsNotKeptForTheNextLogin)
{
    WireClient ad(server->Port());
    ad.Send(NoticeLine("LoginUser:AD;"));
    ASSERT_TRUE(WaitFor([&] { return server->Server().MessageConnectionCount() == 1; }));
    ad.Send(Message("1", "UserCName:AD;FBillNo:EARLY;"));
    // A second registration on the sender's own connection comes after it.
    ad.Send(NoticeLine("LoginUser:AD;"));
    ASSERT_TRUE(WaitFor([&] { return server->Server().MessageConnectionCount() == 1; }));
    EXPECT_EQ(server->Server().RelayHolding().Lines, 0);

    Desktop b = NewDesktop();
    TFMain receiver(QStringLiteral("B"), ShellLink{b.proxy, b.tcp.get()});
    receiver.show();
    ASSERT_TRUE(WaitFor([&] { return server->Server().MessageConnectionCount() == 2; }));
    ad.Send(Message("2", "UserCName:AD;FBillNo:LATE;"));
    TMessageStore *store = receiver.Message()->Messages();
    ASSERT_TRUE(WaitFor([&] { return store->Count() >= 1; }));
    WaitFor([] { return false; }, 300); // anything older would have come first
    ASSERT_EQ(store->Count(), 1);
    EXPECT_EQ(store->Row(0).billNo, "LATE");
}

// One user at two desktops: each desktop shows every notice once, also when one
// desktop's message connection is cut between notices and comes back.
TEST_F(ShellServer, NoticesToAUserAtTwoDesktopsShowOnceAtEachAcrossACut)
{
    Desktop d1 = NewDesktop(), d2 = NewDesktop();
    TFMain one(QStringLiteral("B1"), ShellLink{d1.proxy, d1.tcp.get()});
    TFMain two(QStringLiteral("B2"), ShellLink{d2.proxy, d2.tcp.get()});
    one.show();
    two.show();
    ASSERT_TRUE(WaitFor([&] { return server->Server().MessageConnectionCount() == 2; }));
    WireClient sender(server->Port());
    sender.Send(NoticeLine("LoginUser:AD;"));
    ASSERT_TRUE(WaitFor([&] { return server->Server().MessageConnectionCount() == 3; }));
    TMessageStore *stores[] = {one.Message()->Messages(), two.Message()->Messages()};
    const auto rows = [](TMessageStore *store) {
        QStringList keys;
        for (int i = 0; i < store->Count(); ++i)
            keys << store->Row(i).vki + QLatin1Char('/') + QString::number(store->Row(i).status);
        return keys.join(',').toStdString();
    };

    sender.Send(Message("1", "UserCName:AD;"));
    sender.Send(Message("2", "UserCName:AD;"));
    ASSERT_TRUE(WaitFor([&] { return stores[0]->Count() == 2 && stores[1]->Count() == 2; }));

    // The first desktop's message connection breaks; the keep-alive connects it again. The
    // reconnect is held until the server has let the old one go: a quick one registers before the
    // old one's end is read, and the count never shows 2.
    d1.tcp->MessageContext()->RetryNotBefore = std::numeric_limits<std::int64_t>::max();
    d1.tcp->MessageContext()->RequestDisconnect();
    ASSERT_TRUE(WaitFor([&] { return server->Server().MessageConnectionCount() == 2; }));
    d1.tcp->MessageContext()->RetryNotBefore = 0;
    ASSERT_TRUE(WaitFor(
        [&] { return d1.tcp->MessageContext()->Connected() && server->Server().MessageConnectionCount() == 3; }));
    sender.Send(Message("1", "UserCName:AD;Status:1;"));
    sender.Send(Message("3", "UserCName:AD;"));
    for (TMessageStore *store : stores) {
        EXPECT_TRUE(WaitFor([&] { return rows(store) == "1/1,2/0,3/0"; })) << rows(store);
        EXPECT_EQ(store->UnreadCount(), 2);
    }
    EXPECT_EQ(one.StatusPanels[2]->text(), "2");
    EXPECT_EQ(two.StatusPanels[2]->text(), "2");
}
