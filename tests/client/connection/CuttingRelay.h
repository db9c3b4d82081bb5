// A TCP relay between the client and the server that forwards bytes in
// pieces of random size (so lines split and merge at random) and cuts each
// connection at a random byte count or after a random time, until it has made
// the number of cuts asked for. It notes in which phase of a transfer each cut
// fell, from the last client text it forwarded. It can also cut a
// connection, without forwarding it, when the client sends a given text.
#pragma once

// A standard header first: Asio chooses its aligned allocation from what was
// included before it, and must choose as the client's units do (a handler
// allocated by one unit may be freed by another).
#include <cstdlib>

#include <asio.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace tcptest {

class CuttingRelay {
public:
    enum Phase { Handshake, Upload, Working, Download, PhaseCount };

    struct Limits {
        int MaxBytes = 60000; // a connection is cut after 1..MaxBytes forwarded bytes
        int MinMs = 5;        // ... or after MinMs..MaxMs, whichever comes first
        int MaxMs = 120;
        int MaxPiece = 3000; // forwarded pieces are 1..MaxPiece bytes (<= 0: whole reads)
    };

    CuttingRelay(std::uint16_t serverPort, int cuts, Limits limits, unsigned seed);
    ~CuttingRelay();

    // The next `times` client texts holding `text` are not forwarded; their
    // connection is cut instead. Call before the client connects.
    void CutWhenClientSends(std::string text, int times);
    int TriggeredCuts() const { return triggeredCuts_.load(); }
    // The next client text holding `text` is not forwarded: `step` runs on the
    // relay's thread first, then the connection is cut. A step that restarts
    // the server lands exactly between two messages of a transfer.
    void RunAndCutWhenClientSends(std::string text, std::function<void()> step);

    std::uint16_t Port() const { return port_; }
    int Cuts() const { return cuts_.load(); }
    int CutsIn(Phase phase) const { return phaseCuts_[phase].load(); }

private:
    struct Pair;
    void accept();
    void pump(const std::shared_ptr<Pair> &pair, bool fromClient);
    void cut(const std::shared_ptr<Pair> &pair, bool deliberate);
    int random(int low, int high);

    asio::io_context io_;
    asio::ip::tcp::acceptor acceptor_;
    std::uint16_t serverPort_;
    int cutTarget_;
    Limits limits_;
    std::mutex randomLock_;
    std::mt19937 random_;
    std::atomic<int> cuts_{0};
    std::atomic<int> triggeredCuts_{0};
    std::vector<std::pair<std::string, int>> triggers_;                // guarded by randomLock_
    std::vector<std::pair<std::string, std::function<void()>>> steps_; // guarded by randomLock_
    std::atomic<int> phaseCuts_[PhaseCount] = {};
    std::uint16_t port_ = 0;
    std::vector<std::thread> threads_;
};

} // namespace tcptest
