// Upload, call and download bookkeeping of one connection number.
#include "net/Exchange.h"

#include "net/CallTable.h"

#include <utility>

namespace appserver {

Exchange::Exchange(std::int64_t dna, RequestBudget *budget)
    : DNA(dna)
    , budget_(budget)
{}

Exchange::Ack Exchange::Announce(std::int64_t length, std::int64_t maxSize)
{
    std::lock_guard guard(lock_);
    if (state_ == Phase::Uploading && declared_ == length)
        return {request_.Size(), false, false};
    if ((state_ == Phase::Working || state_ == Phase::ReplyReady) && !replySentAll_ && declared_ == length)
        return {length, false, false}; // the client missed the last acknowledgement
    state_ = Phase::Uploading;
    declared_ = length;
    request_.Release();
    reply_ = QByteArray();
    replySentAll_ = false;
    journalled_ = false;
    static RequestBudget unbounded{INT64_MAX, INT64_MAX, INT64_MAX};
    if (length > maxSize || !request_.Reserve(budget_ ? *budget_ : unbounded, length)) {
        reply_ = ErrorReply;
        state_ = Phase::ReplyReady;
        return {length, false, true};
    }
    if (length == 0) {
        state_ = Phase::Working;
        return {0, true, false};
    }
    return {0, false, false};
}

Exchange::ChunkResult Exchange::AddChunk(std::int64_t offset, const char *data, std::int64_t size, Ack &ack)
{
    std::lock_guard guard(lock_);
    ack = {};
    if (state_ != Phase::Uploading || offset != request_.Size()) {
        ack.Held = state_ == Phase::Uploading ? request_.Size() : declared_;
        return ChunkResult::Resync;
    }
    if (size < 0 || offset + size > declared_ || !request_.Append(data, size))
        return ChunkResult::Error;
    ack.Held = request_.Size();
    if (request_.Size() == declared_) {
        state_ = Phase::Working;
        ack.StartCall = true;
    }
    return ChunkResult::Accepted;
}

RequestBuffer Exchange::TakeRequest()
{
    std::lock_guard guard(lock_);
    ++callsRunning_;
    return std::move(request_);
}

bool Exchange::EarlierCallRunning() const
{
    std::lock_guard guard(lock_);
    return callsRunning_ > 1;
}

bool Exchange::AwaitsReplay() const
{
    std::lock_guard guard(lock_);
    return !journalDigest_.isEmpty();
}

bool Exchange::Replay(const QByteArray &digest, QByteArray &reply) const
{
    std::lock_guard guard(lock_);
    if (journalDigest_.isEmpty() || journalDigest_ != digest)
        return false;
    reply = journalReply_;
    return true;
}

std::shared_ptr<ClientConnection> Exchange::Finish(QByteArray reply, bool journalled)
{
    std::lock_guard guard(lock_);
    if (callsRunning_ > 0)
        --callsRunning_;
    reply_ = std::move(reply);
    state_ = Phase::ReplyReady;
    replySentAll_ = false;
    journalled_ = journalled;
    // Only the request the journal held before this call is answered from it.
    journalDigest_ = QByteArray();
    journalReply_ = QByteArray();
    // Nobody waits for the announcement: waking the connection's loop would be for nothing.
    if (!std::exchange(askedWhileWorking_, false))
        return nullptr;
    return owner_.lock();
}

void Exchange::Restore(const QByteArray &digest, const QByteArray &reply, bool delivered)
{
    std::lock_guard guard(lock_);
    journalled_ = true;
    if (delivered)
        return; // the client has it: its next request is a new one
    journalDigest_ = digest;
    journalReply_ = reply;
    reply_ = reply;
    state_ = Phase::ReplyReady;
}

bool Exchange::WantReply(std::int64_t &size)
{
    std::lock_guard guard(lock_);
    if (state_ == Phase::Idle || state_ == Phase::Uploading) {
        request_.Release();
        reply_ = ErrorReply;
        replySentAll_ = false;
        state_ = Phase::ReplyReady;
    }
    size = reply_.size();
    if (state_ != Phase::ReplyReady)
        askedWhileWorking_ = true;
    return state_ == Phase::ReplyReady;
}

bool Exchange::ReplyChunk(std::int64_t offset, std::int64_t chunkSize, QByteArray &reply, std::int64_t &count,
                          bool &lastChunk)
{
    std::lock_guard guard(lock_);
    const std::int64_t total = reply_.size();
    if (state_ != Phase::ReplyReady || offset < 0 || offset > total || (offset == total && total != 0))
        return false;
    count = std::min(chunkSize, total - offset);
    reply = reply_;
    lastChunk = offset + count == total;
    if (lastChunk) {
        replySentAll_ = true;
        // The client has the journal's reply: a later request like it is new.
        journalDigest_ = QByteArray();
        journalReply_ = QByteArray();
    }
    return true;
}

void Exchange::Attach(const std::shared_ptr<ClientConnection> &owner)
{
    std::lock_guard guard(lock_);
    owner_ = owner;
    lastSeen_ = std::chrono::steady_clock::now();
}

void Exchange::Detach(const ClientConnection *owner)
{
    std::lock_guard guard(lock_);
    if (owner_.lock().get() == owner)
        owner_.reset();
    lastSeen_ = std::chrono::steady_clock::now();
}

bool Exchange::Running() const
{
    std::lock_guard guard(lock_);
    return state_ == Phase::Working;
}

bool Exchange::Settled() const
{
    std::lock_guard guard(lock_);
    return state_ == Phase::Idle || (state_ == Phase::ReplyReady && replySentAll_);
}

bool Exchange::Ownerless() const
{
    std::lock_guard guard(lock_);
    return owner_.expired();
}

bool Exchange::Journalled() const
{
    std::lock_guard guard(lock_);
    return journalled_;
}

std::int64_t Exchange::HeldReplyBytes() const
{
    std::lock_guard guard(lock_);
    return reply_.size() + request_.Size() * (request_.Spilled() ? 0 : 1);
}

std::chrono::steady_clock::time_point Exchange::LastSeen() const
{
    std::lock_guard guard(lock_);
    return lastSeen_;
}

Exchange::Phase Exchange::State() const
{
    std::lock_guard guard(lock_);
    return state_;
}

} // namespace appserver
