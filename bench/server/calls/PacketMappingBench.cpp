// A 20 000-row result with exact numbers of every form (decimal of both storage forms, money)
// beside texts, integers, floats and dates: the query into a result set, and the result set
// into a data packet.
#include "calls/PacketMapping.h"
#include "tsql/Session.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace appserver;

namespace {

constexpr int Rows = 20000;
const QString Query = QStringLiteral("select * from Big");

struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<tsql::Session> session;
    tsql::ResultSet result;

    Fixture()
    {
        tsql::Session::createDatabase(dir.path(), QStringLiteral("BENCH"));
        session = std::make_unique<tsql::Session>(dir.path(), QStringLiteral("BENCH"));
        session->execute(
            QStringLiteral("create table Big (ID int primary key, FName nvarchar(20), FPrice decimal(18,2), "
                           "FQty decimal(18,4), FAmount decimal(38,10), FTotal money, FDate datetime, FRate float)"));
        session->begin();
        for (int start = 0; start < Rows; start += 500) {
            QString batch;
            for (int r = start; r < start + 500; ++r) {
                batch +=
                    QStringLiteral(
                        "insert into Big values (%1, N'名称%1', %2.25, %3, %4, %5.1234, '2024-05-01 10:00:00', %1.5)\r")
                        .arg(r)
                        .arg(r % 1000)
                        .arg(r % 7 == 0 ? QString::number(r) : QStringLiteral("%1.0625").arg(r))
                        .arg(QString::number(r) + QStringLiteral("234567890123456789.0123456789"))
                        .arg(r * 13);
            }
            const tsql::BatchResult filled = session->execute(batch);
            if (!filled.ok)
                qFatal("%s", qPrintable(filled.error.text()));
        }
        session->commit();
        result = session->execute(Query).resultSets.front();
    }
};

Fixture &Shared()
{
    static Fixture fixture;
    return fixture;
}

void BM_QueryToResultSet(benchmark::State &state)
{
    Fixture &f = Shared();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.session->execute(Query));
}
BENCHMARK(BM_QueryToResultSet)->Unit(benchmark::kMillisecond);

void BM_ResultSetToPacket(benchmark::State &state)
{
    Fixture &f = Shared();
    for (auto _ : state)
        benchmark::DoNotOptimize(calls::PacketOf(f.result));
}
BENCHMARK(BM_ResultSetToPacket)->Unit(benchmark::kMillisecond);

// A reply's packet of a few rows deflated, as most calls send one: the first `range` rows.
void BM_SmallResultCompressed(benchmark::State &state)
{
    Fixture &f = Shared();
    const tsql::ResultSet small =
        f.session->execute(QStringLiteral("select top %1 * from Big order by ID").arg(state.range(0)))
            .resultSets.front();
    for (auto _ : state)
        benchmark::DoNotOptimize(calls::CompressedPacketOf(small));
}
BENCHMARK(BM_SmallResultCompressed)->Arg(1)->Arg(30)->Arg(300)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
