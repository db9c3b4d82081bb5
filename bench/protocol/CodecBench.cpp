// Throughput of the keyed hex codec beside a warm memcpy of the same bytes
// (10 MiB). The "ratio" counter of each codec run is its byte rate over
// memcpy's; the goal is at least 0.5. "bound" is the best a codec can do by
// the bytes it moves: encode reads N and writes 2N, decode reads 2N and
// writes N, where memcpy reads N and writes N, so about two thirds. Times
// include the allocation of the codec's result, as callers pay it in a client or
// server process (whose allocator keeps reply-sized blocks).
#include "protocol/ReplyMemory.h"
#include "protocol/WireKeys.h"
#include "protocol/XorHex.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

namespace {

constexpr qsizetype Size = 10 * 1024 * 1024;

QByteArray sampleBytes()
{
    QByteArray b(Size, Qt::Uninitialized);
    for (qsizetype i = 0; i < Size; ++i)
        b[i] = char((i * 2654435761u) >> 13);
    return b;
}

using Clock = std::chrono::steady_clock;

// Each codec iteration also times a memcpy of the same bytes, so that the ratio
// compares the two under the same machine load. Both sides are timed warm: one
// untimed run of each right before its timed run brings its buffers back into
// the caches and page tables after the other side's traffic, as the separate
// BM_Memcpy run has them. The codec's result block is the same heap block each
// time (KeepReplyBlocks), as memcpy's target is the same buffer.
struct Timing {
    QByteArray from = sampleBytes();
    QByteArray to = QByteArray(Size, Qt::Uninitialized);
    double codec = 0;
    double copy = 0;

    void copyOnce()
    {
        std::memcpy(to.data(), from.constData(), Size);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    // Returns the codec's seconds, the benchmark's manual iteration time.
    template <typename Codec>
    double run(Codec codec_)
    {
        codec_();
        auto t0 = Clock::now();
        codec_();
        auto t1 = Clock::now();
        copyOnce();
        auto t2 = Clock::now();
        copyOnce();
        auto t3 = Clock::now();
        codec += std::chrono::duration<double>(t1 - t0).count();
        copy += std::chrono::duration<double>(t3 - t2).count();
        return std::chrono::duration<double>(t1 - t0).count();
    }
    void report(benchmark::State &state) const
    {
        state.SetBytesProcessed(state.iterations() * Size);
        state.counters["ratio"] = copy / codec; // codec throughput / warm memcpy throughput
        state.counters["bound"] = 2.0 / 3.0;    // bytes memcpy moves / bytes the codec moves
        state.counters["codec_ms"] = 1000 * codec / double(state.iterations());
        state.counters["copy_ms"] = 1000 * copy / double(state.iterations());
    }
};

void BM_Memcpy(benchmark::State &state)
{
    const QByteArray from = sampleBytes();
    QByteArray to(Size, Qt::Uninitialized);
    for (auto _ : state) {
        std::memcpy(to.data(), from.constData(), Size);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * Size);
}

void BM_XorHexEncode(benchmark::State &state)
{
    Timing timing;
    for (auto _ : state)
        state.SetIterationTime(timing.run([&] {
            QByteArray hex = XorHexEncode(timing.from, WireKey::Request);
            benchmark::DoNotOptimize(hex.data());
        }));
    timing.report(state);
}

// Counted in decoded bytes, the same bytes memcpy moves.
void BM_XorHexDecode(benchmark::State &state)
{
    Timing timing;
    const QByteArray hex = XorHexEncode(timing.from, WireKey::Reply);
    for (auto _ : state)
        state.SetIterationTime(timing.run([&] {
            QByteArray bytes = XorHexDecode(hex, WireKey::Reply);
            benchmark::DoNotOptimize(bytes.data());
        }));
    timing.report(state);
}

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
// Timed by the codec's own runs (the untimed warm-up and the memcpys are left out).
BENCHMARK(BM_XorHexEncode)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XorHexDecode)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // As the client's TCP client and the server program set it at start-up.
    KeepReplyBlocks();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
