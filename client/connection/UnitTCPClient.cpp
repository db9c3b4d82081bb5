// The connection kit under the TCP client: Asio I/O threads, sockets with an
// ordered send queue, connect and reconnect, the idle monitor, the keep-alive
// job and the public operations of TVKTCPClient. The protocol handlers live in
// TCPProtocol.cpp.
#include "connection/UnitTCPClient.h"

#include "connection/LoginContext.h"
#include "forms/Messages.h"
#include "protocol/ReplyMemory.h"
#include "protocol/WireWords.h"

#include <QAbstractEventDispatcher>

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

#include <array>
#include <cassert>
#include <chrono>
#include <deque>
#include <future>
#include <map>
#include <utility>

TVKTCPClient *TcpClient = nullptr;

namespace {
constexpr std::size_t kReadSize = 1024 * 1024;
}

// Everything Asio of one connection; touched only on its strand.
struct TEchoContext::Link {
    explicit Link(asio::io_context &io)
        : strand(asio::make_strand(io))
        , resolver(strand)
        , agendaTimer(strand)
        , readBuffer(kReadSize)
    {}
    asio::strand<asio::io_context::executor_type> strand;
    asio::ip::tcp::resolver resolver;
    std::unique_ptr<asio::ip::tcp::socket> socket;
    // Work due later (delayed sends, notices), in the order it was asked for
    // when due at the same time; one timer waits for the first.
    asio::steady_timer agendaTimer;
    std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> agenda;
    std::vector<char> readBuffer;
    bool connecting = false;
    std::uint64_t generation = 0; // bumped by every connect and drop; stale callbacks compare it

    // The send side, shared with the threads that send: bytes go out from the sender's own
    // thread when nothing is queued before them, so announcing a request does not wake the
    // I/O thread, and an answer from a handler needs no further turn of its loop. Only what
    // the socket does not take at once waits for an asynchronous write on the strand.
    std::mutex writeMutex;
    std::deque<QByteArray> writes; // the front partly sent (writeOffset bytes)
    std::size_t writeOffset = 0;
    bool writing = false;  // the strand sends the queue: a write is under way or asked for
    bool writable = false; // connected: the socket takes sends
    bool closeAfterWrites = false;
    std::uint64_t sendEpoch = 0; // bumped by every drop; a strand job of an older one does nothing
};

// Each I/O thread runs an event loop of its own, and each connection lives on one of them: an
// event is handled by the thread that waited for it. One loop shared by all four threads wakes a
// second thread on every event to wait for the next, which on a busy machine cost more than a
// small call's whole exchange on the wire.
struct TVKTCPClient::Kit {
    static constexpr int Threads = 4;
    struct Loop {
        asio::io_context io{1}; // run by one thread
        asio::executor_work_guard<asio::io_context::executor_type> work{asio::make_work_guard(io)};
        // A loop makes its event handles with its first socket or timer: made with the client, so
        // that a connection opened when the process is out of file handles does not fail making them.
        asio::steady_timer handles{io};
    };
    std::array<Loop, Threads> loops;
    std::atomic<unsigned> nextLoop{0};
    asio::steady_timer monitor{loops[0].io};
    asio::steady_timer keepAlive{loops[0].io};
    std::vector<std::thread> threads;
    std::atomic<bool> running{true};

    // The loop a new connection lives on, in turn.
    asio::io_context &nextIo() { return loops[nextLoop.fetch_add(1) % Threads].io; }
};

namespace {

// Closes the socket of a link and forgets queued sends. On the strand.
void dropLink(TEchoContext &context, TEchoContext::Link &link, std::atomic<bool> &connected)
{
    assert(link.strand.running_in_this_thread());
    ++link.generation;
    link.connecting = false;
    link.resolver.cancel();
    {
        // Closed under the send lock: no thread is in the middle of a send on it.
        std::lock_guard guard(link.writeMutex);
        if (link.socket) {
            asio::error_code ignored;
            link.socket->shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
            link.socket->close(ignored);
        }
        ++link.sendEpoch;
        link.writable = false;
        link.writing = false;
        link.closeAfterWrites = false;
        link.writes.clear();
        link.writeOffset = 0;
    }
    const bool was = connected.exchange(false);
    if (was)
        context.NotifyChanged();
}

// Whether a socket callback still counts: not one of an older link, and no failure (which
// drops the link). On the strand.
bool linkGoesOn(TEchoContext &context, TEchoContext::Link &link, std::atomic<bool> &connected, std::uint64_t generation,
                const asio::error_code &error)
{
    if (generation != link.generation)
        return false;
    if (error)
        dropLink(context, link, connected);
    return !error;
}

} // namespace

// ---------------------------------------------------------------- TEchoContext

QByteArray LinkStateText(TLinkState state, std::int64_t dna)
{
    static constexpr struct {
        TLinkState state;
        const char *text;
    } texts[] = {
        {TLinkState::Idle, ""},
        {TLinkState::Begin, "Begin"},
        {TLinkState::BufferSize, "SERVERSETING;WSARecvBufferSize"},
        {TLinkState::ConnNumber, "GetConnDNA"},
        {TLinkState::Resume, "RecConnDNA:"},
        {TLinkState::Upload, "IVKBUF:"},
        {TLinkState::UploadDone, "VKBUFFOVER;"},
        {TLinkState::Working, "LONDBUF"},
        {TLinkState::Download, "IGETBUF:"},
    };
    static_assert(std::size(texts) == std::size_t(TLinkState::Download) + 1, "one text per state");
    const QByteArray text(texts[std::size_t(state)].text);
    assert(texts[std::size_t(state)].state == state);
    return state == TLinkState::Resume ? text + QByteArray::number(dna) + '\r' : text;
}

TEchoContext::TEchoContext(TVKTCPClient &owner)
    : owner_(&owner)
    , link_(std::make_unique<Link>(owner.kit_->nextIo()))
{}

TEchoContext::~TEchoContext() = default;

TEchoSnapshot TEchoContext::Snapshot()
{
    auto fields = Fields();
    return {fields->State, fields->DNA, fields->TransferState, fields->ReplyReady};
}

bool TEchoContext::TakeReply(QByteArray &reply)
{
    auto fields = Fields();
    if (!fields->ReplyReady)
        return false;
    reply = std::move(fields->ReplyText);
    fields->ReplyText.clear();
    fields->ReplyReady = false;
    return true;
}

void TEchoContext::SetAddress(const QString &host, quint16 port)
{
    auto fields = Fields();
    fields->Host = host;
    fields->Port = port;
}

bool TEchoContext::onStrand() const
{
    return !link_ || link_->strand.running_in_this_thread();
}

void TEchoContext::later(int ms, std::function<void()> fn)
{
    if (!link_)
        return;
    const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, ms));
    asio::dispatch(link_->strand, [self = shared_from_this(), due, fn = std::move(fn)]() mutable {
        Link &link = *self->link_;
        const bool first = link.agenda.empty() || due < link.agenda.begin()->first;
        link.agenda.emplace(due, std::move(fn));
        if (first)
            self->armAgenda();
    });
}

void TEchoContext::armAgenda()
{
    Link &link = *link_;
    assert(link.strand.running_in_this_thread() && !link.agenda.empty());
    // Setting the time cancels a wait armed for a later item.
    link.agendaTimer.expires_at(link.agenda.begin()->first);
    link.agendaTimer.async_wait([self = shared_from_this()](const asio::error_code &error) {
        if (error || !self->link_)
            return;
        Link &link = *self->link_;
        while (!link.agenda.empty() && link.agenda.begin()->first <= std::chrono::steady_clock::now()) {
            auto item = std::move(link.agenda.begin()->second);
            link.agenda.erase(link.agenda.begin());
            item();
        }
        if (!link.agenda.empty())
            self->armAgenda();
    });
}

void TEchoContext::ConnectASync()
{
    if (!link_)
        return;
    asio::post(link_->strand, [self = shared_from_this()] {
        Link &link = *self->link_;
        if (self->connected_ || link.connecting || !self->owner_.load()->kit_->running)
            return;
        link.connecting = true;
        const std::uint64_t generation = ++link.generation;
        QString host;
        quint16 port = 0;
        {
            auto fields = self->Fields();
            host = fields->Host;
            port = fields->Port;
        }
        {
            std::lock_guard guard(link.writeMutex);
            link.socket = std::make_unique<asio::ip::tcp::socket>(link.strand);
        }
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
                        // A send from the caller's thread takes what fits and never blocks.
                        link.socket->non_blocking(true, ignored);
                        {
                            std::lock_guard guard(link.writeMutex);
                            link.writes.clear();
                            link.writeOffset = 0;
                            link.writing = false;
                            link.closeAfterWrites = false;
                            link.writable = true;
                        }
                        // Text of a broken connection never continues on a new one.
                        self->read_ = ReadState();
                        self->ActivityTick = TVKTCPClient::TickCount();
                        self->connected_ = true;
                        self->owner_.load()->ContextConnected(*self);
                        if (self->OnConnected)
                            self->OnConnected(*self);
                        self->NotifyChanged();
                        self->owner_.load()->startReading(self, generation);
                    }));
            }));
    });
}

namespace {

// Where the next read lands: the link's buffer, or, while a reply chunk streams in, the reply
// buffer itself behind the bytes already placed, so that a big reply is not copied once more.
// The reply buffer is held (shared) for the read's duration: a request started meanwhile on
// another thread drops only its own reference.
struct ReadTarget {
    char *data = nullptr;
    std::size_t size = 0;
    QByteArray held; // the reply buffer read into; empty for the link's buffer
};

constexpr std::int64_t kDirectReadMin = 1024;
constexpr std::size_t kHeadRead = 4096; // below it, a small read into the link buffer costs less

ReadTarget readTarget(TEchoContext &context, TEchoContext::Link &link, std::int64_t fill, bool trailerFound)
{
    if (fill < 0) {
        // Waiting for a chunk's head: a short read, so that the chunk's data after the head
        // are read into the reply buffer rather than cut from the line buffer and copied.
        auto fields = context.Fields();
        if (fields->State == TLinkState::Download)
            return {link.readBuffer.data(), std::min(link.readBuffer.size(), kHeadRead), {}};
    } else if (!trailerFound) {
        auto fields = context.Fields();
        const std::int64_t at = fields->DownloadPos + fill;
        const std::int64_t room = fields->RecvBuffer.size() - at;
        if (fields->State == TLinkState::Download && room >= kDirectReadMin) {
            fields->RecvBuffer.detach();
            ReadTarget target{nullptr, std::size_t(room), fields->RecvBuffer};
            target.data = const_cast<char *>(target.held.constData()) + at;
            return target;
        }
    }
    return {link.readBuffer.data(), link.readBuffer.size(), {}};
}

} // namespace

void TVKTCPClient::startReading(const std::shared_ptr<TEchoContext> &context, std::uint64_t generation)
{
    TEchoContext::Link &link = *context->link_;
    auto target = std::make_shared<ReadTarget>(
        readTarget(*context, link, context->read_.ChunkFill, context->read_.ChunkTrailerAt >= 0));
    link.socket->async_read_some(
        asio::buffer(target->data, target->size),
        asio::bind_executor(
            link.strand, [context, generation, target](const asio::error_code &error, std::size_t count) {
                TEchoContext::Link &link = *context->link_;
                if (!linkGoesOn(*context, link, context->connected_, generation, error))
                    return;
                context->ActivityTick = TVKTCPClient::TickCount();
                TVKTCPClient &owner = *context->owner_.load();
                if (context->OnReceived)
                    context->OnReceived(*context, target->data, count, 0);
                QByteArray moved; // the bytes, when the reply buffer was replaced during the read
                const char *bytes = target->data;
                if (!target->held.isNull()) {
                    auto fields = context->Fields();
                    if (fields->RecvBuffer.constData() != target->held.constData()) {
                        moved = QByteArray(target->data, qsizetype(count));
                        bytes = moved.constData();
                    }
                    target->held = QByteArray(); // the buffer is the reply's alone again before it is touched
                }
                owner.DataReceived(*context, bytes, count, 0);
                if (generation == link.generation && context->connected_)
                    owner.startReading(context, generation);
            }));
}

void TVKTCPClient::InjectReceived(TEchoContext &context, const QByteArray &bytes)
{
    if (!context.link_)
        return;
    std::promise<void> done;
    asio::dispatch(context.link_->strand, [&] {
        if (context.OnReceived)
            context.OnReceived(context, bytes.constData(), std::size_t(bytes.size()), 0);
        DataReceived(context, bytes.constData(), std::size_t(bytes.size()), 0);
        done.set_value();
    });
    done.get_future().wait();
}

void TEchoContext::CheckReconnect()
{
    if (TVKTCPClient *owner = owner_.load(); !connected_ && owner && owner->kit_->running)
        ConnectASync();
}

namespace {

// Sends what the socket takes now, without waiting; 0 also when it fails (the write on the
// strand then meets the failure and drops the link). Under the send lock.
std::size_t sendNow(TEchoContext::Link &link, const char *bytes, std::size_t count)
{
    asio::error_code error;
    const std::size_t sent = link.socket->send(asio::buffer(bytes, count), 0, error);
    return error ? 0 : sent;
}

} // namespace

bool TEchoContext::PostWSASend(const QByteArray &bytes)
{
    if (bytes.isEmpty() || !connected_ || !link_)
        return false;
    Link &link = *link_;
    std::uint64_t epoch = 0;
    {
        std::lock_guard guard(link.writeMutex);
        if (!link.writable || link.closeAfterWrites)
            return true;
        if (link.writing) {
            link.writes.push_back(bytes);
            return true;
        }
        const std::size_t sent = sendNow(link, bytes.constData(), std::size_t(bytes.size()));
        if (sent == std::size_t(bytes.size())) {
            ActivityTick = TVKTCPClient::TickCount();
            return true;
        }
        link.writes.push_back(bytes);
        link.writeOffset = sent;
        link.writing = true;
        epoch = link.sendEpoch;
    }
    // The rest waits for the socket on the strand (at once when this is the strand).
    asio::dispatch(link.strand, [self = shared_from_this(), epoch] { self->owner_.load()->writeNext(self, epoch); });
    return true;
}

void TVKTCPClient::writeNext(const std::shared_ptr<TEchoContext> &context, std::uint64_t epoch)
{
    TEchoContext::Link &link = *context->link_;
    assert(link.strand.running_in_this_thread());
    std::unique_lock guard(link.writeMutex);
    if (epoch != link.sendEpoch)
        return;
    while (!link.writes.empty()) {
        const QByteArray &front = link.writes.front();
        const std::size_t size = std::size_t(front.size());
        link.writeOffset += sendNow(link, front.constData() + link.writeOffset, size - link.writeOffset);
        if (link.writeOffset < size) {
            const std::uint64_t generation = link.generation;
            asio::async_write(*link.socket, asio::buffer(front.constData() + link.writeOffset, size - link.writeOffset),
                              asio::bind_executor(link.strand, [context, generation,
                                                                epoch](const asio::error_code &error, std::size_t) {
                                  TEchoContext::Link &link = *context->link_;
                                  if (!linkGoesOn(*context, link, context->connected_, generation, error))
                                      return;
                                  {
                                      std::lock_guard guard(link.writeMutex);
                                      if (epoch != link.sendEpoch)
                                          return;
                                      link.writes.pop_front();
                                      link.writeOffset = 0;
                                  }
                                  context->ActivityTick = TVKTCPClient::TickCount();
                                  context->owner_.load()->writeNext(context, epoch);
                              }));
            return;
        }
        link.writes.pop_front();
        link.writeOffset = 0;
        context->ActivityTick = TVKTCPClient::TickCount();
    }
    link.writing = false;
    if (link.closeAfterWrites) {
        guard.unlock();
        dropLink(*context, link, context->connected_);
    }
}

void TEchoContext::RequestDisconnect()
{
    if (!link_)
        return;
    asio::post(link_->strand, [self = shared_from_this()] {
        Link &link = *self->link_;
        {
            // Nothing more is sent from here on; what is queued still goes out first.
            std::lock_guard guard(link.writeMutex);
            link.closeAfterWrites = true;
            if (link.writing)
                return;
        }
        dropLink(*self, link, self->connected_);
    });
}

bool TEchoContext::CheckActivityTimeOut(int ms) const
{
    return TVKTCPClient::TickCount() - ActivityTick.load() > ms;
}

void TEchoContext::NotifyChanged()
{
    // The waiter's own lock, not the fields': a woken waiter looks at the
    // fields at once and would otherwise find them still locked by the waker.
    changed_.notify_all();
    std::lock_guard guard(wakeMutex_);
    if (wakeDispatcher_)
        wakeDispatcher_->wakeUp();
}

QAbstractEventDispatcher *TEchoContext::SetWakeDispatcher(QAbstractEventDispatcher *dispatcher)
{
    std::lock_guard guard(wakeMutex_);
    return std::exchange(wakeDispatcher_, dispatcher);
}

bool TEchoContext::waitUntil(int timeoutMs, const std::function<bool(const TEchoFields &)> &ready)
{
    std::unique_lock guard(mutex_);
    const auto test = [&] { return ready(fields_); };
    // A look without waiting: a wait of zero would still enter the kernel and may give up the
    // processor, which the GUI thread's wait asks for after every event it runs.
    if (timeoutMs == 0)
        return test();
    if (timeoutMs < 0) {
        changed_.wait(guard, test);
        return true;
    }
    return changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs), test);
}

bool TEchoContext::WaitReply(int timeoutMs)
{
    return waitUntil(timeoutMs, [](const TEchoFields &f) { return f.ReplyReady; });
}

bool TEchoContext::WaitReady(int timeoutMs)
{
    return waitUntil(timeoutMs, [](const TEchoFields &f) { return f.State == TLinkState::Idle && f.DNA != -1; });
}

// ---------------------------------------------------------------- TVKTCPClient

TVKTCPClient::TVKTCPClient(TTcpIntervals intervals, TTcpLimits limits)
    : intervals_(intervals)
    , limits_(limits)
    , kit_(std::make_unique<Kit>())
{
    DesktopIdentity = [] { return std::pair<QString, QString>(SDBNAME, VkUser); };
    // Every reply is read into a buffer of its own size; keep such blocks for the next one.
    KeepReplyBlocks();
    for (Kit::Loop &loop : kit_->loops)
        kit_->threads.emplace_back([&loop] { loop.io.run(); });
    scheduleMonitor();
    scheduleKeepAlive();
}

TVKTCPClient::~TVKTCPClient()
{
    kit_->running = false;
    std::vector<Connection> all;
    {
        std::lock_guard guard(spinLock_);
        all = connections_;
        for (const auto &weak : closing_)
            if (auto context = weak.lock())
                all.push_back(context);
    }
    for (auto &context : all) {
        context->AutoReconnect = false;
        asio::post(context->link_->strand, [context] {
            TEchoContext::Link &link = *context->link_;
            link.agenda.clear();
            link.agendaTimer.cancel();
            dropLink(*context, link, context->connected_);
        });
    }
    asio::post(kit_->loops[0].io, [this] {
        kit_->monitor.cancel();
        kit_->keepAlive.cancel();
    });
    for (Kit::Loop &loop : kit_->loops)
        loop.work.reset();
    for (auto &thread : kit_->threads)
        thread.join();
    // A connection may outlive its client in someone's hands: it keeps no
    // Asio object of a gone io_context and no way back to the client.
    for (auto &context : all) {
        context->link_.reset();
        context->owner_ = nullptr;
        // A proxy waiting on it gives up now rather than at its reply limit.
        context->NotifyChanged();
    }
    connections_.clear();
    closing_.clear();
    if (TcpClient == this)
        TcpClient = nullptr;
}

std::int64_t TVKTCPClient::TickCount()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::vector<TVKTCPClient::Connection> TVKTCPClient::snapshotConnections() const
{
    std::lock_guard guard(spinLock_);
    return connections_;
}

void TVKTCPClient::scheduleMonitor()
{
    kit_->monitor.expires_after(std::chrono::milliseconds(std::max(1, intervals_.IdleCheckPeriod)));
    kit_->monitor.async_wait([this](const asio::error_code &error) {
        if (error || !kit_->running)
            return;
        for (auto &context : snapshotConnections())
            if (context->OnIdle)
                asio::post(context->link_->strand, [context] { context->OnIdle(*context); });
        scheduleMonitor();
    });
}

void TVKTCPClient::scheduleKeepAlive()
{
    kit_->keepAlive.expires_after(std::chrono::milliseconds(std::max(1, intervals_.KeepAliveTick)));
    kit_->keepAlive.async_wait([this](const asio::error_code &error) {
        if (error || !kit_->running)
            return;
        // The list is copied under its lock; each connection is looked at on its own strand.
        for (auto &context : snapshotConnections())
            asio::post(context->link_->strand, [this, context] { keepAliveProbe(*context); });
        scheduleKeepAlive();
    });
}

TVKTCPClient::Connection TVKTCPClient::addConnection(const QString &host, quint16 port, std::int64_t dna)
{
    auto context = std::make_shared<TEchoContext>(*this);
    {
        auto fields = context->Fields();
        fields->DNA = dna;
        fields->Host = host;
        fields->Port = port;
        fields->State = dna == -1 ? TLinkState::Begin : TLinkState::Idle;
    }
    if (dna == -2) {
        context->OnConnected = [this](TEchoContext &c) { MessageConnected(c); };
        context->OnReceived = [this](TEchoContext &c, const char *bytes, std::size_t count, int error) {
            MessageReceived(c, bytes, count, error);
        };
    }
    context->AutoReconnect = true;
    context->OnIdle = [this](TEchoContext &c) { CheckIdle(c); };
    {
        std::lock_guard guard(spinLock_);
        if (dna == -2)
            messageContext_ = context;
        connections_.push_back(context);
    }
    context->ConnectASync();
    return context;
}

TVKTCPClient::Connection TVKTCPClient::AddDataConnection(const QString &host, quint16 port)
{
    return addConnection(host, port, -1);
}

TVKTCPClient::Connection TVKTCPClient::OpenMessageConnection(const QString &host, quint16 port)
{
    return addConnection(host, port, -2);
}

TVKTCPClient::Connection TVKTCPClient::MessageContext() const
{
    std::lock_guard guard(spinLock_);
    return messageContext_.lock();
}

void TVKTCPClient::SetMainWindow(QObject *mainWindow)
{
    std::lock_guard guard(spinLock_);
    mainWindow_ = mainWindow;
}

void TVKTCPClient::SetMessageThread(QObject *receiver)
{
    std::lock_guard guard(spinLock_);
    messageThread_ = receiver;
}

void TVKTCPClient::postToGui(bool mainWindow, int number, int wParam, const QByteArray &line)
{
    // Posted under the lock: whoever clears a receiver here may free it afterwards.
    std::lock_guard guard(spinLock_);
    if (QObject *receiver = (mainWindow ? mainWindow_ : messageThread_).data()) {
        if (line.isNull())
            vk::postMessage(receiver, number, wParam, 0);
        else
            vk::postMessage(receiver, number, wParam, 0, line);
    }
}

std::size_t TVKTCPClient::ConnectionCount() const
{
    std::lock_guard guard(spinLock_);
    return connections_.size();
}

void TVKTCPClient::CloseConnection(const Connection &context)
{
    if (!context)
        return;
    {
        std::lock_guard guard(spinLock_);
        const auto found = std::find(connections_.begin(), connections_.end(), context);
        if (found == connections_.end())
            return;
        connections_.erase(found);
        std::erase_if(closing_, [](const auto &weak) { return weak.expired(); });
        closing_.push_back(context);
        if (messageContext_.lock() == context)
            messageContext_.reset();
    }
    context->AutoReconnect = false;
    context->PostWSASend(WireWord::Close + QByteArray(1, '\n'));
    context->RequestDisconnect();
}

void TVKTCPClient::keepAliveProbe(TEchoContext &c)
{
    if (!kit_->running)
        return;
    if (!c.Connected()) {
        if (!c.AutoReconnect)
            return;
        quint16 port = 0;
        {
            auto fields = c.Fields();
            port = fields->Port;
        }
        if (port != 0 && TickCount() >= c.RetryNotBefore.load())
            c.CheckReconnect();
        return;
    }
    if (intervals_.KeepAliveInterval <= 0)
        return;
    std::int64_t dna = 0;
    bool transferring = false;
    {
        auto fields = c.Fields();
        dna = fields->DNA;
        transferring = fields->TransferState >= 1;
    }
    // A transfer that is still receiving is alive: probing it would overwrite
    // its state in the middle of a chunk.
    std::int64_t last = c.LastSendTick.load();
    if (transferring)
        last = std::max(last, c.ActivityTick.load());
    if (TickCount() - last <= intervals_.KeepAliveInterval)
        return;
    if (dna == -2) {
        sendDesktopLine(c, QByteArrayLiteral("Test"));
        c.LastSendTick = TickCount();
    } else if (dna != -1 && dna != 0) {
        QByteArray probe;
        {
            auto fields = c.Fields();
            fields->State = TLinkState::Resume;
            probe = fields->StateWord();
        }
        if (c.PostWSASend(probe))
            c.LastSendTick = TickCount();
        else
            c.CheckReconnect();
    }
}

void TVKTCPClient::CheckIdle(TEchoContext &context)
{
    if (context.CheckActivityTimeOut(intervals_.IdleLimit) && !context.Connected() && context.AutoReconnect &&
        TickCount() >= context.RetryNotBefore.load())
        context.CheckReconnect();
}
