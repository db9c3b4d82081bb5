// A 10 MB reply through the TCP client and the appserver on loopback, beside
// a plain loopback socket copy of the same hex bytes, also in interleaved
// pairs; prints the throughput ratio (plain socket's time over the client's)
// with its min, median and max.
#include "connection/UnitTCPClient.h"
#include "net/AppServer.h"
#include "peer/PeerRatio.h"
#include "protocol/WireKeys.h"
#include "protocol/XorHex.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <asio.hpp>

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <thread>

namespace {

constexpr int kReplySize = 10 * 1024 * 1024;

const QByteArray &HexReply()
{
    static const QByteArray reply = [] {
        QByteArray raw(kReplySize / 2, Qt::Uninitialized);
        std::mt19937 random(1);
        for (char &c : raw)
            c = char(random());
        return XorHexEncode(raw, WireKey::DataPacket);
    }();
    return reply;
}

// The client's road: a call whose 10 MB reply comes back through the chunked
// protocol and the TCP client.
struct ClientRoad {
    appserver::AppServer server;
    TVKTCPClient client;
    TVKTCPClient::Connection context;
    QByteArray payload = "VKSERVER:" + XorHexEncode("BenchReply();", WireKey::Request);
    bool ready = false;

    ClientRoad()
    {
        server.SetLogSink({});
        server.Calls().Register("BenchReply", [](const appserver::CallContext &) { return HexReply(); });
        const auto port = server.Start("127.0.0.1", 0);
        context = client.AddDataConnection("127.0.0.1", port);
        ready = context->WaitReady(10000);
    }
    // Seconds for one reply, or a negative value when it went wrong.
    double run()
    {
        const auto start = std::chrono::steady_clock::now();
        client.StartRequest(*context, payload);
        context->WaitReply(-1);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return context->Fields()->ReplyText.size() == kReplySize ? seconds : -1;
    }
};

// The peer: the same bytes written whole on one loopback socket and read whole.
struct PlainRoad {
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor{io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
    asio::ip::tcp::socket socket{io};
    std::thread sender;
    QByteArray received = QByteArray(kReplySize, Qt::Uninitialized);

    PlainRoad()
    {
        sender = std::thread([this] {
            asio::ip::tcp::socket peer(io);
            acceptor.accept(peer);
            peer.set_option(asio::ip::tcp::no_delay(true));
            char go = 0;
            asio::error_code error;
            while (asio::read(peer, asio::buffer(&go, 1), error) == 1 && !error)
                asio::write(peer, asio::buffer(HexReply().constData(), std::size_t(HexReply().size())), error);
        });
        socket.connect(acceptor.local_endpoint());
        socket.set_option(asio::ip::tcp::no_delay(true));
    }
    ~PlainRoad()
    {
        socket.close();
        sender.join();
    }
    double run()
    {
        const auto start = std::chrono::steady_clock::now();
        asio::write(socket, asio::buffer("g", 1));
        asio::read(socket, asio::buffer(received.data(), std::size_t(received.size())));
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

bench::PeerRatio pairs;

void BM_ReplyThroughClient(benchmark::State &state)
{
    ClientRoad road;
    if (!road.ready) {
        state.SkipWithError("no handshake");
        return;
    }
    for (auto _ : state) {
        if (road.run() < 0)
            state.SkipWithError("reply of the wrong size");
    }
    state.SetBytesProcessed(state.iterations() * kReplySize);
}

void BM_PlainLoopbackCopy(benchmark::State &state)
{
    PlainRoad road;
    for (auto _ : state)
        road.run();
    state.SetBytesProcessed(state.iterations() * kReplySize);
}

// The client and the plain socket in turn, one pair per iteration.
void BM_ClientBesidePlainSocket(benchmark::State &state)
{
    ClientRoad client;
    PlainRoad plain;
    if (!client.ready) {
        state.SkipWithError("no handshake");
        return;
    }
    client.run(); // the first reply also grows the buffers of both ends
    plain.run();
    for (auto _ : state) {
        const double ours = client.run();
        const double theirs = plain.run();
        if (ours < 0) {
            state.SkipWithError("reply of the wrong size");
            break;
        }
        pairs.add(ours, theirs);
    }
}

BENCHMARK(BM_ReplyThroughClient)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_PlainLoopbackCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ClientBesidePlainSocket)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(41);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    pairs.print("10 MB reply through the client, throughput beside a plain loopback socket", "plain socket", 0.5,
                false);
    benchmark::Shutdown();
    return 0;
}
