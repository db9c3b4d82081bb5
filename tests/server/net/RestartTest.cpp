// Exactly once across a restart: a write that ran but whose reply was not
// fetched is answered from the reply journal by the restarted server, which
// still knows the connection number, whether the client comes back asking
// for the reply or uploading the request again.
#include "support/WireClient.h"

#include "app/ServerAssembly.h"
#include "net/AppServer.h"
#include "net/RequestBuffer.h"
#include "protocol/CallText.h"
#include "protocol/WireKeys.h"
#include "protocol/XorHex.h"
#include "tsql/Session.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

namespace {

QByteArray Packed(const char *text)
{
    return XorHexEncode(QByteArray(text), WireKey::PackedData);
}

QByteArray BillBatch(const QByteArray &sql)
{
    return "UpDataBill(DBNAME:VK;;ExecType:VarArrayS:" + Packed("ExecSQL") +
           "VarArrayS; ;;;;SQLSTR:VarArrayS:" + XorHexEncode(sql, WireKey::PackedData) +
           "VarArrayS; ;;;;Delta:VarArray:VarArray; ;;);";
}

QByteArray Exec(const QByteArray &sql)
{
    return CallText("ExecSQLDB")
        .arg("DBNAME", QByteArray("VK"))
        .arg("SQLSTR", XorHexEncode(sql, WireKey::SqlText))
        .text();
}

QByteArray Var(const QByteArray &sql)
{
    return CallText("GetVar").arg("SQLSTR", XorHexEncode(sql, WireKey::SqlText)).text();
}

std::unique_ptr<appserver::AppServer> StartServer(const QString &folder)
{
    auto server = std::make_unique<appserver::AppServer>();
    server->SetLogSink({});
    appserver::AssembleServer(*server, folder);
    server->Start("127.0.0.1", 0);
    return server;
}

qint64 Rows(const QString &folder, int key)
{
    appserver::tsql::Session session(folder, QStringLiteral("VK"));
    const auto result = session.execute(QStringLiteral("SELECT COUNT(*) FROM T WHERE K = %1").arg(key));
    return result.ok ? result.resultSets.front().rows.front().front().toInt() : -1;
}

TEST(ServerRestart, AWriteRunsOnceWhenTheServerRestartsBeforeItsReplyIsFetched)
{
    QTemporaryDir dir;
    {
        auto server = StartServer(dir.path());
        WireClient client(server->Port());
        ASSERT_TRUE(client.Handshake());
        ASSERT_TRUE(client.Call(Exec("CREATE TABLE T (K int)")).has_value());
    }
    enum class Call { Bill, Exec, Var };
    struct Case {
        const char *What;
        Call Kind;
        bool UploadAgain; // the client had not seen the upload's last acknowledgement
    };
    const Case cases[] = {
        {"bill batch, reply asked for again", Call::Bill, false},
        {"bill batch, request uploaded again", Call::Bill, true},
        {"SQL call, reply asked for again", Call::Exec, false},
        {"SQL call, request uploaded again", Call::Exec, true},
        {"value call that writes, reply asked for again", Call::Var, false},
        {"value call that writes, request uploaded again", Call::Var, true},
    };
    int key = 0;
    for (const Case &c : cases) {
        ++key;
        const QByteArray sql = "INSERT INTO T (K) VALUES (" + QByteArray::number(key) + ")";
        const QByteArray call = c.Kind == Call::Bill   ? BillBatch(sql)
                                : c.Kind == Call::Exec ? Exec(sql)
                                                       : Var(sql + " SELECT COUNT(*) FROM T");
        std::int64_t dna = 0;
        {
            auto server = StartServer(dir.path());
            WireClient client(server->Port());
            ASSERT_TRUE(client.Handshake());
            dna = client.DNA();
            ASSERT_TRUE(client.Upload(WireClient::Payload(call), true)) << c.What;
            for (int i = 0; i < 500 && server->CallsRun() == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ASSERT_EQ(server->CallsRun(), 1u) << c.What;
        } // the server stops before the reply is fetched
        ASSERT_EQ(Rows(dir.path(), key), 1) << c.What;

        auto restarted = StartServer(dir.path());
        WireClient client(restarted->Port());
        EXPECT_EQ(client.Resume(dna), "OK") << c.What;
        std::optional<std::string> reply;
        if (c.UploadAgain) {
            ASSERT_TRUE(client.Upload(WireClient::Payload(call))) << c.What;
        } else {
            client.Send("LONDBUF");
        }
        reply = client.Download();
        ASSERT_TRUE(reply.has_value()) << c.What;
        const QByteArray text = c.Kind == Call::Bill ? QByteArray::fromStdString(*reply)
                                                     : XorHexDecode(QByteArray::fromStdString(*reply), WireKey::Reply);
        EXPECT_TRUE(text.startsWith(c.Kind == Call::Var ? "Result:" : "Result:1;;"))
            << c.What << ": " << text.toStdString();
        EXPECT_EQ(Rows(dir.path(), key), 1) << c.What;

        // The next request on the number runs as a new one.
        EXPECT_TRUE(client.Call(call).has_value());
        EXPECT_EQ(Rows(dir.path(), key), 2) << c.What;
    }
}

// A call that may write but committed nothing has nothing to answer again after a restart: the
// journal keeps the number's last write, marked delivered.
TEST(ServerRestart, AReadLeavesTheJournalWithTheLastWrite)
{
    QTemporaryDir dir;
    auto server = StartServer(dir.path());
    WireClient client(server->Port());
    ASSERT_TRUE(client.Handshake());
    const QByteArray write = Exec("CREATE TABLE T (K int)");
    ASSERT_TRUE(client.Call(write).has_value());
    for (const QByteArray &read : {Var("SELECT COUNT(*) FROM T"), Exec("SELECT K FROM T")})
        ASSERT_TRUE(client.Call(read).has_value());

    appserver::tsql::Session journal(dir.path(), QStringLiteral("AppServerJournal"));
    const QString query = QStringLiteral("SELECT Digest, Delivered FROM Replies WHERE DNA = %1").arg(client.DNA());
    auto kept = journal.execute(query);
    // The delivery is marked on the call pool, after the reply went out.
    for (int i = 0; i < 500 && kept.ok && !kept.resultSets.front().rows.empty() &&
                    kept.resultSets.front().rows.front()[1].toInt() == 0;
         ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        kept = journal.execute(query);
    }
    ASSERT_TRUE(kept.ok && kept.resultSets.size() == 1 && kept.resultSets.front().rows.size() == 1);
    const auto &row = kept.resultSets.front().rows.front();
    EXPECT_EQ(QByteArray::fromHex(row[0].toString().toLatin1()), appserver::CallDigest(write));
    EXPECT_EQ(row[1].toInt(), 1);
}

// The journal keeps requests by their SHA-256: a digest written before a restart or by another
// build must still match. Sizes around the hash's 64-byte blocks and a bill save's size.
TEST(ServerRestart, ACallsDigestIsTheSha256OfItsText)
{
    for (const qsizetype size : {0, 1, 55, 56, 63, 64, 65, 127, 128, 1000, 47000}) {
        QByteArray text(size, Qt::Uninitialized);
        for (qsizetype i = 0; i < size; ++i)
            text[i] = char(i * 31 + 7);
        EXPECT_EQ(appserver::CallDigest(text), QCryptographicHash::hash(text, QCryptographicHash::Sha256)) << size;
    }
}

// Each stop leaves the listening loop's cancelled accept holding a socket made on the
// next connection's loop, whichever that is: the loops must be freed in an order that
// lets it close there (AddressSanitizer saw a use after free at a loaded machine's stop).
TEST(ServerRestart, StoppingWithTheNextAcceptOnAnyLoopFreesEveryLoopCleanly)
{
    // Servers stop side by side, so that a stopping thread is often overtaken.
    std::vector<std::thread> stoppers;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t)
        stoppers.emplace_back([&failures] {
            for (int round = 0; round < 50; ++round) {
                appserver::TransportSettings settings;
                settings.IoThreads = 4;
                settings.CallThreads = 1;
                appserver::AppServer server(settings);
                server.SetLogSink({});
                server.Start("127.0.0.1", 0);
                std::vector<std::unique_ptr<WireClient>> clients;
                for (int i = 0; i < round % 4; ++i) {
                    clients.push_back(std::make_unique<WireClient>(server.Port()));
                    if (!clients.back()->Handshake())
                        ++failures;
                }
                server.Stop();
            }
        });
    for (std::thread &stopper : stoppers)
        stopper.join();
    EXPECT_EQ(failures.load(), 0);
}

} // namespace
