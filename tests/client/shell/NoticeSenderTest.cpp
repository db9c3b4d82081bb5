// A notice from a connection that claims to be someone else: the message
// window shows the user the server saw register that connection, marks the
// claim, and keeps it off the to-do list.
#include "ShellFixture.h"

#include "shell/UMain.h"
#include "shell/UMessage.h"
#include "support/WireClient.h"

#include "protocol/WireKeys.h"
#include "protocol/XorHex.h"

#include <QCoreApplication>
#include <QTableView>
#include <QToolButton>

TEST_F(ShellServer, AForgedSenderIsShownAsTheUserItRegisteredAsAndMarked)
{
    Desktop b = NewDesktop();
    auto *receiver = new TFMain(QStringLiteral("B"), ShellLink{b.proxy, b.tcp.get()});
    receiver->show();
    // The receiver's desktop has registered on the server.
    ASSERT_TRUE(WaitFor([&] { return server->Server().MessageConnectionCount() == 1; }));

    // A raw connection of the account that registers as "nobody" and then
    // claims to be the administrator.
    WireClient forger(server->Port());
    const auto line = [](const QByteArray &text) {
        return "TYPE:DESKTOP;" + XorHexEncode("DBNAME:0001;USERID:AD;" + text, WireKey::Request).toStdString() + "\n";
    };
    forger.Send(line("LoginUser:nobody;"));
    ASSERT_TRUE(WaitFor([&] { return server->Server().MessageConnectionCount() == 2; }));
    forger.Send(line("MESSAGE:X;Moduleid:T9001;VKI:{0F8FAD5B-D9CB-469F-A165-70867728950E};Status:0;UserCName:AD;"
                     "ExecType:save;FBillNo:B009;"));

    TFMessage *messages = receiver->Message();
    ASSERT_TRUE(WaitFor([&] { return messages->Messages()->Count() == 1; }));
    const MessageRow &row = messages->Messages()->Row(0);
    EXPECT_EQ(row.userId, "NOBODY");
    EXPECT_EQ(row.userCName, "NOBODY"); // no such user in the account: its id
    EXPECT_TRUE(row.senderMismatch);
    QAbstractItemModel *grid = messages->DBGridEh1->model();
    EXPECT_EQ(grid->data(grid->index(0, TMessageStore::ColSender)).toString(), QStringLiteral(u"NOBODY（自称 AD）"));
    messages->SpeedButton2->click(); // "待办事"
    EXPECT_EQ(messages->Todo()->rowCount(), 0) << "a forged notice became a to-do";
    delete receiver;
}

// A message is changed or deleted only by the sender the relay stamped on it:
// a connection registered as "nobody" that names the key of AD's to-do leaves it.
TEST_F(ShellServer, ANoticeFromAnotherSenderNeitherDeletesNorOverwritesAMessage)
{
    Desktop b = NewDesktop();
    auto *receiver = new TFMain(QStringLiteral("B"), ShellLink{b.proxy, b.tcp.get()});
    receiver->show();
    ASSERT_TRUE(WaitFor([&] { return server->Server().MessageConnectionCount() == 1; }));
    const auto line = [](const QByteArray &user, const QByteArray &text) {
        return "TYPE:DESKTOP;" +
               XorHexEncode("DBNAME:0001;USERID:" + user + ";" + text, WireKey::Request).toStdString() + "\n";
    };
    WireClient ad(server->Port()), forger(server->Port());
    ad.Send(line("AD", "LoginUser:AD;"));
    forger.Send(line("AD", "LoginUser:nobody;"));
    ASSERT_TRUE(WaitFor([&] { return server->Server().MessageConnectionCount() == 3; }));
    const QByteArray key = "VKI:{0F8FAD5B-D9CB-469F-A165-70867728950E};";
    ad.Send(line("AD", "MESSAGE:X;Moduleid:T9001;" + key + "Status:0;UserCName:AD;ExecType:save;FBillNo:B009;"));
    TMessageStore *store = receiver->Message()->Messages();
    ASSERT_TRUE(WaitFor([&] { return store->Count() == 1; }));

    forger.Send(line("AD", "MESSAGE:X;Moduleid:T9001;" + key + "Status:-1;UserCName:AD;"));
    forger.Send(line("AD", "MESSAGE:X;Moduleid:T9001;" + key + "Status:2;UserCName:AD;ExecType:audit;FBillNo:B666;"));
    // A notice of its own under a new key comes after both: they have been handled.
    forger.Send(line("AD", "MESSAGE:X;Moduleid:T9001;VKI:77;Status:0;UserCName:AD;"));
    ASSERT_TRUE(WaitFor([&] { return store->Count() == 2; }));
    const MessageRow &kept = store->Row(0);
    EXPECT_EQ(kept.userId, "AD");
    EXPECT_EQ(kept.status, 0);
    EXPECT_EQ(kept.billNo, "B009");
    EXPECT_FALSE(kept.senderMismatch);

    // Its sender may.
    ad.Send(line("AD", "MESSAGE:X;Moduleid:T9001;" + key + "Status:-1;UserCName:AD;"));
    ASSERT_TRUE(WaitFor([&] { return store->Count() == 1; }));
    EXPECT_EQ(store->Row(0).vki, "77");
    delete receiver;
}
