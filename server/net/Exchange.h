// The server's memory of one connection number (DNA): the request being
// uploaded, the call's reply, and how far each has travelled. It outlives the
// socket, so a client that reconnects with "RecConnDNA:" resumes where it
// stopped and the call never runs twice. After a restart the number can be
// rebuilt from the reply journal, and a repeat of the journalled request is
// answered from its stored reply.
#pragma once

#include "net/RequestBuffer.h"

#include <QByteArray>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

namespace appserver {

class ClientConnection;

class Exchange {
public:
    enum class Phase { Idle, Uploading, Working, ReplyReady };

    explicit Exchange(std::int64_t dna, RequestBudget *budget = nullptr);
    const std::int64_t DNA;

    struct Ack {
        std::int64_t Held = 0;  // bytes to acknowledge with "IVKGO:"
        bool StartCall = false; // the request is complete: run it
        bool Refused = false;   // beyond the bounds: the error reply stands ready
    };
    // "IVKBUF:" + length. A repeated announcement of the request in hand
    // resumes it; one that follows a complete reply starts a new request. A
    // request above maxSize, or one the budget cannot hold, is not uploaded:
    // it is acknowledged whole and answered with the error reply.
    Ack Announce(std::int64_t length, std::int64_t maxSize);

    enum class ChunkResult { Accepted, Resync, Error };
    // A chunk at offset. Resync: not the expected offset (acknowledge Held
    // again). Error: it does not fit the announced length.
    ChunkResult AddChunk(std::int64_t offset, const char *data, std::int64_t size, Ack &ack);

    // The complete request, for running; the exchange keeps only its length.
    // The call counts as running until Finish.
    RequestBuffer TakeRequest();
    // Whether an earlier call of this number still runs: a client may announce
    // a new request before the last one ended, and the new call would wait for
    // the number's SQL session.
    bool EarlierCallRunning() const;
    // The stored reply when digest is that of the request the journal holds
    // for this number (a repeat after a restart), else nothing.
    bool Replay(const QByteArray &digest, QByteArray &reply) const;
    // Whether a reply kept in the journal waits to be matched against the next request.
    bool AwaitsReplay() const;
    // The call finished (journalled: its reply is in the reply journal).
    // Returns the connection that owns the number now when the reply was
    // asked for while the call ran, so that it announces it; else null: a
    // later ask finds the reply ready and is answered at once.
    std::shared_ptr<ClientConnection> Finish(QByteArray reply, bool journalled);
    // Rebuilds the number from the journal: the reply of the last request
    // stands ready, unless it had been delivered whole.
    void Restore(const QByteArray &digest, const QByteArray &reply, bool delivered);

    // "VKBUFFOVER;" or "LONDBUF": the reply's size when it is ready. With no
    // complete request in hand the error reply becomes the reply, rather than
    // leave the client waiting for ever.
    bool WantReply(std::int64_t &size);
    // One reply chunk from offset: the reply (shared, not copied) and the
    // count. lastChunk is set when it completes the reply. False when no
    // reply is ready or the offset is outside it.
    bool ReplyChunk(std::int64_t offset, std::int64_t chunkSize, QByteArray &reply, std::int64_t &count,
                    bool &lastChunk);

    void Attach(const std::shared_ptr<ClientConnection> &owner);
    void Detach(const ClientConnection *owner);

    // For the registry's sweep.
    bool Running() const;
    // Nothing in hand a client could still want: idle, or the reply went out whole.
    bool Settled() const;
    bool Ownerless() const;
    bool Journalled() const;
    std::int64_t HeldReplyBytes() const;
    std::chrono::steady_clock::time_point LastSeen() const;
    Phase State() const;

private:
    RequestBudget *budget_;
    mutable std::mutex lock_;
    Phase state_ = Phase::Idle;
    std::int64_t declared_ = -1;
    RequestBuffer request_;
    QByteArray reply_;
    bool replySentAll_ = false;
    bool askedWhileWorking_ = false; // WantReply came before the reply
    int callsRunning_ = 0;           // taken requests not finished yet
    bool journalled_ = false;
    QByteArray journalDigest_; // what the journal holds for this number
    QByteArray journalReply_;
    std::weak_ptr<ClientConnection> owner_;
    std::chrono::steady_clock::time_point lastSeen_ = std::chrono::steady_clock::now();
};

} // namespace appserver
