// The reference application server's transport: it listens on one address,
// speaks the line protocol on every accepted socket with its own I/O threads,
// runs calls from the call table on a pool of call threads and relays the
// desktop lines of the message connections.
//
// Use: construct, register calls in Calls(), Start(), and Stop() (or destroy).
#pragma once

#include "net/LoopUsers.h"
#include "net/ServerCore.h"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace appserver {

class AppServer {
public:
    explicit AppServer(TransportSettings settings = {});
    ~AppServer();
    AppServer(const AppServer &) = delete;
    AppServer &operator=(const AppServer &) = delete;

    // Register calls before Start; registering later is safe too.
    CallTable &Calls() { return core_.Calls; }
    // Replaces where the log lines go (before Start).
    void SetLogSink(LogSink sink) { core_.Log.SetSink(std::move(sink)); }
    void WriteLog(const std::string &line) const { core_.Log.Write(line); }
    const TransportSettings &Settings() const { return core_.Settings; }

    // Binds and starts listening; port 0 picks a free one. Returns the bound
    // port. Throws std::system_error when the address cannot be bound.
    std::uint16_t Start(const std::string &address, std::uint16_t port);
    // Closes the listener and every connection and joins all threads. Calls
    // already running finish first.
    void Stop();
    std::uint16_t Port() const { return port_; }

    // Sends "SYSUPDATE" on every registered message connection; returns how many.
    int BroadcastSysUpdate();

    // Counters for tests and logs.
    std::uint64_t CallsRun() const { return core_.CallsRun.load(); }
    // The calls' own handling time so far, from the decoded request to the reply handed over.
    std::uint64_t CallNanos() const { return core_.CallNanos.load(); }
    std::size_t NumberCount() const { return core_.Exchanges.Count(); }
    int ConnectionCount() const { return core_.Connections.load(); }
    std::size_t MessageConnectionCount() const { return core_.Relay.Count(); }
    MessageRelay::Held RelayHolding() const { return core_.Relay.Holding(); }

private:
    void accept();
    void acceptLater();
    void scheduleSweep();

    // The next connection's event loop: its place (0 the listening loop).
    unsigned nextLoop();
    asio::io_context &loopAt(unsigned at);

    ServerCore core_;
    // Each I/O thread runs an event loop of its own (the first also listens and keeps the
    // timers) and each connection lives on one: an event is handled by the thread that waited
    // for it, without waking another to wait for the next.
    // The other loops are declared first so that they outlive the listening loop: its last,
    // cancelled accept may still hold a socket made on one of them, freed with the loop.
    std::vector<std::unique_ptr<asio::io_context>> moreLoops_;
    asio::io_context io_{1};
    unsigned nextLoop_ = 0;                             // on the listening loop only
    std::vector<std::shared_ptr<LoopUsers>> loopUsers_; // by place
    std::unique_ptr<asio::ip::tcp::acceptor> acceptor_;
    std::unique_ptr<asio::steady_timer> sweepTimer_;
    std::unique_ptr<asio::steady_timer> acceptTimer_;
    bool outOfFiles_ = false; // logged once per burst
    bool overConnections_ = false;
    std::vector<std::thread> threads_;
    std::vector<std::weak_ptr<class ClientConnection>> connections_;
    std::mutex connectionsLock_;
    std::uint16_t port_ = 0;
    bool running_ = false;
};

} // namespace appserver
