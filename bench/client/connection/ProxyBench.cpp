// A 20 000-row x 20-column query from the proxy call to a loaded dataset,
// through the TCP client and appserver, beside the SQLite library running the
// same query on the same database file (every cell read as text), the two run
// in interleaved pairs. Prints both and the ratio's min, median and max.
#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "connection/UnitTCPClient.h"
#include "dataset/DataSet.h"
#include "net/ServerMemory.h"
#include "peer/PeerRatio.h"
#include "peer/SqlitePeer.h"
#include "support/TestAppServer.h"
#include "tsql/Session.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include <sys/resource.h>

namespace {

constexpr int Rows = 20000;
const QString Query = QStringLiteral("select * from Big");

struct Fixture {
    appserver::testing::TestAppServer server;
    TKQWRef proxy;
    QString file;

    Fixture()
    {
        server.Start();
        appserver::tsql::Session::createDatabase(server.DataDir(), QStringLiteral("BENCH"));
        file = QDir(server.DataDir()).filePath(QStringLiteral("BENCH.db"));
        appserver::tsql::Session session(server.DataDir(), QStringLiteral("BENCH"));
        QString create = QStringLiteral("create table Big (ID int primary key");
        for (int c = 1; c < 20; ++c) {
            static const char *types[] = {"nvarchar(20)", "decimal(18,2)", "datetime", "float", "int"};
            create += QStringLiteral(", C%1 %2").arg(c).arg(QString::fromLatin1(types[c % 5]));
        }
        session.execute(create + QLatin1Char(')'));
        session.begin();
        for (int start = 0; start < Rows; start += 500) {
            QString batch;
            for (int r = start; r < start + 500; ++r) {
                QString row = QStringLiteral("insert into Big values (%1").arg(r);
                for (int c = 1; c < 20; ++c) {
                    switch (c % 5) {
                    case 0: row += QStringLiteral(", N'名称%1-%2'").arg(r).arg(c); break;
                    case 1: row += QStringLiteral(", %1.25").arg(r % 1000); break;
                    case 2:
                        row += QStringLiteral(", '2024-%1-%2 10:%3:00'")
                                   .arg(1 + r % 12, 2, 10, QLatin1Char('0'))
                                   .arg(1 + r % 28, 2, 10, QLatin1Char('0'))
                                   .arg(r % 60, 2, 10, QLatin1Char('0'));
                        break;
                    case 3: row += QStringLiteral(", %1.5").arg(r); break;
                    default: row += QStringLiteral(", %1").arg(r * c); break;
                    }
                }
                batch += row + QStringLiteral(")\r");
            }
            const auto result = session.execute(batch);
            if (!result.ok)
                std::fprintf(stderr, "fill failed: %s\n", qPrintable(result.error.text()));
        }
        session.commit();
        TcpClient = new TVKTCPClient();
        proxy = TKQWRef(new TKQW);
        proxy->Address = server.Address();
        proxy->ConnectPauseMs = 0;
        proxy->Connect();
        // Steady state is measured: the first calls also pay for the process
        // growing its heap and for the file reaching the page cache, and the
        // first call on each of the server's call threads for that thread's heap.
        const int callThreads = std::max(4, int(std::thread::hardware_concurrency()));
        for (int i = 0; i < 2 * callThreads; ++i)
            proxy->OpenDataDB(QStringLiteral("BENCH"), Query);
    }
    ~Fixture()
    {
        proxy.reset();
        delete TcpClient;
        TcpClient = nullptr;
    }
};

Fixture &Shared()
{
    static Fixture fixture;
    return fixture;
}

// Of all threads, client and server: the CPU time and the page faults (memory
// taken fresh from the system) per call, steadier than the time on a busy machine.
double proxyCpuSeconds = 0;
double proxyFaults = 0;
double callSeconds = 0;
double proxySeconds = 0;
double datasetBytes = 0;
double packetBytes = 0;
bench::PeerRatio pairs;

struct ProcessUsage {
    double cpu = 0;
    double faults = 0;
};

ProcessUsage Usage()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return {seconds(usage.ru_utime) + seconds(usage.ru_stime), double(usage.ru_minflt + usage.ru_majflt)};
}

// One proxy call to a loaded dataset; seconds, or a negative value when it went wrong.
double proxyRun(Fixture &f, double *call = nullptr)
{
    const auto start = std::chrono::steady_clock::now();
    const vk::Variant packet = f.proxy->OpenDataDB(QStringLiteral("BENCH"), Query);
    const auto called = std::chrono::steady_clock::now();
    vk::DataSet dataset;
    dataset.setData(packet.toBytes());
    if (dataset.recordCount() != Rows)
        return -1;
    datasetBytes = double(dataset.memoryBytes());
    packetBytes = double(packet.toBytes().size());
    if (call)
        *call = std::chrono::duration<double>(called - start).count();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ProxyQueryToDataset(benchmark::State &state)
{
    Fixture &f = Shared();
    double total = 0;
    double callTotal = 0;
    const ProcessUsage before = Usage();
    for (auto _ : state) {
        double call = 0;
        const double seconds = proxyRun(f, &call);
        if (seconds < 0) {
            state.SkipWithError("wrong row count");
            break;
        }
        total += seconds;
        callTotal += call;
    }
    const ProcessUsage after = Usage();
    if (state.iterations() > 0) {
        proxyCpuSeconds = (after.cpu - before.cpu) / double(state.iterations());
        proxyFaults = (after.faults - before.faults) / double(state.iterations());
        proxySeconds = total / double(state.iterations());
        callSeconds = callTotal / double(state.iterations());
    }
}
BENCHMARK(BM_ProxyQueryToDataset)->Unit(benchmark::kMillisecond)->Iterations(10);

// The proxy and the library peer in turn, one pair per iteration.
void BM_ProxyBesideSqlite(benchmark::State &state)
{
    Fixture &f = Shared();
    bench::SqlitePeer peer(f.file.toStdString());
    const std::string query = Query.toStdString();
    peer.run(query); // the peer's first run also warms its page cache
    for (auto _ : state) {
        const double ours = proxyRun(f);
        long rows = 0;
        const double theirs = peer.run(query, &rows);
        if (ours < 0 || rows != Rows) {
            state.SkipWithError("wrong row count");
            break;
        }
        pairs.add(ours, theirs);
    }
}
BENCHMARK(BM_ProxyBesideSqlite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(15);

// The round trip of a small call, for scale: most calls of the windows are small.
void BM_SmallCall(benchmark::State &state)
{
    Fixture &f = Shared();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.proxy->GetVar(QStringLiteral("select 1")));
}
BENCHMARK(BM_SmallCall)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The server runs in this process: it gets the allocator settings the server
    // program makes at start-up, or every big reply would pay for memory going
    // back to the system and being faulted in again.
    appserver::KeepReplyMemory();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (proxyCpuSeconds > 0)
        std::printf("proxy call, all threads: %.1f ms of CPU, %.0f page faults\n", proxyCpuSeconds * 1000, proxyFaults);
    if (proxySeconds > 0)
        std::printf("proxy %.1f ms (call %.1f ms, dataset load %.1f ms)\n", proxySeconds * 1000, callSeconds * 1000,
                    (proxySeconds - callSeconds) * 1000);
    if (packetBytes > 0)
        std::printf("dataset memory beside its packet: %.0f / %.0f bytes, ratio %.2f (goal <= 1.25)\n", datasetBytes,
                    packetBytes, datasetBytes / packetBytes);
    pairs.print("proxy query beside the SQLite library", "sqlite3", 1.5);
    benchmark::Shutdown();
    return 0;
}
