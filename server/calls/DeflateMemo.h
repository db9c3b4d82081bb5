// The packets of recent replies with their deflated bytes: a packet sent again unchanged (a lookup
// table that every opening window reads) is not deflated again. A packet is found only when its
// bytes are the kept ones, byte for byte, so the deflated bytes are the ones deflating would give.
#pragma once

#include <QByteArray>

#include <list>
#include <mutex>
#include <optional>

namespace appserver::calls {

class DeflateMemo {
public:
    // Packets worth keeping: smaller ones deflate faster than they are compared, larger ones
    // would crowd out the rest.
    static constexpr qsizetype MinPlain = 16 * 1024;
    static constexpr qsizetype MaxPlain = 4 * 1024 * 1024;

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
    };
    std::mutex lock_;
    std::list<Entry> entries_; // most recently used first
    qsizetype bytes_ = 0;
    qsizetype byteLimit_;
};

// The server's one memo, shared by every call thread.
DeflateMemo &SharedDeflateMemo();

} // namespace appserver::calls
