// The server's memory of one connection number (DNA): the request being
// uploaded, the call's reply, and how far each has travelled. It outlives the
// socket, so a client that reconnects with "RecConnDNA:" resumes where it
// stopped and the call never runs twice.
#pragma once

#include <QByteArray>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace appserver {

class ClientConnection;

class DataSession {
public:
    enum class Phase { Idle, Uploading, Working, ReplyReady };

    explicit DataSession(std::int64_t dna) : DNA(dna) {}
    const std::int64_t DNA;

    // All fields below are guarded by Lock.
    std::mutex Lock;
    Phase State = Phase::Idle;
    std::int64_t Declared = -1;    // announced request length
    QByteArray Request;            // request bytes held so far
    QByteArray Reply;
    bool ReplySentAll = false;     // the last reply chunk went out
    bool WantsReply = false;       // the owner asked for "LONDBUFF:"
    std::weak_ptr<ClientConnection> Owner;
    std::chrono::steady_clock::time_point LastSeen = std::chrono::steady_clock::now();

    // "IVKBUF:" + length: the number of bytes to acknowledge. A repeated
    // announcement of the request in hand resumes it; one that follows a
    // complete reply starts a new request. Sets startCall for an empty request.
    std::int64_t Announce(std::int64_t length, bool &startCall);

    enum class ChunkResult { Accepted, Resync, Error };
    // A chunk at offset. Resync: not the expected offset (acknowledge Request
    // size again). Error: it does not fit the announced length. startCall is
    // set when this chunk completed the request.
    ChunkResult AddChunk(std::int64_t offset, const char *data, std::int64_t size, bool &startCall);
};

// All live connection numbers. Numbers are random, positive and never 0.
class SessionRegistry {
public:
    std::shared_ptr<DataSession> Create();
    std::shared_ptr<DataSession> Find(std::int64_t dna) const;
    void Remove(std::int64_t dna);
    // Drops sessions without a live owner that were last seen before the
    // linger time and are not running a call.
    void Sweep(std::chrono::milliseconds linger);
    std::size_t Count() const;

private:
    mutable std::mutex lock_;
    std::map<std::int64_t, std::shared_ptr<DataSession>> sessions_;
};

} // namespace appserver
