// The TCP client against a real appserver on a loopback port: handshake, a
// call, 10 MB each way, a call that outlasts the keep-alive interval, the
// message relay by account and the operator's "SYSUPDATE".
#include "TcpTestKit.h"
#include "support/TestAppServer.h"

#include "common/MessageNumbers.h"
#include "dataset/DateTime.h"
#include "protocol/ZLibPro.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <atomic>
#include <thread>

using namespace tcptest;
using appserver::testing::TestAppServer;

namespace {

class TcpClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApp(); }

    void SetUp() override
    {
        server.Calls().Register("BigEcho", [](const appserver::CallContext &call) {
            // Reply: the DATA value reversed, so both directions are checked.
            QByteArray data = GetResultValue("DATA", call.CallText);
            std::reverse(data.begin(), data.end());
            return data;
        });
        server.Calls().Register("Slow", [this](const appserver::CallContext &) {
            ++slowRuns;
            std::this_thread::sleep_for(std::chrono::milliseconds(1200));
            return QByteArray("Result:1;;");
        });
        server.Start();
    }

    TestAppServer server;
    std::atomic<int> slowRuns{0};
};

TEST_F(TcpClientTest, HandshakeGivesBufferSizeAndNumberThenAnswersACall)
{
    TVKTCPClient client(FastIntervals());
    auto context = client.AddDataConnection("127.0.0.1", server.Port());
    ASSERT_TRUE(context->WaitReady(10000));
    {
        auto fields = context->Fields();
        EXPECT_EQ(fields->ServerBufferSize, server.Server().Settings().RecvBufferSize);
        EXPECT_GT(fields->DNA, 0);
        EXPECT_EQ(fields->State, TLinkState::Idle);
        EXPECT_EQ(fields->TransferState, 0);
    }

    const double before = vk::toOleDate(QDateTime::currentDateTime());
    const auto reply = Call(client, *context, "GetServerDateTime();");
    ASSERT_TRUE(reply.has_value());
    const QByteArray plain = XorHexDecode(*reply, WireKey::Reply);
    ASSERT_TRUE(plain.startsWith("Result:")) << plain.constData();
    const double served = GetResultValue("Result", plain).toDouble();
    EXPECT_NEAR(served, before, 1.0 / 24 / 60); // within a minute
}

TEST_F(TcpClientTest, TenMegabytesEachWayArriveByteExact)
{
    TVKTCPClient client(FastIntervals());
    auto context = client.AddDataConnection("127.0.0.1", server.Port());

    // Printable bytes with line feeds, colons and semicolons among them: the
    // reply chunks then hold line ends and separators.
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789:.\n";
    QByteArray data(10 * 1024 * 1024, Qt::Uninitialized);
    auto *random = QRandomGenerator::global();
    for (char &c : data)
        c = alphabet[random->bounded(int(sizeof alphabet - 1))];

    const auto reply = Call(client, *context, "BigEcho(DATA:" + data + ";;);", 120000);
    ASSERT_TRUE(reply.has_value());
    QByteArray expected = data;
    std::reverse(expected.begin(), expected.end());
    ASSERT_EQ(reply->size(), expected.size());
    EXPECT_TRUE(*reply == expected);
}

TEST_F(TcpClientTest, CallLongerThanKeepAliveIntervalGetsItsReplyOnce)
{
    TTcpIntervals intervals = FastIntervals();
    intervals.KeepAliveInterval = 150; // several probes while the server works
    TVKTCPClient client(intervals);
    auto context = client.AddDataConnection("127.0.0.1", server.Port());
    const auto reply = Call(client, *context, "Slow();");
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(*reply, "Result:1;;");
    EXPECT_EQ(slowRuns.load(), 1);
    // The connection kept its number through the probes.
    EXPECT_EQ(server.Server().NumberCount(), 1u);
}

struct Desktop {
    // The receivers outlive the client that posts to them.
    MessageLog mainWindow;
    MessageLog messageThread;
    TVKTCPClient client{FastIntervals()};

    Desktop(const QString &account, const QString &user, quint16 port)
    {
        client.DesktopIdentity = [account, user] { return std::pair(account, user); };
        client.SetMainWindow(&mainWindow);
        client.SetMessageThread(&messageThread);
        client.OpenMessageConnection("127.0.0.1", port);
    }
};

TEST_F(TcpClientTest, DesktopLineReachesOtherDesktopsOfTheSameAccountOnly)
{
    Desktop sender("0001", "u1", server.Port());
    Desktop colleague("0001", "u2", server.Port());
    Desktop stranger("0002", "u3", server.Port());
    ASSERT_TRUE(WaitFor([&] { return server.Server().MessageConnectionCount() == 3; }));

    sender.client.SendDesktopLine(QStringLiteral("MESSAGE:添加; VKI:7;"));
    ASSERT_TRUE(WaitFor([&] { return colleague.messageThread.Count(vk::WM_DATACHANGED) == 1; }));
    // Give a wrong delivery the time to show up.
    WaitFor([] { return false; }, 300);

    const auto received = colleague.messageThread.Entries();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].WParam, 10);
    const QString line = vk::fromGb18030(XorHexDecode(received[0].Line, WireKey::Reply));
    EXPECT_TRUE(line.contains(QStringLiteral(";DBNAME:0001;"))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("USERID:u1;"))) << line.toStdString();
    EXPECT_TRUE(line.endsWith(QStringLiteral("MESSAGE:添加;VKI:7;"))) << line.toStdString(); // blanks removed
    EXPECT_EQ(stranger.messageThread.Entries().size(), 0u);
    // Nothing comes back to the sender through the relay: it hears its own line from itself, in plain text.
    const auto own = sender.messageThread.Entries();
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0].WParam, vk::DataChangedOwnLine);
    EXPECT_EQ(vk::fromGb18030(own[0].Line), QStringLiteral(u"DBNAME:0001;USERID:u1;MESSAGE:添加;VKI:7;"));
}

TEST_F(TcpClientTest, SysUpdateGivesEachDesktopExactlyOneMainCommand)
{
    Desktop first("0001", "u1", server.Port());
    Desktop second("0002", "u2", server.Port());
    ASSERT_TRUE(WaitFor([&] { return server.Server().MessageConnectionCount() == 2; }));

    EXPECT_EQ(server.Server().BroadcastSysUpdate(), 2);
    ASSERT_TRUE(WaitFor([&] {
        return first.mainWindow.Count(vk::WM_MAINCOMMAND) == 1 && second.mainWindow.Count(vk::WM_MAINCOMMAND) == 1;
    }));
    WaitFor([] { return false; }, 200);
    for (Desktop *desktop : {&first, &second}) {
        const auto entries = desktop->mainWindow.Entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].WParam, 1);
        EXPECT_EQ(desktop->messageThread.Entries().size(), 0u);
    }
}

TEST_F(TcpClientTest, ClosedConnectionEndsItsNumberOnTheServer)
{
    TVKTCPClient client(FastIntervals());
    auto context = client.AddDataConnection("127.0.0.1", server.Port());
    ASSERT_TRUE(context->WaitReady(10000));
    ASSERT_EQ(server.Server().NumberCount(), 1u);
    client.CloseConnection(context);
    EXPECT_EQ(client.ConnectionCount(), 0u);
    EXPECT_TRUE(WaitFor([&] { return server.Server().NumberCount() == 0; }));
}

} // namespace

namespace {

TEST_F(TcpClientTest, ConnectionHandleOutlivesItsCloseAndItsClient)
{
    TVKTCPClient::Connection context;
    {
        TVKTCPClient client(FastIntervals());
        context = client.AddDataConnection("127.0.0.1", server.Port());
        ASSERT_TRUE(context->WaitReady(10000));
        client.CloseConnection(context);
        client.CloseConnection(context); // a second close finds nothing to do
        EXPECT_EQ(context->Owner(), &client);
    }
    // Whoever still holds the handle holds a quiet connection, not a dangling one.
    EXPECT_EQ(context->Owner(), nullptr);
    EXPECT_FALSE(context->Connected());
    EXPECT_FALSE(context->PostWSASend("GetConnDNA"));
    context->ConnectASync();
    context->RequestDisconnect();
    EXPECT_FALSE(context->WaitReply(0));
}

} // namespace
