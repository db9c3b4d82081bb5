// The memo of deflated packets (see DeflateMemo.h).
#include "calls/DeflateMemo.h"

#include <cstring>

namespace appserver::calls {

std::optional<QByteArray> DeflateMemo::find(const QByteArray &plain)
{
    if (plain.size() < MinPlain || plain.size() > MaxPlain)
        return std::nullopt;
    std::lock_guard guard(lock_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->plain.size() != plain.size() ||
            std::memcmp(it->plain.constData(), plain.constData(), size_t(plain.size())) != 0)
            continue;
        entries_.splice(entries_.begin(), entries_, it);
        return entries_.front().deflated;
    }
    return std::nullopt;
}

void DeflateMemo::keep(const QByteArray &plain, const QByteArray &deflated)
{
    if (plain.size() < MinPlain || plain.size() > MaxPlain)
        return;
    std::lock_guard guard(lock_);
    entries_.push_front(Entry{plain, deflated});
    bytes_ += plain.size() + deflated.size();
    while (bytes_ > byteLimit_ && entries_.size() > 1) {
        bytes_ -= entries_.back().plain.size() + entries_.back().deflated.size();
        entries_.pop_back();
    }
}

DeflateMemo &SharedDeflateMemo()
{
    static DeflateMemo memo;
    return memo;
}

} // namespace appserver::calls
