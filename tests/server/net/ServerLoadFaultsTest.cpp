// The server under faults and hostile clients: it keeps accepting after
// running out of file handles, answers a request beyond its bounds with the
// error reply, holds a bounded amount for clients that do not read or that
// ask for numbers without end, announces a reply once per ask, and answers
// short calls on the connection's own thread while every call thread runs long SQL.
#include "RawPeer.h"
#include "support/TestAppServer.h"
#include "support/WireClient.h"

#include "net/ExchangeRegistry.h"
#include "net/RequestBuffer.h"

#include <gtest/gtest.h>

#include <QDir>

#include <sys/resource.h>

#include <atomic>
#include <future>
#include <map>
#include <condition_variable>
#include <mutex>
#include <memory>
#include <random>
#include <thread>

using appserver::CallContext;
using appserver::testing::TestAppServer;

namespace {

// Lowers this process's soft open-file limit for the test's lifetime.
class FileLimit {
public:
    explicit FileLimit(rlim_t soft)
    {
        getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = soft;
        setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~FileLimit() { setrlimit(RLIMIT_NOFILE, &saved_); }

private:
    rlimit saved_{};
};

rlim_t OpenFiles()
{
    return rlim_t(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

template <typename Predicate>
bool WaitFor(Predicate done, int ms = 30000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
}

std::size_t Count(const std::string &text, const std::string &word)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++count;
    return count;
}

TEST(ServerLoadFaults, KeepsAcceptingAfterRunningOutOfFileHandles)
{
    std::unique_ptr<FileLimit> limit;
    std::unique_ptr<TestAppServer> server;
    {
        limit = std::make_unique<FileLimit>(OpenFiles() + 48);
        server = std::make_unique<TestAppServer>();
        server->Start();
    }
    // Clients until this process has no handle left: the server, sharing the
    // limit, runs out while accepting them.
    std::vector<std::unique_ptr<RawPeer>> peers;
    for (int i = 0; i < 200; ++i) {
        try {
            peers.push_back(std::make_unique<RawPeer>(server->Port()));
        } catch (const std::exception &) {
            break;
        }
    }
    ASSERT_LT(peers.size(), 200u);
    const auto logged = [&](const std::string &text) {
        std::size_t count = 0;
        for (const std::string &line : server->LogLines())
            count += line.find(text) != std::string::npos;
        return count;
    };
    ASSERT_TRUE(WaitFor([&] { return logged("out of file handles") > 0; }));
    peers.clear();

    // Everyone left: a new client is served, and the burst was logged once.
    ASSERT_TRUE(WaitFor([&] { return server->Server().ConnectionCount() == 0; }, 30000));
    WireClient client(server->Port());
    ASSERT_TRUE(client.Handshake());
    const auto reply = client.Call("GetVar(SQLSTR:" + XorHexEncode("select 1", WireKey::SqlText) + ";;);");
    ASSERT_TRUE(reply.has_value());
    EXPECT_TRUE(reply->rfind("Result:Error", 0) != 0) << *reply;
    EXPECT_EQ(logged("out of file handles"), 1u);
    EXPECT_GE(logged("accepting again"), 1u);
    server.reset();
}

class BoundedServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        appserver::TransportSettings settings;
        settings.RecvBufferSize = 1000;
        settings.MaxRequestSize = 4000;
        settings.MaxQueuedBytes = 4096;
        settings.CallThreads = 1;
        server = std::make_unique<TestAppServer>(settings);
        server->Calls().Register("Count", [this](const CallContext &) {
            ++runs;
            return QByteArray("Result:1;;");
        });
        // The future is taken here once: a handler that took it after the test let go would wait for ever.
        released = release.get_future().share();
        server->Calls().Register("Slow", [this](const CallContext &) {
            slowStarted.set_value();
            released.wait();
            return QByteArray("Result:slow;;");
        });
        server->Calls().Register("Jitter", [this](const CallContext &) {
            std::this_thread::sleep_for(std::chrono::microseconds(jitter.load()));
            return QByteArray(102, 'x');
        });
        server->Start();
    }
    void TearDown() override
    {
        if (released.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            release.set_value();
        server.reset();
    }

    std::unique_ptr<TestAppServer> server;
    std::atomic<int> runs{0};
    std::atomic<int> jitter{0};
    std::promise<void> slowStarted;
    std::promise<void> release;
    std::shared_future<void> released;
};

TEST_F(BoundedServer, RequestsBeyondTheBoundsOrNotDecodingWholeGetTheErrorReplyAndRunNothing)
{
    WireClient client(server->Port());
    ASSERT_TRUE(client.Handshake());
    // Beyond the size bound: acknowledged whole without an upload, answered
    // with the error reply, and the connection goes on.
    client.Send("IVKBUF:5000\r\n");
    EXPECT_EQ(client.Line(), "IVKGO:5000");
    client.Send("VKBUFFOVER;");
    EXPECT_EQ(client.Download(), "Result:Error;;");

    // A request whose hex breaks off in the middle runs nothing.
    std::string broken = WireClient::Payload("Count();");
    broken.replace(15, 2, "ZZ");
    ASSERT_TRUE(client.Upload(broken));
    EXPECT_EQ(client.Download(), "Result:Error;;");
    EXPECT_EQ(client.Call("Count();"), "Result:1;;");
    EXPECT_EQ(runs.load(), 1);
}

TEST_F(BoundedServer, NumbersAskedAgainAndAgainOnOneConnectionAreNotKept)
{
    RawPeer peer(server->Port());
    std::string asks;
    for (int i = 0; i < 2000; ++i)
        asks += "GetConnDNA";
    peer.Send(asks);
    peer.ReadUntil("\n", 200);
    ASSERT_TRUE(WaitFor([&] { return Count(peer.ReadUntil("zzz", 50), "VKCONDNA") == 2000; }));
    EXPECT_LE(server->Server().NumberCount(), 2u);
}

TEST_F(BoundedServer, AClientThatDoesNotReadItsAnswersIsNotReadEither)
{
    // Handshake texts by the megabyte, none of the answers read: once the
    // answers pile up the server stops taking more, so the sending stalls
    // long before all of it is out. The client's small receive buffer and
    // answers longer than the texts keep what the kernel holds small.
    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    socket.open(asio::ip::tcp::v4());
    socket.set_option(asio::socket_base::receive_buffer_size(4096));
    socket.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), server->Port()));
    socket.non_blocking(true);
    std::string asks;
    for (int i = 0; i < 20000; ++i)
        asks += "GetConnDNA";
    std::size_t sent = 0;
    const std::size_t total = 600 * asks.size(); // 120 MB
    auto stalledSince = std::chrono::steady_clock::now();
    while (sent < total && std::chrono::steady_clock::now() - stalledSince < std::chrono::milliseconds(500)) {
        asio::error_code error;
        const std::size_t offset = sent % asks.size();
        const std::size_t count = socket.write_some(asio::buffer(asks.data() + offset, asks.size() - offset), error);
        if (error == asio::error::would_block) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        ASSERT_FALSE(error) << error.message();
        sent += count;
        stalledSince = std::chrono::steady_clock::now();
    }
    EXPECT_LT(sent, total / 4) << "the server went on reading a client that reads nothing";
    EXPECT_LE(server->Server().NumberCount(), 2u);
}

TEST_F(BoundedServer, ShortCallsAreAnsweredWhileEveryCallThreadRunsLongSql)
{
    // One call thread, held by a slow call; the server's time still comes.
    WireClient slow(server->Port());
    ASSERT_TRUE(slow.Handshake());
    ASSERT_TRUE(slow.Upload(WireClient::Payload("Slow();")));
    slowStarted.get_future().wait();

    WireClient quick(server->Port());
    ASSERT_TRUE(quick.Handshake());
    const auto time = quick.Call("GetServerDateTime();");
    ASSERT_TRUE(time.has_value());
    EXPECT_NE(XorHexDecode(QByteArray::fromStdString(*time), WireKey::Reply).indexOf("Result:"), -1);

    release.set_value();
    EXPECT_EQ(slow.Download(), "Result:slow;;");
}

TEST(CallLanes, ShortCallsAreAnsweredOnTheConnectionsOwnThreadAndTheRestOnTheCallPool)
{
    // One I/O thread, which logs each connect: the thread a short call ran on
    // must be that one, with no hand-off; anything else must not hold it.
    appserver::TransportSettings settings;
    settings.IoThreads = 1;
    TestAppServer server(settings);
    std::mutex lock;
    std::thread::id ioThread;
    std::map<std::string, std::thread::id> ranOn;
    server.Server().SetLogSink([&](const std::string &line) {
        if (line.rfind("connect ", 0) == 0) {
            std::lock_guard guard(lock);
            ioThread = std::this_thread::get_id();
        }
    });
    const struct {
        const char *Name;
        appserver::CallKind Kind;
        bool OnIoThread;
        int Padding = 0; // bytes of an argument nobody reads
    } cases[] = {
        {"Clock", {true, false}, true},
        {"Select", {false, false}, false},
        {"Change", {false, true}, false},
        {"ShortButJournalled", {true, true}, false}, // the journal writes to disk
        {"ShortButHuge", {true, false}, false, 200000},
    };
    for (const auto &call : cases)
        server.Calls().Register(
            call.Name,
            [&, name = std::string(call.Name)](const CallContext &) {
                std::lock_guard guard(lock);
                ranOn[name] = std::this_thread::get_id();
                return QByteArray("Result:1;;");
            },
            call.Kind);
    server.Start();
    WireClient client(server.Port());
    ASSERT_TRUE(client.Handshake());
    for (const auto &call : cases) {
        const QByteArray text = QByteArray(call.Name) + "(Pad:" + QByteArray(call.Padding, 'p') + ";;);";
        EXPECT_EQ(client.Call(text), "Result:1;;") << call.Name;
        std::lock_guard guard(lock);
        ASSERT_TRUE(ranOn.count(call.Name)) << call.Name;
        EXPECT_EQ(ranOn[call.Name] == ioThread, call.OnIoThread) << call.Name;
    }
}

TEST(CallLanes, AQuickCallRunsOnItsConnectionsThreadWhileNoOtherConnectionSharesThatThread)
{
    // Two I/O threads, the first of which also listens: a connection goes to the one serving
    // fewer, so the first client has the second thread to itself, and the next shares it.
    appserver::TransportSettings settings;
    settings.IoThreads = 2;
    TestAppServer server(settings);
    std::mutex lock;
    std::thread::id last;
    const struct {
        const char *Name;
        appserver::CallKind Kind;
        std::chrono::milliseconds Takes;
    } calls[] = {
        {"Clock", {true, false}, std::chrono::milliseconds(0)},
        {"Change", {false, true}, std::chrono::milliseconds(0)},
        {"Report", {false, false}, std::chrono::milliseconds(20)},
    };
    for (const auto &call : calls)
        server.Calls().Register(
            call.Name,
            [&, takes = call.Takes](const CallContext &) {
                std::this_thread::sleep_for(takes);
                std::lock_guard guard(lock);
                last = std::this_thread::get_id();
                return QByteArray("Result:1;;");
            },
            call.Kind);
    server.Start();
    const auto ranOn = [&](WireClient &client, const char *call) {
        EXPECT_EQ(client.Call(QByteArray(call) + "();"), "Result:1;;") << call;
        std::lock_guard guard(lock);
        return last;
    };
    // On a loaded machine a call of no work can still take longer than the quick bound once.
    const auto settlesOn = [&](WireClient &client, const char *call, std::thread::id thread) {
        for (int tries = 0; tries < 50; ++tries)
            if (ranOn(client, call) == thread)
                return true;
        return false;
    };
    WireClient a(server.Port());
    ASSERT_TRUE(a.Handshake());
    const std::thread::id aThread = ranOn(a, "Clock"); // a short call runs on its connection's thread
    EXPECT_NE(ranOn(a, "Change"), aThread) << "never run before: it may be long";
    EXPECT_TRUE(settlesOn(a, "Change", aThread)) << "quick last time, and alone";
    EXPECT_NE(ranOn(a, "Report"), aThread);
    EXPECT_NE(ranOn(a, "Report"), aThread) << "slow last time";
    {
        WireClient b(server.Port());
        ASSERT_TRUE(b.Handshake());
        ASSERT_EQ(ranOn(b, "Clock"), aThread) << "b went to the listening thread, not to the emptier one";
        EXPECT_NE(ranOn(a, "Change"), aThread) << "beside another connection";
        EXPECT_NE(ranOn(b, "Change"), aThread) << "beside another connection";
        b.Disconnect();
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (server.Server().ConnectionCount() > 1 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(server.Server().ConnectionCount(), 1);
    EXPECT_TRUE(settlesOn(a, "Change", aThread)) << "alone again once the other left";
}

TEST(CallLanes, ANewConnectionDoesNotWaitForAQuickCallThatIsLongThisTime)
{
    // A call quick last time runs on its connection's thread; this time it waits to be let go.
    // Connections made meanwhile must be answered at once, whichever loop they would have had.
    appserver::TransportSettings settings;
    settings.IoThreads = 2;
    TestAppServer server(settings);
    std::mutex lock;
    std::condition_variable changed;
    bool hold = false, entered = false, released = false, gaveUp = false;
    server.Calls().Register(
        "Change",
        [&](const CallContext &) {
            std::unique_lock guard(lock);
            if (hold) {
                entered = true;
                changed.notify_all();
                gaveUp = !changed.wait_for(guard, std::chrono::seconds(5), [&] { return released; });
            }
            return QByteArray("Result:1;;");
        },
        appserver::CallKind{false, true});
    server.Start();
    WireClient a(server.Port());
    ASSERT_TRUE(a.Handshake());
    ASSERT_EQ(a.Call("Change();"), "Result:1;;");
    ASSERT_EQ(a.Call("Change();"), "Result:1;;"); // quick now
    {
        std::lock_guard guard(lock);
        hold = true;
    }
    std::optional<std::string> held;
    std::thread caller([&] { held = a.Call("Change();"); });
    {
        std::unique_lock guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(10), [&] { return entered; }));
    }
    for (int i = 0; i < 3; ++i) {
        WireClient other(server.Port());
        EXPECT_TRUE(other.Handshake()) << i;
        std::lock_guard guard(lock);
        EXPECT_FALSE(gaveUp) << "connection " << i << " waited for the held call";
    }
    {
        std::lock_guard guard(lock);
        released = true;
        changed.notify_all();
    }
    caller.join();
    EXPECT_EQ(held, "Result:1;;");
}

TEST_F(BoundedServer, TheReplyIsAnnouncedOncePerAskAndNothingComesBetweenItsChunks)
{
    // The client's keep-alive lands while the call finishes: it resumes the
    // number on the same socket and asks again with "LONDBUF". Whatever the
    // order, the first announcement after its ask is the reply, and once it
    // asked for the chunks nothing else arrives.
    std::mt19937 random(7);
    WireClient client(server->Port());
    ASSERT_TRUE(client.Handshake());
    const std::int64_t dna = client.DNA();
    for (int round = 0; round < 150; ++round) {
        jitter = int(random() % 1500);
        ASSERT_TRUE(client.Upload(WireClient::Payload("Jitter();"), true));
        client.Send("VKBUFFOVER;");
        if (random() % 2)
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 1500));
        client.Send("RecConnDNA:" + std::to_string(dna) + "\r");
        // Lines up to "OK" belong to the first ask; the reader skips them.
        for (auto line = client.Line(); line && *line != "OK"; line = client.Line()) {
        }
        client.Send("LONDBUF");
        const auto reply = client.Download();
        ASSERT_TRUE(reply.has_value()) << "round " << round;
        EXPECT_EQ(*reply, std::string(102, 'x')) << "round " << round;
        const std::string after = client.Pending(round == 0 ? 100 : 2);
        ASSERT_EQ(after, "") << "round " << round;
    }
}

TEST_F(BoundedServer, ACallThatEndsWhileItsReplyIsAskedForIsAnnouncedAllTheSame)
{
    // The call thread announces a reply itself when the client already asked; the call's end
    // falls here anywhere around the ask, which the strand is still answering.
    std::mt19937 random(11);
    std::atomic<int> spin{0};
    server->Calls().Register("Spin", [&spin](const CallContext &) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(spin.load());
        while (std::chrono::steady_clock::now() < until) {
        }
        return QByteArray("Result:spun;;");
    });
    WireClient client(server->Port());
    ASSERT_TRUE(client.Handshake());
    for (int round = 0; round < 1000; ++round) {
        spin = int(random() % 300);
        const auto reply = client.Call("Spin();");
        ASSERT_TRUE(reply.has_value()) << "round " << round;
        EXPECT_EQ(*reply, "Result:spun;;") << "round " << round;
    }
}

TEST(ServerBounds, UploadsBeyondTheThresholdSpillToAFileAndDecodeWholeOrNotAtAll)
{
    appserver::RequestBudget budget;
    budget.SpillThreshold = 64;
    budget.MemoryLimit = 100;
    budget.SpillLimit = 1 << 24;
    const QByteArray text = QByteArray("Big(A:") + QByteArray(3 << 20, 'a') + ";;);";
    const std::string payload = WireClient::Payload(text);

    appserver::RequestBuffer big;
    ASSERT_TRUE(big.Reserve(budget, std::int64_t(payload.size())));
    EXPECT_TRUE(big.Spilled());
    for (std::size_t at = 0; at < payload.size(); at += 1000)
        ASSERT_TRUE(big.Append(payload.data() + at, std::int64_t(std::min<std::size_t>(1000, payload.size() - at))));
    EXPECT_EQ(budget.InMemory.load(), 0);
    QByteArray decoded, digest;
    ASSERT_TRUE(big.DecodeCall(WireKey::Request, decoded, digest));
    EXPECT_EQ(decoded, text);
    EXPECT_EQ(digest.size(), 32);

    // A bad pair far into a spilled request, and in a small one in memory.
    for (const std::int64_t threshold : {std::int64_t(64), std::int64_t(1) << 30}) {
        budget.SpillThreshold = threshold;
        budget.MemoryLimit = std::int64_t(1) << 30;
        std::string damaged = payload;
        damaged[payload.size() - 3000] = 'G';
        appserver::RequestBuffer buffer;
        ASSERT_TRUE(buffer.Reserve(budget, std::int64_t(damaged.size())));
        ASSERT_TRUE(buffer.Append(damaged.data(), std::int64_t(damaged.size())));
        EXPECT_FALSE(buffer.DecodeCall(WireKey::Request, decoded, digest)) << threshold;
    }
    // The wrapper is looked at in memory and in a file: a request without it decodes to nothing.
    const std::string small = WireClient::Payload("Small();");
    for (const std::int64_t threshold : {std::int64_t(1), std::int64_t(1) << 30}) {
        budget.SpillThreshold = threshold;
        for (const std::size_t cut : {std::size_t(0), std::size_t(2)}) {
            std::string unwrapped = small;
            unwrapped[cut] = unwrapped[cut] == 'x' ? 'y' : 'x';
            for (const std::string &bytes : {small, unwrapped}) {
                appserver::RequestBuffer request;
                ASSERT_TRUE(request.Reserve(budget, std::int64_t(bytes.size())));
                EXPECT_EQ(request.Spilled(), threshold == 1);
                ASSERT_TRUE(request.Append(bytes.data(), std::int64_t(bytes.size())));
                EXPECT_EQ(request.DecodeCall(WireKey::Request, decoded, digest), bytes == small) << threshold;
                EXPECT_EQ(decoded, bytes == small ? QByteArray("Small();") : QByteArray()) << threshold;
            }
        }
    }
    big.Release();
    EXPECT_EQ(budget.Spilled.load(), 0);
    EXPECT_EQ(budget.InMemory.load(), 0);

    // Past the spill bound the request is refused.
    budget.SpillLimit = 1000;
    budget.SpillThreshold = 64;
    appserver::RequestBuffer refused;
    EXPECT_FALSE(refused.Reserve(budget, 5000));
    EXPECT_EQ(budget.Spilled.load(), 0);
}

TEST(ServerBounds, NumbersOfClientsThatLeftAreForgottenOldestFirstPastTheBounds)
{
    appserver::ExchangeRegistry registry;
    registry.SetBounds({std::chrono::hours(1), 3, 150});
    std::vector<std::int64_t> forgotten;
    std::vector<std::shared_ptr<appserver::Exchange>> numbers;
    for (int i = 0; i < 3; ++i) {
        numbers.push_back(registry.Create(forgotten));
        numbers.back()->Detach(nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A fourth number makes room by forgetting the oldest.
    ASSERT_NE(registry.Create(forgotten), nullptr);
    EXPECT_EQ(forgotten, std::vector<std::int64_t>{numbers[0]->DNA});
    EXPECT_EQ(registry.Count(), 3u);

    // Replies held for clients that left: beyond the bound the oldest go.
    for (int i = 1; i < 3; ++i) {
        numbers[std::size_t(i)]->Announce(0, 10);
        numbers[std::size_t(i)]->Finish(QByteArray(100, 'r'), false);
    }
    EXPECT_EQ(registry.Sweep(), std::vector<std::int64_t>{numbers[1]->DNA});
    EXPECT_NE(registry.Find(numbers[2]->DNA), nullptr);
}

} // namespace
