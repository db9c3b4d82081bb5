// Upload bookkeeping of a connection number and the registry of numbers.
#include "net/DataSession.h"

#include <openssl/rand.h>

#include <random>

namespace appserver {

std::int64_t DataSession::Announce(std::int64_t length, bool &startCall)
{
    startCall = false;
    if (State == Phase::Uploading && Declared == length)
        return Request.size();
    if ((State == Phase::Working || State == Phase::ReplyReady) && !ReplySentAll && Declared == length)
        return length; // the client missed the last acknowledgement
    State = Phase::Uploading;
    Declared = length;
    Request.clear();
    Request.reserve(qsizetype(std::min<std::int64_t>(length, 64 << 20)));
    Reply.clear();
    ReplySentAll = false;
    WantsReply = false;
    if (length == 0) {
        State = Phase::Working;
        startCall = true;
    }
    return 0;
}

DataSession::ChunkResult DataSession::AddChunk(std::int64_t offset, const char *data, std::int64_t size,
                                               bool &startCall)
{
    startCall = false;
    if (State != Phase::Uploading || offset != Request.size())
        return ChunkResult::Resync;
    if (size < 0 || offset + size > Declared)
        return ChunkResult::Error;
    Request.append(data, qsizetype(size));
    if (Request.size() == Declared) {
        State = Phase::Working;
        startCall = true;
    }
    return ChunkResult::Accepted;
}

namespace {
std::int64_t randomNumber()
{
    std::uint64_t raw = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char *>(&raw), sizeof raw) != 1) {
        std::random_device device;
        raw = (std::uint64_t(device()) << 32) ^ device();
    }
    return std::int64_t(raw & 0x7FFFFFFFFFFFFFFFull);
}
} // namespace

std::shared_ptr<DataSession> SessionRegistry::Create()
{
    std::lock_guard guard(lock_);
    for (;;) {
        const std::int64_t dna = randomNumber();
        if (dna <= 0 || sessions_.count(dna))
            continue;
        auto session = std::make_shared<DataSession>(dna);
        sessions_.emplace(dna, session);
        return session;
    }
}

std::shared_ptr<DataSession> SessionRegistry::Find(std::int64_t dna) const
{
    std::lock_guard guard(lock_);
    auto found = sessions_.find(dna);
    return found == sessions_.end() ? nullptr : found->second;
}

void SessionRegistry::Remove(std::int64_t dna)
{
    std::lock_guard guard(lock_);
    sessions_.erase(dna);
}

void SessionRegistry::Sweep(std::chrono::milliseconds linger)
{
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard guard(lock_);
    for (auto it = sessions_.begin(); it != sessions_.end();) {
        DataSession &session = *it->second;
        std::lock_guard sessionGuard(session.Lock);
        const bool stale = session.Owner.expired() && session.State != DataSession::Phase::Working
            && now - session.LastSeen > linger;
        it = stale ? sessions_.erase(it) : std::next(it);
    }
}

std::size_t SessionRegistry::Count() const
{
    std::lock_guard guard(lock_);
    return sessions_.size();
}

} // namespace appserver
