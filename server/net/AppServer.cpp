// Listener, threads and shutdown of the server's transport.
#include "net/AppServer.h"

#include "net/ClientConnection.h"

#include "protocol/WireKeys.h"
#include "protocol/WireWords.h"

#include <asio/executor_work_guard.hpp>
#include <asio/ip/address.hpp>
#include <asio/post.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <future>
#include <utility>
#include <vector>

namespace appserver {

AppServer::AppServer(TransportSettings settings)
{
    core_.Settings = settings;
}

AppServer::~AppServer()
{
    Stop();
}

std::uint16_t AppServer::Start(const std::string &address, std::uint16_t port)
{
    if (running_)
        return port_;
    const TransportSettings &settings = core_.Settings;
    if (settings.RecvBufferSize <= WireConst::ChunkFrameReserve)
        throw std::invalid_argument("receive buffer size must exceed 60");
    core_.Budget.SpillThreshold = settings.SpillThreshold;
    core_.Budget.MemoryLimit = settings.MaxRequestMemory;
    core_.Budget.SpillLimit = settings.MaxSpilledBytes;
    core_.Exchanges.SetBounds(
        {settings.NumberLinger, std::size_t(std::max(1, settings.MaxNumbers)), settings.MaxLeftReplyBytes});
    const asio::ip::tcp::endpoint endpoint(asio::ip::make_address(address), port);
    acceptor_ = std::make_unique<asio::ip::tcp::acceptor>(io_);
    acceptor_->open(endpoint.protocol());
    acceptor_->set_option(asio::ip::tcp::acceptor::reuse_address(true));
    acceptor_->bind(endpoint);
    acceptor_->listen();
    port_ = acceptor_->local_endpoint().port();
    // SQL calls wait on the disk as much as on the processor: at least four,
    // more on a larger machine. Short calls run on their connection's strand.
    const int callThreads =
        settings.CallThreads > 0 ? settings.CallThreads : std::max(4, int(std::thread::hardware_concurrency()));
    core_.CallPool = std::make_unique<CallThreads>(callThreads);
    sweepTimer_ = std::make_unique<asio::steady_timer>(io_);
    acceptTimer_ = std::make_unique<asio::steady_timer>(io_);
    for (int i = 1; i < settings.IoThreads; ++i) {
        moreLoops_.push_back(std::make_unique<asio::io_context>(1));
        // A loop makes its event handles with its first socket or timer: made now, so that a
        // connection accepted when the process is out of file handles does not fail making them.
        const asio::steady_timer handles(*moreLoops_.back());
    }
    loopUsers_.clear();
    for (std::size_t i = 0; i <= moreLoops_.size(); ++i)
        loopUsers_.push_back(std::make_shared<LoopUsers>());
    loopUsers_[0]->Count = 1; // the listener and the timers
    running_ = true;
    accept();
    scheduleSweep();
    threads_.emplace_back([this] { io_.run(); });
    for (auto &loop : moreLoops_)
        threads_.emplace_back([&loop = *loop] {
            const auto work = asio::make_work_guard(loop);
            loop.run();
        });
    core_.Log.Write("listening on " + address + ":" + std::to_string(port_) + " (" + std::to_string(callThreads) +
                    " call threads)");
    return port_;
}

void AppServer::accept()
{
    acceptor_->async_accept(
        asio::make_strand(io_), [this](const asio::error_code &error, asio::ip::tcp::socket socket) {
            if (error == asio::error::operation_aborted || !acceptor_->is_open())
                return; // the acceptor was closed
            if (error == asio::error::no_descriptors || error.value() == ENFILE || error == asio::error::no_memory ||
                error == asio::error::no_buffer_space) {
                // Out of file handles: the client stays in the listen queue. Idle
                // SQL sessions give theirs back, and accepting resumes shortly.
                if (!outOfFiles_)
                    core_.Log.Write("out of file handles (" + error.message() +
                                    "): closing idle SQL sessions, accepting again shortly");
                outOfFiles_ = true;
                if (auto shed = core_.Calls.Hooks().ShedFiles)
                    core_.CallPool->Post(shed);
                acceptLater();
                return;
            }
            if (error) {
                core_.Log.Write("accept failed: " + error.message());
                accept();
                return;
            }
            if (outOfFiles_) {
                outOfFiles_ = false;
                core_.Log.Write("accepting again");
            }
            if (core_.Connections.load() >= core_.Settings.MaxConnections) {
                if (!overConnections_)
                    core_.Log.Write("too many connections: new ones are closed at once");
                overConnections_ = true;
                asio::error_code ignored;
                socket.close(ignored);
                accept();
                return;
            }
            overConnections_ = false;
            // The loop is chosen now, not when the accept was started: a loop whose thread
            // has begun a call since then is passed over.
            const unsigned at = nextLoop();
            asio::ip::tcp::socket placed(loopAt(at));
            if (at == 0) {
                placed = std::move(socket);
            } else {
                asio::error_code moved;
                const auto protocol = socket.local_endpoint(moved).protocol();
                if (!moved) {
                    const auto handle = socket.release(moved);
                    if (!moved)
                        placed.assign(protocol, handle, moved);
                }
                if (moved) {
                    core_.Log.Write("accept failed: " + moved.message());
                    asio::error_code ignored;
                    socket.close(ignored);
                    accept();
                    return;
                }
            }
            auto connection = std::make_shared<ClientConnection>(core_, std::move(placed), loopUsers_[at]);
            {
                std::lock_guard guard(connectionsLock_);
                std::erase_if(connections_, [](const auto &weak) { return weak.expired(); });
                connections_.push_back(connection);
            }
            connection->Start();
            accept();
        });
}

unsigned AppServer::nextLoop()
{
    // The loop serving the fewest connections (the listening loop counts its listener), the
    // first of those in turn: a few clients get a loop each, and their quick calls run there.
    // A loop whose thread runs a call comes last: the new connection would wait for it.
    const unsigned loops = unsigned(loopUsers_.size());
    const auto load = [this](unsigned at) {
        const LoopUsers &users = *loopUsers_[at];
        return std::pair(users.Running.load() > 0, users.Count.load());
    };
    const unsigned first = nextLoop_++ % loops;
    unsigned best = first;
    for (unsigned step = 1; step < loops; ++step) {
        const unsigned at = (first + step) % loops;
        if (load(at) < load(best))
            best = at;
    }
    return best;
}

asio::io_context &AppServer::loopAt(unsigned at)
{
    return at == 0 ? io_ : *moreLoops_[at - 1];
}

void AppServer::acceptLater()
{
    acceptTimer_->expires_after(core_.Settings.AcceptBackoff);
    acceptTimer_->async_wait([this](const asio::error_code &error) {
        if (!error)
            accept();
    });
}

void AppServer::scheduleSweep()
{
    sweepTimer_->expires_after(core_.Settings.SweepPeriod);
    sweepTimer_->async_wait([this](const asio::error_code &error) {
        if (error)
            return;
        core_.NumbersEnded(core_.Exchanges.Sweep());
        if (auto sweep = core_.Calls.Hooks().Sweep)
            core_.CallPool->Post(sweep);
        scheduleSweep();
    });
}

void AppServer::Stop()
{
    if (!running_)
        return;
    running_ = false;
    // Every connection closes on its own loop before the loops stop: a close left queued there kept
    // the socket open, and a desktop on it never learnt to connect again to the next server.
    std::promise<void> closed;
    std::vector<std::future<void>> each;
    asio::post(io_, [this, &closed, &each] {
        asio::error_code ignored;
        acceptor_->close(ignored);
        sweepTimer_->cancel();
        acceptTimer_->cancel();
        std::lock_guard guard(connectionsLock_);
        for (auto &weak : connections_)
            if (auto connection = weak.lock()) {
                auto done = std::make_shared<std::promise<void>>();
                each.push_back(done->get_future());
                connection->CloseForStop([done] { done->set_value(); });
            }
        closed.set_value();
    });
    closed.get_future().wait();
    for (auto &one : each)
        one.wait_for(std::chrono::seconds(10));
    core_.CallPool->Join();
    io_.stop();
    for (auto &loop : moreLoops_)
        loop->stop();
    for (auto &thread : threads_)
        thread.join();
    threads_.clear();
    connections_.clear();
    core_.Log.Write("stopped");
}

void ServerCore::NumbersEnded(std::vector<std::int64_t> numbers)
{
    if (numbers.empty() || !CallPool)
        return;
    if (auto ended = Calls.Hooks().NumberEnded)
        CallPool->Post([ended, numbers = std::move(numbers)] {
            for (const std::int64_t dna : numbers)
                ended(dna);
        });
}

int AppServer::BroadcastSysUpdate()
{
    const int count = core_.Relay.Broadcast(WireWord::SysUpdate + QByteArray(1, '\n'));
    core_.Log.Write(WireWord::SysUpdate + (" sent to " + std::to_string(count) + " desktops"));
    return count;
}

} // namespace appserver
