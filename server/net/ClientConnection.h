// One accepted socket of the server and its side of the line protocol: the
// handshake, the connection number, the chunked upload of a request, the
// working word, the chunked download of the reply, resumption by number, and
// the desktop lines of a message connection. The client sends several of its
// texts without a line end, so input is read as a stream of known tokens.
//
// Every protocol decision but one is taken on the connection's strand. A
// reply is announced once, and only to a client that asked ("VKBUFFOVER;" or
// "LONDBUF") and has not started the download since: by the finishing call
// itself when the client waits and no write runs, else by the strand.
#pragma once

#include "net/LoopUsers.h"
#include "net/ServerCore.h"

#include <asio/ip/tcp.hpp>
#include <asio/strand.hpp>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace appserver {

class ClientConnection : public std::enable_shared_from_this<ClientConnection> {
public:
    // users: the connections of the socket's I/O loop, this one counted from here until it closes.
    ClientConnection(ServerCore &core, asio::ip::tcp::socket socket, std::shared_ptr<LoopUsers> users = {});
    ~ClientConnection();

    void Start();
    // Queues bytes for sending; safe from any thread; order of calls is kept.
    void Send(std::string bytes);
    // Lines relayed from other clients wait for this connection in the relay
    // (bounded there, see MessageRelay.h); it takes them one at a time, behind
    // its own answers. Safe from any thread.
    void RelayWaiting();
    // Closes the socket once the queued bytes are out.
    void Close();
    // The server stops: closes the socket now, bytes queued or not, then calls closed on the strand.
    void CloseForStop(std::function<void()> closed);
    // The call of the exchange finished; safe from any thread.
    void ReplyReady(const std::shared_ptr<Exchange> &exchange);
    const std::string &Peer() const { return peer_; }

private:
    enum class Parse { Consumed, NeedMore, Error };
    struct Outgoing {
        std::string Head;
        QByteArray Body; // shared with the exchange's reply
        qsizetype Offset = 0;
        qsizetype Count = 0;
        std::string Tail;
        bool Relayed = false; // from the relay, not counted in queuedBytes_
        std::size_t Sent = 0; // bytes of it already out
    };

    void readMore();
    void handleInput();
    Parse parseOne(std::string_view input, std::size_t &used);
    Parse onGetConnDNA();
    Parse onRecConnDNA(std::string_view input, std::size_t &used);
    Parse onRecClosDNA();
    Parse onAnnounce(std::string_view input, std::size_t &used);
    Parse onChunk(std::string_view input, std::size_t &used);
    Parse onReplyRequest(std::string_view input, std::size_t &used);
    Parse onDesktopLine(std::string_view input, std::size_t &used);
    void handleDesktopText(const QByteArray &text);
    // One relayed line's worth of this sender's allowance; false when it is
    // used up.
    bool takeRelayAllowance();
    // Whether a line about dropped lines may be logged now (then notes the time).
    bool dueForLog(std::chrono::steady_clock::time_point &last, std::chrono::steady_clock::time_point now);
    void attach(const std::shared_ptr<Exchange> &exchange);
    void wantReply();
    void queue(Outgoing outgoing);
    void writeNext();
    // The front answer is out.
    void sent();
    void closeNow(const std::string &reason);
    // Counted out of the server's and the loop's connections (once: on the close, or at the end).
    void leaveCounts();
    void setReplyWanted(bool wanted);
    // Queues the announcement a call thread left while a write ran (under announceLock_).
    void queueDueAnnouncement();

    ServerCore &core_;
    std::shared_ptr<LoopUsers> loopUsers_;
    asio::ip::tcp::socket socket_;
    asio::strand<asio::any_io_executor> strand_;
    std::string peer_;
    std::vector<char> readBuffer_;
    std::string input_;
    std::size_t inputPos_ = 0;
    std::shared_ptr<Exchange> exchange_;
    // A call thread announces a finished reply on the socket itself when no write runs, which
    // spares the strand a wake-up. This lock orders that against the strand's own writes, the
    // close, and the ask for the reply.
    std::mutex announceLock_;
    bool replyWanted_ = false;            // asked for the reply, not yet announced (under the lock)
    const Exchange *wantedFor_ = nullptr; // whose reply, while replyWanted_
    std::string announceRest_;            // what the socket did not take of a call thread's announcement
    // A call finished while a write ran or before the ask's working word was out: the strand
    // announces it when that is done.
    const Exchange *announceDue_ = nullptr;
    std::deque<Outgoing> writes_;
    std::int64_t queuedBytes_ = 0;
    std::atomic<bool> writing_ = false; // set off the strand only under the lock
    bool reading_ = false;
    bool readPaused_ = false; // answers pile up: the client is not reading
    bool closeAfterWrites_ = false;
    // What this connection may still have relayed (refilled with time).
    double relayTokens_ = 0;
    std::chrono::steady_clock::time_point relayRefill_;
    std::int64_t relayRefused_ = 0; // since the last log line about it
    std::chrono::steady_clock::time_point relayRefuseLogged_{};
    bool closed_ = false;
};

} // namespace appserver
