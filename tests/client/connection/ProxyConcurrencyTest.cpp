// Many clients at once: 50 proxies on their own threads, 200 mixed calls each,
// against one appserver. No call may fail, and no reply may reach another
// request than its own. A worker's call on a client that goes while it waits ends then.
#include "ProxyFixture.h"

#include "dataset/Packet.h"

#include <asio.hpp>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

TEST_F(ProxyFixture, FiftyClientsTwoHundredMixedCallsEach)
{
    Sql("ACC_C", QStringLiteral("create table Hits (T int, I int)"));
    constexpr int Clients = 50;
    constexpr int Calls = 200;
    std::atomic<int> failures{0};
    std::vector<std::string> firstFailure(Clients);
    std::vector<std::thread> threads;
    for (int t = 0; t < Clients; ++t) {
        threads.emplace_back([&, t] {
            ProxyPtr proxy = NewProxy();
            const auto fail = [&](const std::string &what) {
                if (failures++ == 0 || firstFailure[t].empty())
                    firstFailure[t] = what;
            };
            for (int i = 0; i < Calls; ++i) {
                const QString tag = QStringLiteral("c%1-%2").arg(t).arg(i);
                try {
                    switch (i % 4) {
                    case 0:
                        if (proxy->GetVar(QStringLiteral("select N'") + tag + QLatin1Char('\'')).toString() != tag)
                            fail("GetVar " + tag.toStdString());
                        break;
                    case 1:
                        if (!proxy->ExecSQLDB(QStringLiteral("ACC_C"),
                                              QStringLiteral("insert into Hits values (%1, %2)").arg(t).arg(i)))
                            fail("ExecSQLDB " + tag.toStdString());
                        break;
                    case 2: {
                        const vk::Variant packet = proxy->OpenDataDB(
                            QStringLiteral("ACC_C"), QStringLiteral("select %1 as T, %2 as I").arg(t).arg(i));
                        const vk::Packet rows = vk::readPacket(packet.toBytes());
                        if (rows.rows.size() != 1 || rows.rows[0].values[0].toInt() != t ||
                            rows.rows[0].values[1].toInt() != i)
                            fail("OpenDataDB " + tag.toStdString());
                        break;
                    }
                    default:
                        if (proxy->GetServerDateTime() <= 0)
                            fail("GetServerDateTime " + tag.toStdString());
                    }
                } catch (const std::exception &e) {
                    fail(tag.toStdString() + ": " + e.what());
                }
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    for (const std::string &what : firstFailure)
        EXPECT_TRUE(what.empty()) << what;
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(proxy_->GetVarDB(QStringLiteral("ACC_C"), QStringLiteral("select count(*) from Hits")).toInt(),
              Clients * Calls / 4);
}

// The program ends while a worker (a pick's lock thread) still waits for its connection's
// handshake: the call fails once the client is gone instead of waiting out its limit, so the
// program's wait for its workers is not held up. The server takes the connection and never
// answers.
TEST_F(ProxyFixture, AWorkersCallEndsWhenItsClientGoes)
{
    asio::io_context io;
    asio::ip::tcp::acceptor silent(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    auto client = std::make_unique<TVKTCPClient>();
    ProxyPtr worker(new TKQW);
    worker->Address = QStringLiteral("127.0.0.1:%1").arg(silent.local_endpoint().port());
    worker->ConnectPauseMs = 0;
    worker->ReplyTimeLimitMs = 120000;
    worker->Connect(*client);
    auto call = std::async(std::launch::async, [&worker] {
        return worker->ExecSQLDB(QStringLiteral("ACC_C"), QStringLiteral("SELECT 1"));
    });
    EXPECT_EQ(call.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    client.reset();
    ASSERT_EQ(call.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_FALSE(call.get());
}
