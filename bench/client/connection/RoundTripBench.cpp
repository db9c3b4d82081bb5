// The fixed cost of one server call: a one-row select through the proxy, the
// TCP client and an in-process appserver on loopback, waited for on the GUI
// thread as a window waits (and on another thread) on a desktop as it stands
// after login, beside one line echoed on a plain loopback socket and the same
// select in the SQLite library. The
// client's call takes four exchanges (announce, upload, working word,
// download), so four echoes are its transport's bound: an empty call should
// cost no more than five times that.
#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "connection/UnitTCPClient.h"
#include "peer/CallOverhead.h"
#include "peer/PeerRatio.h"
#include "peer/DesktopSession.h"
#include "peer/LoopbackEcho.h"
#include "support/TestAppServer.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

const QString OneRow = QStringLiteral("SELECT 1");
using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Runs work on a thread of its own while the GUI thread goes on taking events, as the program's
// does: a call off the GUI thread sends its busy cursor to the wait window, which lives there.
void offGuiThread(const std::function<void()> &work)
{
    std::atomic<bool> done{false};
    std::thread thread([&] {
        work();
        done = true;
        // Wakes the wait below.
        QMetaObject::invokeMethod(
            qApp, [] {}, Qt::QueuedConnection);
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    thread.join();
}

struct ClientRoad {
    appserver::testing::TestAppServer server;
    std::unique_ptr<TVKTCPClient> tcp;
    TKQW *proxy = nullptr;
    std::unique_ptr<bench::AfterLogin> desktop;
    bool ready = false;

    ClientRoad()
    {
        // A call that does nothing: what is left of its time is the transport's. It is short work,
        // answered on the connection's strand; its twin goes through the call pool as a select does.
        const auto empty = [](const appserver::CallContext &) { return QByteArray("00"); };
        server.Calls().Register("BenchEmpty", empty, appserver::CallKind{true, false});
        server.Calls().Register("BenchEmptyPooled", empty);
        server.Start();
        bench::SignInDemo();
        tcp = std::make_unique<TVKTCPClient>();
        proxy = bench::ConnectProxy(*tcp, server, COMPANIES);
        desktop = std::make_unique<bench::AfterLogin>(*proxy);
        ready = proxy->DataContext->WaitReady(10000) && run() > 0;
    }
    ~ClientRoad()
    {
        desktop.reset();
        proxy->Release();
        tcp.reset();
    }
    // Runs the GUI thread's events until what the strip's thread relayed so far has been applied.
    void drain()
    {
        bool done = false;
        QMetaObject::invokeMethod(
            desktop->StripThread(),
            [&done] {
                QMetaObject::invokeMethod(
                    qApp, [&done] { done = true; }, Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    // Seconds for one call that does nothing on the server, or a negative value when it went wrong.
    double runEmpty(const QByteArray &call = "BenchEmpty();")
    {
        QByteArray reply;
        const auto start = Clock::now();
        return proxy->CallServer(call, false, reply) && reply == "00" ? seconds(start) : -1;
    }
    bench::CallOverhead::Reading reading()
    {
        return {proxy->RequestNanos(), proxy->RequestCount(), server.Server().CallNanos(), proxy->EventNanos()};
    }
    // Seconds for one select, or a negative value when it went wrong.
    double run()
    {
        const auto start = Clock::now();
        const vk::Variant value = proxy->GetVar(OneRow);
        const double took = seconds(start);
        return value.toString() == QStringLiteral("1") ? took : -1;
    }
};

// A call with no work on the server, from a thread of its own.
void BM_EmptyCallOffGuiThread(benchmark::State &state)
{
    ClientRoad client;
    if (!client.ready) {
        state.SkipWithError("no reply from the server");
        return;
    }
    for (auto _ : state) {
        double took = 0;
        offGuiThread([&] { took = client.runEmpty(); });
        if (took < 0) {
            state.SkipWithError("wrong reply");
            break;
        }
        state.SetIterationTime(took);
    }
}

struct SqliteRoad {
    sqlite3 *db = nullptr;
    SqliteRoad() { sqlite3_open(":memory:", &db); }
    ~SqliteRoad() { sqlite3_close(db); }
    double run()
    {
        const auto start = Clock::now();
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(db, "SELECT 1", -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW)
            benchmark::DoNotOptimize(sqlite3_column_int(statement, 0));
        sqlite3_finalize(statement);
        return seconds(start);
    }
};

bench::PeerRatio emptyPairs;
bench::PeerRatio echoPairs;
bench::PeerRatio sqlitePairs;
bench::PeerRatio pooledPairs;
bench::CallOverhead emptyOverhead;
bench::CallOverhead pooledOverhead;
bench::CallOverhead selectOverhead;

// On the GUI thread, as a window's call waits: pumping events between looks.
void BM_OneRowSelectOnGuiThread(benchmark::State &state)
{
    ClientRoad client;
    bench::LoopbackEcho echo;
    SqliteRoad sqlite;
    if (!client.ready) {
        state.SkipWithError("no reply from the server");
        return;
    }
    for (auto _ : state) {
        selectOverhead.begin(client.reading());
        const double ours = client.run();
        if (ours < 0) {
            state.SkipWithError("wrong reply");
            break;
        }
        selectOverhead.end(client.reading());
        echoPairs.add(ours, echo.run(4));
        sqlitePairs.add(ours, sqlite.run());
        emptyOverhead.begin(client.reading());
        emptyPairs.add(client.runEmpty(), echo.run(4));
        emptyOverhead.end(client.reading());
        pooledOverhead.begin(client.reading());
        pooledPairs.add(client.runEmpty("BenchEmptyPooled();"), echo.run(4));
        pooledOverhead.end(client.reading());
    }
}

bench::CallOverhead shownWaitOverhead;
std::vector<double> shownWaitActions;

// An action that shows the wait (busy cursor, strip on screen) around a few calls, as a save or a
// list's opening does, timed to the end of the events it leaves (the strip's changes applied).
void BM_CallsInsideAShownWait(benchmark::State &state)
{
    constexpr int Calls = 6;
    ClientRoad client;
    if (!client.ready) {
        state.SkipWithError("no reply from the server");
        return;
    }
    for (auto _ : state) {
        const auto start = Clock::now();
        shownWaitOverhead.begin(client.reading());
        client.proxy->WaitDisplay->ShowWait();
        bool good = true;
        for (int i = 0; i < Calls; ++i)
            good = client.runEmpty() >= 0 && good;
        client.proxy->WaitDisplay->HideWait();
        shownWaitOverhead.end(client.reading());
        client.drain();
        shownWaitActions.push_back(seconds(start) * 1e3);
        if (!good) {
            state.SkipWithError("wrong reply");
            break;
        }
    }
}

// From a thread of its own, which waits on the connection without pumping.
void BM_OneRowSelectOffGuiThread(benchmark::State &state)
{
    ClientRoad client;
    if (!client.ready) {
        state.SkipWithError("no reply from the server");
        return;
    }
    for (auto _ : state) {
        double took = 0;
        offGuiThread([&] { took = client.run(); });
        if (took < 0) {
            state.SkipWithError("wrong reply");
            break;
        }
        state.SetIterationTime(took);
    }
}

void BM_LoopbackEcho(benchmark::State &state)
{
    bench::LoopbackEcho echo;
    for (auto _ : state)
        echo.run(1);
}

BENCHMARK(BM_OneRowSelectOnGuiThread)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(201);
BENCHMARK(BM_OneRowSelectOffGuiThread)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(201);
BENCHMARK(BM_EmptyCallOffGuiThread)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(201);
BENCHMARK(BM_CallsInsideAShownWait)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(101);
BENCHMARK(BM_LoopbackEcho)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(0.5);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    emptyPairs.print("Empty call through the client on the GUI thread, beside four loopback echoes", "four echoes", 5);
    pooledPairs.print("Empty call on the server's call pool, on the GUI thread, beside four loopback echoes",
                      "four echoes", 0);
    emptyOverhead.print("Empty call");
    pooledOverhead.print("Empty call on the call pool");
    selectOverhead.print("One-row select");
    shownWaitOverhead.print("Empty call inside a shown wait");
    if (!shownWaitActions.empty())
        std::printf("Six empty calls inside a shown wait, to their strip changes applied: median %.3f ms an action "
                    "(informative)\n",
                    bench::Median(shownWaitActions));
    // The select's lines are informative: what a row adds to the empty call, and how far the library alone is.
    echoPairs.print("One-row select through the client on the GUI thread, beside four loopback echoes", "four echoes",
                    0);
    sqlitePairs.print("One-row select through the client on the GUI thread, beside the SQLite library", "sqlite", 0);
    benchmark::Shutdown();
    return 0;
}
