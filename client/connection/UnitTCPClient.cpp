// The connection kit under the TCP client: Asio I/O threads, sockets with an
// ordered send queue, connect and reconnect, the idle monitor, the keep-alive
// job and the public operations of TVKTCPClient. The protocol handlers live in
// TCPProtocol.cpp.
#include "connection/UnitTCPClient.h"

#include "connection/Delay.h"
#include "connection/LoginContext.h"

#include <asio/bind_executor.hpp>
#include <asio/connect.hpp>
#include <asio/dispatch.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/write.hpp>

#include <chrono>
#include <deque>

TVKTCPClient *TcpClient = nullptr;

namespace {
constexpr std::size_t kReadSize = 1024 * 1024;
}

// Everything Asio of one connection; touched only on its strand.
struct TEchoContext::Link {
    explicit Link(asio::io_context &io)
        : strand(asio::make_strand(io)), resolver(strand), readBuffer(kReadSize)
    {
    }
    asio::strand<asio::io_context::executor_type> strand;
    asio::ip::tcp::resolver resolver;
    std::unique_ptr<asio::ip::tcp::socket> socket;
    std::vector<char> readBuffer;
    std::deque<QByteArray> writes;
    bool writing = false;
    bool closeAfterWrites = false;
    bool connecting = false;
    std::uint64_t generation = 0; // bumped by every connect and drop; stale callbacks compare it
};

struct TVKTCPClient::Kit {
    asio::io_context io;
    asio::executor_work_guard<asio::io_context::executor_type> work{asio::make_work_guard(io)};
    asio::steady_timer monitor{io};
    std::vector<std::thread> threads;
    std::atomic<bool> running{true};
};

namespace {

// Closes the socket of a link and forgets queued sends. On the strand.
void dropLink(TEchoContext &context, TEchoContext::Link &link, std::atomic<bool> &connected)
{
    ++link.generation;
    link.connecting = false;
    link.writing = false;
    link.closeAfterWrites = false;
    link.writes.clear();
    link.resolver.cancel();
    if (link.socket) {
        asio::error_code ignored;
        link.socket->shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        link.socket->close(ignored);
    }
    const bool was = connected.exchange(false);
    if (was)
        context.NotifyChanged();
}

} // namespace

// ---------------------------------------------------------------- TEchoContext

TEchoContext::TEchoContext(TVKTCPClient &owner) : owner_(owner), link_(std::make_unique<Link>(owner.kit_->io)) {}

TEchoContext::~TEchoContext() = default;

void TEchoContext::ConnectASync()
{
    asio::post(link_->strand, [self = shared_from_this()] {
        Link &link = *self->link_;
        if (self->connected_ || link.connecting || !self->owner_.kit_->running)
            return;
        link.connecting = true;
        const std::uint64_t generation = ++link.generation;
        QString host;
        quint16 port = 0;
        {
            auto guard = self->Guard();
            host = self->Host;
            port = self->Port;
        }
        link.socket = std::make_unique<asio::ip::tcp::socket>(link.strand);
        link.resolver.async_resolve(
            host.toStdString(), std::to_string(port),
            asio::bind_executor(link.strand, [self, generation](const asio::error_code &error,
                                                                const asio::ip::tcp::resolver::results_type &found) {
                Link &link = *self->link_;
                if (generation != link.generation)
                    return;
                if (error) {
                    link.connecting = false;
                    return;
                }
                asio::async_connect(
                    *link.socket, found,
                    asio::bind_executor(link.strand, [self, generation](const asio::error_code &error,
                                                                        const asio::ip::tcp::endpoint &) {
                        Link &link = *self->link_;
                        if (generation != link.generation)
                            return;
                        link.connecting = false;
                        if (error) {
                            asio::error_code ignored;
                            link.socket->close(ignored);
                            return;
                        }
                        asio::error_code ignored;
                        link.socket->set_option(asio::ip::tcp::no_delay(true), ignored);
                        link.writes.clear();
                        link.writing = false;
                        link.closeAfterWrites = false;
                        // Text of a broken connection never continues on a new one.
                        self->PartialLine.clear();
                        self->ChunkFill = -1;
                        self->ChunkTrailerAt = -1;
                        self->ActivityTick = TVKTCPClient::TickCount();
                        self->connected_ = true;
                        self->owner_.ContextConnected(*self);
                        if (self->OnConnected)
                            self->OnConnected(*self);
                        self->NotifyChanged();
                        self->owner_.startReading(self, generation);
                    }));
            }));
    });
}

void TVKTCPClient::startReading(const std::shared_ptr<TEchoContext> &context, std::uint64_t generation)
{
    TEchoContext::Link &link = *context->link_;
    link.socket->async_read_some(
        asio::buffer(link.readBuffer),
        asio::bind_executor(link.strand, [context, generation](const asio::error_code &error, std::size_t count) {
            TEchoContext::Link &link = *context->link_;
            if (generation != link.generation)
                return;
            if (error) {
                dropLink(*context, link, context->connected_);
                return;
            }
            context->ActivityTick = TVKTCPClient::TickCount();
            TVKTCPClient &owner = context->owner_;
            if (context->OnReceived)
                context->OnReceived(*context, link.readBuffer.data(), count, 0);
            owner.DataReceived(*context, link.readBuffer.data(), count, 0);
            if (generation == link.generation && context->connected_)
                owner.startReading(context, generation);
        }));
}

void TEchoContext::CheckReconnect()
{
    if (!connected_ && owner_.kit_->running)
        ConnectASync();
}

bool TEchoContext::PostWSASend(const QByteArray &bytes)
{
    if (bytes.isEmpty() || !connected_)
        return false;
    // On the strand already (a handler answering) the send starts at once.
    asio::dispatch(link_->strand, [self = shared_from_this(), bytes] {
        Link &link = *self->link_;
        if (!self->connected_ || link.closeAfterWrites)
            return;
        link.writes.push_back(bytes);
        if (!link.writing)
            self->owner_.writeNext(self);
    });
    return true;
}

void TVKTCPClient::writeNext(const std::shared_ptr<TEchoContext> &context)
{
    TEchoContext::Link &link = *context->link_;
    if (link.writes.empty()) {
        link.writing = false;
        if (link.closeAfterWrites)
            dropLink(*context, link, context->connected_);
        return;
    }
    link.writing = true;
    const std::uint64_t generation = link.generation;
    const QByteArray &front = link.writes.front();
    asio::async_write(*link.socket, asio::buffer(front.constData(), std::size_t(front.size())),
                      asio::bind_executor(link.strand, [context, generation](const asio::error_code &error, std::size_t) {
                          TEchoContext::Link &link = *context->link_;
                          if (generation != link.generation)
                              return;
                          if (error) {
                              dropLink(*context, link, context->connected_);
                              return;
                          }
                          context->ActivityTick = TVKTCPClient::TickCount();
                          link.writes.pop_front();
                          context->owner_.writeNext(context);
                      }));
}

void TEchoContext::RequestDisconnect()
{
    asio::post(link_->strand, [self = shared_from_this()] {
        Link &link = *self->link_;
        if (link.writing)
            link.closeAfterWrites = true;
        else
            dropLink(*self, link, self->connected_);
    });
}

bool TEchoContext::CheckActivityTimeOut(int ms) const
{
    return TVKTCPClient::TickCount() - ActivityTick.load() > ms;
}

void TEchoContext::NotifyChanged()
{
    {
        std::lock_guard guard(mutex_);
    }
    changed_.notify_all();
}

bool TEchoContext::waitUntil(int timeoutMs, const std::function<bool()> &ready)
{
    auto guard = Guard();
    if (timeoutMs < 0) {
        changed_.wait(guard, ready);
        return true;
    }
    return changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs), ready);
}

bool TEchoContext::WaitReply(int timeoutMs)
{
    return waitUntil(timeoutMs, [this] { return ReplyReady; });
}

bool TEchoContext::WaitReady(int timeoutMs)
{
    return waitUntil(timeoutMs, [this] { return StateWord.isEmpty() && DNA != -1; });
}

// ---------------------------------------------------------------- TVKTCPClient

TVKTCPClient::TVKTCPClient(TTcpIntervals intervals, TTcpLimits limits)
    : intervals_(intervals), limits_(limits), kit_(std::make_unique<Kit>())
{
    DelayHook = [](int ms) { Delay(ms); };
    DesktopIdentity = [] { return std::pair<QString, QString>(SDBNAME, VkUser); };
    for (int i = 0; i < 4; ++i)
        kit_->threads.emplace_back([this] { kit_->io.run(); });
    scheduleMonitor();
    keepAliveThread_ = std::thread([this] { keepAlive(); });
}

TVKTCPClient::~TVKTCPClient()
{
    {
        std::lock_guard guard(keepAliveLock_);
        terminated_ = true;
    }
    keepAliveWake_.notify_all();
    if (keepAliveThread_.joinable())
        keepAliveThread_.join();
    kit_->running = false;
    {
        std::lock_guard guard(spinLock_);
        for (auto &context : connections_) {
            context->AutoReconnect = false;
            asio::post(context->link_->strand, [context] { dropLink(*context, *context->link_, context->connected_); });
        }
    }
    asio::post(kit_->io, [this] { kit_->monitor.cancel(); });
    kit_->work.reset();
    for (auto &thread : kit_->threads)
        thread.join();
    connections_.clear();
    messageContext_ = nullptr;
    if (TcpClient == this)
        TcpClient = nullptr;
}

std::int64_t TVKTCPClient::TickCount()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void TVKTCPClient::scheduleMonitor()
{
    kit_->monitor.expires_after(std::chrono::milliseconds(std::max(1, intervals_.IdleCheckPeriod)));
    kit_->monitor.async_wait([this](const asio::error_code &error) {
        if (error || !kit_->running)
            return;
        std::vector<std::shared_ptr<TEchoContext>> contexts;
        {
            std::lock_guard guard(spinLock_);
            contexts = connections_;
        }
        for (auto &context : contexts)
            if (context->OnIdle)
                context->OnIdle(*context);
        scheduleMonitor();
    });
}

TEchoContext *TVKTCPClient::addConnection(const QString &host, quint16 port, std::int64_t dna)
{
    std::lock_guard guard(spinLock_);
    auto context = std::make_shared<TEchoContext>(*this);
    {
        auto fieldGuard = context->Guard();
        context->DNA = dna;
        context->Host = host;
        context->Port = port;
        if (dna == -1)
            context->StateWord = "Begin";
    }
    if (dna == -2) {
        context->OnConnected = [this](TEchoContext &c) { MessageConnected(c); };
        context->OnReceived = [this](TEchoContext &c, const char *bytes, std::size_t count, int error) {
            MessageReceived(c, bytes, count, error);
        };
        messageContext_ = context.get();
    }
    context->AutoReconnect = true;
    context->OnIdle = [this](TEchoContext &c) { CheckIdle(c); };
    connections_.push_back(context);
    context->ConnectASync();
    return context.get();
}

TEchoContext *TVKTCPClient::AddDataConnection(const QString &host, quint16 port)
{
    return addConnection(host, port, -1);
}

TEchoContext *TVKTCPClient::OpenMessageConnection(const QString &host, quint16 port)
{
    return addConnection(host, port, -2);
}

std::size_t TVKTCPClient::ConnectionCount() const
{
    std::lock_guard guard(spinLock_);
    return connections_.size();
}

void TVKTCPClient::CloseConnection(TEchoContext *context)
{
    if (!context)
        return;
    std::lock_guard guard(spinLock_);
    auto found = std::find_if(connections_.begin(), connections_.end(),
                              [context](const auto &item) { return item.get() == context; });
    if (found == connections_.end())
        return;
    context->AutoReconnect = false;
    context->PostWSASend(QByteArrayLiteral("RecClosDNA\n"));
    context->RequestDisconnect();
    std::this_thread::sleep_for(std::chrono::milliseconds(std::max(0, intervals_.CloseWait)));
    if (messageContext_ == context)
        messageContext_ = nullptr;
    connections_.erase(found);
}

void TVKTCPClient::delay(int ms)
{
    if (DelayHook)
        DelayHook(ms);
}

void TVKTCPClient::keepAlive()
{
    while (!terminated_) {
        if (intervals_.KeepAliveInterval > 0) {
            std::lock_guard guard(spinLock_);
            for (auto &context : connections_) {
                if (terminated_)
                    break;
                TEchoContext &c = *context;
                if (c.Connected()) {
                    std::int64_t dna = 0;
                    bool transferring = false;
                    {
                        auto fieldGuard = c.Guard();
                        dna = c.DNA;
                        transferring = c.TransferState >= 1;
                    }
                    // A transfer that is still receiving is alive: probing it
                    // would overwrite its state word in the middle of a chunk.
                    std::int64_t last = c.LastSendTick.load();
                    if (transferring)
                        last = std::max(last, c.ActivityTick.load());
                    if (TickCount() - last <= intervals_.KeepAliveInterval)
                        continue;
                    if (dna == -2) {
                        sendDesktopLine(c, QByteArrayLiteral("Test"));
                        c.LastSendTick = TickCount();
                    } else if (dna != -1 && dna != 0) {
                        QByteArray probe;
                        {
                            auto fieldGuard = c.Guard();
                            c.StateWord = "RecConnDNA:" + QByteArray::number(c.DNA) + "\r";
                            probe = c.StateWord;
                        }
                        if (c.PostWSASend(probe))
                            c.LastSendTick = TickCount();
                        else
                            c.CheckReconnect();
                    }
                } else if (c.AutoReconnect) {
                    quint16 port = 0;
                    {
                        auto fieldGuard = c.Guard();
                        port = c.Port;
                    }
                    if (port != 0 && TickCount() >= c.RetryNotBefore.load())
                        c.CheckReconnect();
                }
            }
        }
        std::unique_lock wait(keepAliveLock_);
        keepAliveWake_.wait_for(wait, std::chrono::milliseconds(std::max(1, intervals_.KeepAliveTick)),
                                [this] { return terminated_.load(); });
    }
}

void TVKTCPClient::CheckIdle(TEchoContext &context)
{
    if (context.CheckActivityTimeOut(intervals_.IdleLimit) && !context.Connected() && context.AutoReconnect
        && TickCount() >= context.RetryNotBefore.load()) {
        context.CheckReconnect();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}
