// The packets of recent replies with their deflated bytes: a packet sent again unchanged (a lookup
// table that every opening window reads, a list asked for again) is not deflated again. A packet
// is found only when its bytes are the kept ones, byte for byte, so the deflated bytes are the
// ones deflating would give.
#pragma once

#include <QByteArray>

#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace appserver::calls {

class DeflateMemo {
public:
    // Packets worth keeping: deflating even a small one costs a reset of the deflater's tables
    // and far more than hashing and comparing it; larger ones would crowd out the rest.
    static constexpr qsizetype MinPlain = 64;
    static constexpr qsizetype MaxPlain = 4 * 1024 * 1024;
    // Packets below this are looked up by a hash of their bytes; larger ones by their size,
    // which tells them apart about as well and costs no pass over them.
    static constexpr qsizetype HashedBelow = 16 * 1024;
    // What an entry costs beside its bytes (the list's and the index's nodes, the buffers'
    // headers): many small packets must not grow the memo far past its limit.
    static constexpr qsizetype EntryCost = 160;

    explicit DeflateMemo(qsizetype byteLimit = 16 * 1024 * 1024)
        : byteLimit_(byteLimit)
    {}

    // The deflated bytes kept for exactly these plain bytes.
    std::optional<QByteArray> find(const QByteArray &plain);
    // Keeps a packet and its deflated bytes, the least recently used ones going beyond the limit.
    void keep(const QByteArray &plain, const QByteArray &deflated);

private:
    struct Entry {
        QByteArray plain;
        QByteArray deflated;
        size_t key = 0;
    };
    using Entries = std::list<Entry>;
    static size_t keyOf(const QByteArray &plain);
    Entries::iterator findLocked(const QByteArray &plain, size_t key);
    static qsizetype bytesOf(const Entry &entry);

    std::mutex lock_;
    Entries entries_; // most recently used first
    std::unordered_multimap<size_t, Entries::iterator> index_;
    qsizetype bytes_ = 0;
    qsizetype byteLimit_;
};

// The server's one memo, shared by every call thread.
DeflateMemo &SharedDeflateMemo();

} // namespace appserver::calls
