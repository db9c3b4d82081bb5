// The memo of deflated packets (see DeflateMemo.h).
#include "calls/DeflateMemo.h"

#include <QHash>

#include <cstring>

namespace appserver::calls {

size_t DeflateMemo::keyOf(const QByteArray &plain)
{
    if (plain.size() >= HashedBelow)
        return size_t(plain.size());
    return size_t(qHash(QByteArrayView(plain), 0));
}

qsizetype DeflateMemo::bytesOf(const Entry &entry)
{
    return entry.plain.size() + entry.deflated.size() + EntryCost;
}

DeflateMemo::Entries::iterator DeflateMemo::findLocked(const QByteArray &plain, size_t key)
{
    const auto [from, to] = index_.equal_range(key);
    for (auto it = from; it != to; ++it) {
        const QByteArray &kept = it->second->plain;
        if (kept.size() == plain.size() && std::memcmp(kept.constData(), plain.constData(), size_t(plain.size())) == 0)
            return it->second;
    }
    return entries_.end();
}

std::optional<QByteArray> DeflateMemo::find(const QByteArray &plain)
{
    if (plain.size() < MinPlain || plain.size() > MaxPlain)
        return std::nullopt;
    const size_t key = keyOf(plain);
    std::lock_guard guard(lock_);
    const auto it = findLocked(plain, key);
    if (it == entries_.end())
        return std::nullopt;
    entries_.splice(entries_.begin(), entries_, it);
    return entries_.front().deflated;
}

void DeflateMemo::keep(const QByteArray &plain, const QByteArray &deflated)
{
    if (plain.size() < MinPlain || plain.size() > MaxPlain)
        return;
    const size_t key = keyOf(plain);
    std::lock_guard guard(lock_);
    if (findLocked(plain, key) != entries_.end())
        return; // another call kept the same packet meanwhile
    entries_.push_front(Entry{plain, deflated, key});
    QByteArray &kept = entries_.front().plain;
    if (kept.capacity() > kept.size() + kept.size() / 4 + 64)
        kept.squeeze(); // a copy of its own without the writer's spare room, which the limit does not count
    index_.emplace(key, entries_.begin());
    bytes_ += bytesOf(entries_.front());
    while (bytes_ > byteLimit_ && entries_.size() > 1) {
        const auto last = std::prev(entries_.end());
        const auto [from, to] = index_.equal_range(last->key);
        for (auto it = from; it != to; ++it) {
            if (it->second == last) {
                index_.erase(it);
                break;
            }
        }
        bytes_ -= bytesOf(*last);
        entries_.erase(last);
    }
}

DeflateMemo &SharedDeflateMemo()
{
    static DeflateMemo memo;
    return memo;
}

} // namespace appserver::calls
