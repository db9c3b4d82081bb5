// Server side of the line protocol on one socket.
#include "net/ClientConnection.h"

#include "net/CallRunner.h"
#include "net/WholeHex.h"
#include "protocol/WireKeys.h"
#include "protocol/WireWords.h"
#include "protocol/XorHex.h"
#include "protocol/ZLibPro.h"

#include <asio/bind_executor.hpp>
#include <asio/dispatch.hpp>
#include <asio/post.hpp>
#include <asio/write.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <utility>

namespace appserver {

namespace {

constexpr std::string_view kBufferSize = "SERVERSETING;WSARecvBufferSize";
constexpr std::string_view kGetDna = "GetConnDNA";
constexpr std::string_view kRecConn = "RecConnDNA:";
constexpr std::string_view kRecClos = WireWord::Close;
constexpr std::string_view kAnnounce = "IVKBUF:";
constexpr std::string_view kChunk = "IVKGO";
constexpr std::string_view kUploadOver = "VKBUFFOVER;";
constexpr std::string_view kWaitReply = "LONDBUF";
constexpr std::string_view kGetChunk = "IGETBUF:";
constexpr std::string_view kDesktop = "TYPE:DESKTOP;";
constexpr std::string_view kBlankLine = "\xFF";

constexpr std::array<std::string_view, 11> kTokens = {kBufferSize, kGetDna,    kRecConn,  kRecClos, kAnnounce, kChunk,
                                                      kUploadOver, kWaitReply, kGetChunk, kDesktop, kBlankLine};

// A decimal number that fills the whole text; nothing else parses.
bool parseDecimal(std::string_view text, std::int64_t &value)
{
    if (text.empty())
        return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

std::string hex10(std::int64_t n)
{
    char text[16];
    std::snprintf(text, sizeof text, "%010llX", static_cast<unsigned long long>(n));
    return text;
}

std::string_view dropCr(std::string_view text)
{
    return !text.empty() && text.back() == '\r' ? text.substr(0, text.size() - 1) : text;
}

enum class Field { Complete, Incomplete, Bad };

// A decimal number after a token, ended by one of the end characters (a CR
// before an LF end is dropped). used covers the end character.
Field numberField(std::string_view input, std::string_view token, const char *ends, std::int64_t &value,
                  std::size_t &used)
{
    const std::size_t end = input.find_first_of(ends, token.size());
    if (end == std::string_view::npos)
        return input.size() > 40 ? Field::Bad : Field::Incomplete;
    if (!parseDecimal(dropCr(input.substr(token.size(), end - token.size())), value))
        return Field::Bad;
    used = end + 1;
    return Field::Complete;
}

} // namespace

ClientConnection::ClientConnection(ServerCore &core, asio::ip::tcp::socket socket, std::shared_ptr<LoopUsers> users)
    : core_(core)
    , loopUsers_(std::move(users))
    , socket_(std::move(socket))
    , strand_(asio::make_strand(socket_.get_executor()))
    , readBuffer_(std::size_t(std::max<std::int64_t>(core.Settings.ReadChunk, 4096)))
    , relayTokens_(core.Settings.RelayBurst)
    , relayRefill_(std::chrono::steady_clock::now())
{
    asio::error_code error;
    const auto remote = socket_.remote_endpoint(error);
    peer_ = error ? std::string("?") : remote.address().to_string() + ":" + std::to_string(remote.port());
    socket_.set_option(asio::ip::tcp::no_delay(true), error);
    // Answers are sent from the strand without waiting; what the socket does not take waits there.
    socket_.non_blocking(true, error);
    core_.Connections.fetch_add(1);
    if (loopUsers_)
        loopUsers_->Count.fetch_add(1);
}

ClientConnection::~ClientConnection()
{
    if (!closed_)
        leaveCounts();
}

void ClientConnection::leaveCounts()
{
    core_.Connections.fetch_sub(1);
    if (loopUsers_)
        loopUsers_->Count.fetch_sub(1);
}

void ClientConnection::Start()
{
    core_.Log.Write("connect " + peer_);
    asio::post(strand_, [self = shared_from_this()] { self->readMore(); });
}

void ClientConnection::readMore()
{
    if (closed_ || reading_)
        return;
    if (queuedBytes_ > core_.Settings.MaxQueuedBytes) {
        // Reading on would only queue more answers for a client that does
        // not take them; the write side resumes reading once they are out.
        readPaused_ = true;
        return;
    }
    reading_ = true;
    socket_.async_read_some(
        asio::buffer(readBuffer_),
        asio::bind_executor(strand_, [self = shared_from_this()](const asio::error_code &error, std::size_t count) {
            self->reading_ = false;
            if (self->closed_)
                return;
            if (error) {
                self->closeNow(error == asio::error::eof ? "closed by client" : error.message());
                return;
            }
            self->input_.append(self->readBuffer_.data(), count);
            self->handleInput();
            self->readMore();
        }));
}

void ClientConnection::handleInput()
{
    while (!closed_ && inputPos_ < input_.size()) {
        std::size_t used = 0;
        const Parse result = parseOne(std::string_view(input_).substr(inputPos_), used);
        if (result == Parse::Error) {
            closeNow("protocol error");
            return;
        }
        if (result == Parse::NeedMore)
            break;
        inputPos_ += used;
    }
    if (inputPos_ >= input_.size()) {
        // A large chunk leaves a large buffer behind; an idle connection keeps a small one.
        if (input_.capacity() > std::size_t(core_.Settings.ReadChunk) * 2)
            std::string().swap(input_);
        else
            input_.clear();
        inputPos_ = 0;
    } else if (inputPos_ > input_.size() / 2) {
        input_.erase(0, inputPos_);
        inputPos_ = 0;
    }
}

ClientConnection::Parse ClientConnection::parseOne(std::string_view input, std::size_t &used)
{
    // Line ends between the client's texts carry no meaning.
    if (input.front() == '\r' || input.front() == '\n') {
        used = 1;
        return Parse::Consumed;
    }
    std::string_view token;
    for (std::string_view candidate : kTokens) {
        if (input.substr(0, candidate.size()) == candidate) {
            token = candidate;
            break;
        }
    }
    if (token.empty()) {
        for (std::string_view candidate : kTokens)
            if (input.size() < candidate.size() && candidate.substr(0, input.size()) == input)
                return Parse::NeedMore;
        return Parse::Error;
    }

    if (token == kBufferSize) {
        used = token.size();
        Send(std::to_string(core_.Settings.RecvBufferSize) + "\n");
    } else if (token == kGetDna) {
        used = token.size();
        return onGetConnDNA();
    } else if (token == kRecConn) {
        return onRecConnDNA(input, used);
    } else if (token == kRecClos) {
        used = token.size();
        return onRecClosDNA();
    } else if (token == kAnnounce) {
        return onAnnounce(input, used);
    } else if (token == kChunk) {
        return onChunk(input, used);
    } else if (token == kUploadOver || token == kWaitReply) {
        used = token.size();
        if (!exchange_)
            return Parse::Error;
        wantReply();
    } else if (token == kGetChunk) {
        return onReplyRequest(input, used);
    } else if (token == kDesktop) {
        return onDesktopLine(input, used);
    } else {
        used = token.size(); // a lone $FF line: nothing to do
    }
    return Parse::Consumed;
}

ClientConnection::Parse ClientConnection::onGetConnDNA()
{
    std::vector<std::int64_t> forgotten;
    auto exchange = core_.Exchanges.Create(forgotten);
    core_.NumbersEnded(std::move(forgotten));
    if (!exchange) {
        core_.Log.Write("refused " + peer_ + ": too many connection numbers");
        return Parse::Error;
    }
    attach(exchange);
    Send(std::string(WireConst::DnaPrefix) + std::to_string(exchange->DNA) + "\n");
    return Parse::Consumed;
}

ClientConnection::Parse ClientConnection::onRecConnDNA(std::string_view input, std::size_t &used)
{
    std::int64_t dna = 0;
    if (const Field field = numberField(input, kRecConn, "\r\n", dna, used); field != Field::Complete)
        return field == Field::Bad ? Parse::Error : Parse::NeedMore;
    std::shared_ptr<Exchange> exchange = dna > 0 ? core_.Exchanges.Find(dna) : nullptr;
    if (!exchange && dna > 0) {
        // A number this server forgot (a restart, or a long absence) is
        // known again when the reply journal holds it.
        if (auto journal = core_.Calls.Journal()) {
            if (auto entry = journal->Find(dna)) {
                std::vector<std::int64_t> forgotten;
                exchange = core_.Exchanges.Adopt(dna, forgotten);
                core_.NumbersEnded(std::move(forgotten));
                if (exchange)
                    exchange->Restore(entry->Digest, entry->Reply, entry->Delivered);
            }
        }
    }
    if (exchange) {
        attach(exchange);
        Send("OK\n");
        return Parse::Consumed;
    }
    std::vector<std::int64_t> forgotten;
    auto fresh = core_.Exchanges.Create(forgotten);
    core_.NumbersEnded(std::move(forgotten));
    if (!fresh) {
        core_.Log.Write("refused " + peer_ + ": too many connection numbers");
        return Parse::Error;
    }
    attach(fresh);
    Send("Re:" + std::to_string(fresh->DNA) + "\n");
    return Parse::Consumed;
}

ClientConnection::Parse ClientConnection::onRecClosDNA()
{
    if (exchange_) {
        const std::int64_t dna = exchange_->DNA;
        core_.Exchanges.Remove(dna);
        core_.Log.Write("end " + peer_ + " dna=" + std::to_string(dna));
        setReplyWanted(false);
        exchange_.reset();
        if (auto journal = core_.Calls.Journal())
            core_.CallPool->Post([journal, dna] { journal->Forget(dna); });
        core_.NumbersEnded({dna});
    }
    Close();
    return Parse::Consumed;
}

ClientConnection::Parse ClientConnection::onAnnounce(std::string_view input, std::size_t &used)
{
    std::int64_t length = 0;
    if (const Field field = numberField(input, kAnnounce, "\n", length, used); field != Field::Complete)
        return field == Field::Bad ? Parse::Error : Parse::NeedMore;
    if (!exchange_ || length < 0)
        return Parse::Error;
    setReplyWanted(false);
    const Exchange::Ack ack = exchange_->Announce(length, core_.Settings.MaxRequestSize);
    if (ack.Refused)
        core_.Log.Write("refused " + peer_ + " dna=" + std::to_string(exchange_->DNA) + ": a request of " +
                        std::to_string(length) + " bytes is beyond the server's bounds");
    Send("IVKGO:" + std::to_string(ack.Held) + "\n");
    if (ack.StartCall)
        StartCall(core_, exchange_, peer_, loopUsers_.get());
    return Parse::Consumed;
}

ClientConnection::Parse ClientConnection::onChunk(std::string_view input, std::size_t &used)
{
    constexpr std::size_t head = 16; // "IVKGO" + ten hex digits + ":"
    if (input.size() < head)
        return Parse::NeedMore;
    std::int64_t offset = 0;
    const std::string_view digits = input.substr(5, 10);
    auto [end, error] = std::from_chars(digits.data(), digits.data() + 10, offset, 16);
    if (error != std::errc() || end != digits.data() + 10 || input[15] != ':' || !exchange_)
        return Parse::Error;
    const std::string trailer = "IVKGO" + std::string(digits) + ";";
    const std::size_t at = input.find(trailer, head);
    if (at == std::string_view::npos) {
        const auto limit = std::size_t(2 * std::max<std::int64_t>(core_.Settings.RecvBufferSize, 4096) + 64);
        return input.size() > limit ? Parse::Error : Parse::NeedMore;
    }
    used = at + trailer.size();
    Exchange::Ack ack;
    if (exchange_->AddChunk(offset, input.data() + head, std::int64_t(at - head), ack) == Exchange::ChunkResult::Error)
        return Parse::Error;
    Send("IVKGO:" + std::to_string(ack.Held) + "\n");
    if (ack.StartCall)
        StartCall(core_, exchange_, peer_, loopUsers_.get());
    return Parse::Consumed;
}

ClientConnection::Parse ClientConnection::onReplyRequest(std::string_view input, std::size_t &used)
{
    std::int64_t offset = 0;
    if (const Field field = numberField(input, kGetChunk, ";", offset, used); field != Field::Complete)
        return field == Field::Bad ? Parse::Error : Parse::NeedMore;
    if (!exchange_)
        return Parse::Error;
    // The download has begun: nothing may come between its chunks.
    setReplyWanted(false);
    QByteArray reply;
    std::int64_t count = 0;
    bool last = false;
    if (!exchange_->ReplyChunk(offset, core_.Settings.ReplyChunkSize, reply, count, last))
        return Parse::Error;
    const std::string mark = "IVKLO" + hex10(offset);
    queue(Outgoing{mark + ":", std::move(reply), qsizetype(offset), qsizetype(count), mark + ";\n"});
    if (last && exchange_->Journalled())
        if (auto journal = core_.Calls.Journal())
            core_.CallPool->Post([journal, dna = exchange_->DNA] { journal->MarkDelivered(dna); });
    return Parse::Consumed;
}

ClientConnection::Parse ClientConnection::onDesktopLine(std::string_view input, std::size_t &used)
{
    const std::size_t end = input.find('\n');
    if (end == std::string_view::npos)
        return input.size() > std::size_t(core_.Settings.RecvBufferSize) * 4 ? Parse::Error : Parse::NeedMore;
    const std::string_view hex = dropCr(input.substr(kDesktop.size(), end - kDesktop.size()));
    used = end + 1;
    handleDesktopText(XorHexDecode(QByteArrayView(hex.data(), qsizetype(hex.size())), WireKey::Request));
    return Parse::Consumed;
}

void ClientConnection::handleDesktopText(const QByteArray &text)
{
    // "DBNAME:" + account + ";USERID:" + user + ";" + the line itself.
    if (!text.startsWith("DBNAME:"))
        return;
    const QByteArray account = GetKeyValue("DBNAME:", text);
    const QByteArray user = GetKeyValue(";USERID:", text);
    const qsizetype userAt = text.indexOf(";USERID:");
    const qsizetype bodyAt = userAt < 0 ? -1 : text.indexOf(';', userAt + 8);
    if (account.isEmpty() || bodyAt < 0)
        return;
    const QByteArray body = text.mid(bodyAt + 1);
    if (body.startsWith("LoginUser:")) {
        const QByteArray login = GetKeyValue("LoginUser:", body);
        if (!core_.Relay.Register(shared_from_this(), account, login)) {
            core_.Log.Write("message login refused " + peer_ + " (account or user not fit for a stamp)");
            return;
        }
        core_.Log.Write("message login " + peer_ + " account=" + account.toStdString() +
                        " user=" + login.toStdString());
        return;
    }
    if (body == "Test")
        return;
    // Only a registered desktop speaks, and only to its own account.
    const std::optional<MessageRelay::Identity> sender = core_.Relay.IdentityOf(this);
    if (!sender || sender->Account != account) {
        core_.Log.Write("message dropped " + peer_ + " (not registered for account " + account.toStdString() + ")");
        return;
    }
    if (!takeRelayAllowance())
        return;
    const int count = core_.Relay.Relay(this, account, MessageRelay::StampedLine(*sender, account, user, body));
    core_.Log.Write("message relay " + peer_ + " account=" + account.toStdString() + " to=" + std::to_string(count));
}

bool ClientConnection::takeRelayAllowance()
{
    const auto now = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(now - relayRefill_).count();
    relayRefill_ = now;
    relayTokens_ =
        std::min<double>(core_.Settings.RelayBurst, relayTokens_ + seconds * core_.Settings.RelayLinesPerSecond);
    if (relayTokens_ >= 1) {
        relayTokens_ -= 1;
        return true;
    }
    ++relayRefused_;
    if (dueForLog(relayRefuseLogged_, now)) {
        core_.Log.Write("message flood " + peer_ + ": " + std::to_string(relayRefused_) + " lines dropped, beyond " +
                        std::to_string(core_.Settings.RelayLinesPerSecond) + " a second");
        relayRefused_ = 0;
    }
    return false;
}

bool ClientConnection::dueForLog(std::chrono::steady_clock::time_point &last, std::chrono::steady_clock::time_point now)
{
    if (last != std::chrono::steady_clock::time_point{} && now - last < core_.Settings.RelayLogPeriod)
        return false;
    last = now;
    return true;
}

void ClientConnection::attach(const std::shared_ptr<Exchange> &exchange)
{
    setReplyWanted(false);
    if (exchange_ && exchange_ != exchange) {
        // The client gave up its former number on this socket: when nothing
        // is left in it that it could still want, it goes now rather than
        // linger for an hour.
        exchange_->Detach(this);
        if (exchange_->Settled()) {
            core_.Exchanges.Remove(exchange_->DNA);
            core_.NumbersEnded({exchange_->DNA});
        }
    }
    exchange_ = exchange;
    exchange->Attach(shared_from_this());
}

void ClientConnection::wantReply()
{
    // The working word answers the client's ask at once; the announcement
    // follows once, now or when the call finishes.
    // A reply already there goes out in the same write: one wake-up of the client, not two.
    std::int64_t size = 0;
    if (exchange_->WantReply(size)) {
        Send("WAIT\nLONDBUFF:" + std::to_string(size) + "\n");
        setReplyWanted(false);
        return;
    }
    Send("WAIT\n");
    // A call thread may announce the reply only once the working word is out. One that
    // finished meanwhile left the announcement here.
    bool due = false;
    {
        std::lock_guard guard(announceLock_);
        replyWanted_ = true;
        wantedFor_ = exchange_.get();
        due = announceDue_ == wantedFor_;
    }
    if (due && !writing_)
        writeNext();
}

void ClientConnection::setReplyWanted(bool wanted)
{
    std::lock_guard guard(announceLock_);
    replyWanted_ = wanted;
    wantedFor_ = wanted ? exchange_.get() : nullptr;
    announceDue_ = nullptr;
}

void ClientConnection::queueDueAnnouncement()
{
    if (!announceDue_ || !replyWanted_ || wantedFor_ != announceDue_ || wantedFor_ != exchange_.get())
        return;
    announceDue_ = nullptr;
    std::int64_t size = 0;
    if (!exchange_->WantReply(size))
        return;
    replyWanted_ = false;
    wantedFor_ = nullptr;
    std::string line = "LONDBUFF:" + std::to_string(size) + "\n";
    queuedBytes_ += std::int64_t(line.size());
    writes_.push_back(Outgoing{std::move(line), {}, 0, 0, {}});
}

void ClientConnection::ReplyReady(const std::shared_ptr<Exchange> &exchange)
{
    // No write runs and the client waits for it: the announcement goes out from here.
    // A write runs, or the ask's working word is still going out: the strand sends it once
    // that is done, without a wake-up of its own. Not asked: a later ask finds it ready.
    std::lock_guard guard(announceLock_);
    if (closed_)
        return;
    if (!replyWanted_ || wantedFor_ != exchange.get() || writing_) {
        announceDue_ = exchange.get();
        return;
    }
    std::int64_t size = 0;
    if (!exchange->WantReply(size))
        return;
    replyWanted_ = false;
    wantedFor_ = nullptr;
    const std::string line = "LONDBUFF:" + std::to_string(size) + "\n";
    asio::error_code error;
    const std::size_t sent = socket_.write_some(asio::buffer(line), error);
    if (sent == line.size())
        return;
    // The rest goes first on the strand, whose writes wait for it; a failure is met there.
    announceRest_ = line.substr(error ? 0 : sent);
    writing_ = true;
    asio::post(strand_, [self = shared_from_this()] {
        bool rest = false;
        {
            std::lock_guard guard(self->announceLock_);
            rest = !self->announceRest_.empty();
        }
        if (rest && !self->closed_)
            self->writeNext();
    });
}

void ClientConnection::Send(std::string bytes)
{
    queue(Outgoing{std::move(bytes), {}, 0, 0, {}});
}

void ClientConnection::RelayWaiting()
{
    asio::post(strand_, [self = shared_from_this()] {
        if (!self->closed_ && !self->writing_)
            self->writeNext();
    });
}

void ClientConnection::queue(Outgoing outgoing)
{
    // From the connection's own handlers the send starts at once; from other
    // threads it queues behind what the strand has to do.
    // Its own answers are bounded by reading no more while they pile up.
    asio::dispatch(strand_, [self = shared_from_this(), outgoing = std::move(outgoing)]() mutable {
        if (self->closed_)
            return;
        self->queuedBytes_ += std::int64_t(outgoing.Head.size() + outgoing.Tail.size());
        self->writes_.push_back(std::move(outgoing));
        if (!self->writing_)
            self->writeNext();
    });
}

void ClientConnection::Close()
{
    asio::post(strand_, [self = shared_from_this()] {
        if (self->writing_)
            self->closeAfterWrites_ = true;
        else
            self->closeNow("closed");
    });
}

void ClientConnection::CloseForStop(std::function<void()> closed)
{
    asio::post(strand_, [self = shared_from_this(), closed = std::move(closed)] {
        self->closeNow("stopped");
        closed();
    });
}

namespace {

// The pieces of an answer not sent yet.
std::array<asio::const_buffer, 3> unsent(const std::array<asio::const_buffer, 3> &whole, std::size_t sent)
{
    std::array<asio::const_buffer, 3> rest = whole;
    for (asio::const_buffer &piece : rest) {
        const std::size_t cut = std::min(sent, piece.size());
        piece += cut;
        sent -= cut;
    }
    return rest;
}

} // namespace

void ClientConnection::writeNext()
{
    // What the socket takes at once goes out here; only the rest waits for it, since each wait
    // costs the I/O thread another turn of its loop.
    while (true) {
        if (writes_.empty()) {
            // Relayed lines go out when the connection's own answers are out.
            if (const auto relayed = core_.Relay.TakeNext(this)) {
                Outgoing line{*relayed, {}, 0, 0, {}};
                line.Relayed = true;
                writes_.push_back(std::move(line));
            }
        }
        std::unique_lock guard(announceLock_);
        // What a call thread's announcement left goes before anything else.
        if (!announceRest_.empty()) {
            queuedBytes_ += std::int64_t(announceRest_.size());
            writes_.push_front(Outgoing{std::exchange(announceRest_, {}), {}, 0, 0, {}});
        }
        if (writes_.empty())
            queueDueAnnouncement();
        if (writes_.empty()) {
            writing_ = false;
            guard.unlock();
            if (closeAfterWrites_)
                closeNow("closed");
            return;
        }
        // Marked under the lock, a running write keeps call threads off the socket: the lock
        // itself is not held over the send, so a call that ends meanwhile never waits for it.
        writing_ = true;
        guard.unlock();
        Outgoing &front = writes_.front();
        const std::array<asio::const_buffer, 3> whole = {
            asio::buffer(front.Head), asio::buffer(front.Body.constData() + front.Offset, std::size_t(front.Count)),
            asio::buffer(front.Tail)};
        // A failure here is met again by the write below, which closes the connection.
        asio::error_code error;
        front.Sent += socket_.write_some(unsent(whole, front.Sent), error);
        if (front.Sent == asio::buffer_size(whole)) {
            sent();
            continue;
        }
        asio::async_write(
            socket_, unsent(whole, front.Sent),
            asio::bind_executor(strand_, [self = shared_from_this()](const asio::error_code &error, std::size_t) {
                if (self->closed_)
                    return;
                if (error) {
                    self->closeNow(error.message());
                    return;
                }
                self->sent();
                self->writeNext();
            }));
        return;
    }
}

void ClientConnection::sent()
{
    const Outgoing &done = writes_.front();
    if (!done.Relayed)
        queuedBytes_ -= std::int64_t(done.Head.size() + done.Tail.size());
    writes_.pop_front();
    if (readPaused_ && queuedBytes_ <= core_.Settings.MaxQueuedBytes / 2) {
        readPaused_ = false;
        readMore();
    }
}

void ClientConnection::closeNow(const std::string &reason)
{
    if (closed_)
        return;
    {
        // No call thread writes on the socket once it is closed.
        std::lock_guard guard(announceLock_);
        closed_ = true;
        writing_ = false;
        announceRest_.clear();
        announceDue_ = nullptr;
        asio::error_code ignored;
        socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        socket_.close(ignored);
    }
    leaveCounts();
    // What the connection held goes with it; the number keeps only its exchange.
    writes_.clear();
    queuedBytes_ = 0;
    std::string().swap(input_);
    inputPos_ = 0;
    if (!reading_)
        std::vector<char>().swap(readBuffer_);
    core_.Relay.Unregister(this);
    std::string dna;
    if (exchange_) {
        exchange_->Detach(this);
        dna = " dna=" + std::to_string(exchange_->DNA);
        exchange_.reset();
    }
    core_.Log.Write("disconnect " + peer_ + dna + " (" + reason + ")");
}

} // namespace appserver
