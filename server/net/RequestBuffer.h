// The bytes of one request while it is uploaded: in memory while small, in an
// anonymous temporary file once large or once the memory all uploads may hold
// is spent, so that many or large uploads cannot exhaust the server's memory.
#pragma once

#include <QByteArray>

#include <atomic>
#include <cstdint>
#include <cstdio>

namespace appserver {

// What all uploads of a server hold, against its bounds.
struct RequestBudget {
    std::int64_t SpillThreshold = 1 << 20;
    std::int64_t MemoryLimit = std::int64_t(256) << 20;
    std::int64_t SpillLimit = std::int64_t(4) << 30;
    std::atomic<std::int64_t> InMemory{0};
    std::atomic<std::int64_t> Spilled{0};
};

class RequestBuffer {
public:
    RequestBuffer() = default;
    ~RequestBuffer();
    RequestBuffer(RequestBuffer &&other) noexcept;
    RequestBuffer &operator=(RequestBuffer &&other) noexcept;
    RequestBuffer(const RequestBuffer &) = delete;
    RequestBuffer &operator=(const RequestBuffer &) = delete;

    // Makes room for a request of the declared length, in memory or in a
    // file; false (holding nothing) when the budget cannot take it.
    bool Reserve(RequestBudget &budget, std::int64_t declared);
    bool Append(const char *data, std::int64_t count);
    std::int64_t Size() const { return size_; }
    bool Spilled() const { return file_ != nullptr; }
    // Gives back memory, file and budget.
    void Release();

    // The first bytes, for routing before the whole request is decoded.
    QByteArray Head(std::int64_t count) const;
    // The request "VKSERVER:" + hex decoded with the key into the call text,
    // and the SHA-256 digest of the call text. False when the request does
    // not have that form or its hex does not decode whole.
    bool DecodeCall(std::uint8_t key, QByteArray &callText, QByteArray &digest) const;
    // The same without the digest, for a call the reply journal has no part in.
    bool DecodeCall(std::uint8_t key, QByteArray &callText) const;

private:
    RequestBudget *budget_ = nullptr;
    std::int64_t reserved_ = 0;
    std::int64_t size_ = 0;
    QByteArray memory_;
    std::FILE *file_ = nullptr;
};

// The SHA-256 digest of a call text, by which the reply journal knows a request again.
QByteArray CallDigest(const QByteArray &callText);

} // namespace appserver
