// Taking a received call text apart and asking its keys, as the server does for each call: a
// bill save's four arrays (a 200-line order: about 47 KB of text, most of it hex) and a select
// of a few KB. Each asks the keys the call checks and then those its handler reads.
#include "protocol/CallText.h"
#include "protocol/WireKeys.h"
#include "protocol/XorHex.h"

#include <benchmark/benchmark.h>

namespace {

QByteArray hexOf(qsizetype bytes)
{
    QByteArray plain(bytes, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes; ++i)
        plain[i] = char(' ' + (i * 7) % 90);
    return XorHexEncode(plain, WireKey::Request);
}

void askAll(const QByteArray &text, const std::initializer_list<const char *> &keys, benchmark::State &state)
{
    for (auto _ : state) {
        ParsedCall call;
        ParseCallText(text, call);
        qsizetype seen = 0;
        for (const char *key : keys)
            seen += call.has(key) ? 1 : 0;
        for (const char *key : keys)
            seen += call.value(key).size();
        benchmark::DoNotOptimize(seen);
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}

void BM_SaveCallKeys(benchmark::State &state)
{
    const QByteArray text = "UpDataBill(DBNAME:DEMODATA;;ExecType:" + hexOf(40) + " ;;;;SQLSTR:" + hexOf(600) +
                            " ;;;;Delta:" + hexOf(22000) + " ;;);";
    askAll(text, {"DBNAME", "ExecType", "SQLSTR", "Delta"}, state);
}

void BM_SelectCallKeys(benchmark::State &state)
{
    const QByteArray text = "OpenDataDB(DBNAME:DEMODATA;;SQLSTR:" + hexOf(3000) + ";;);";
    askAll(text, {"DBNAME", "SQLSTR"}, state);
}

} // namespace

BENCHMARK(BM_SaveCallKeys)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SelectCallKeys)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
