#include "net/CallPace.h"

namespace appserver {

bool CallPace::WasQuick(const QByteArray &name) const
{
    if (name.isEmpty())
        return false;
    std::lock_guard guard(lock_);
    const auto found = last_.find(name);
    return found != last_.end() && found->second < Quick;
}

void CallPace::Ran(const QByteArray &name, std::chrono::nanoseconds took)
{
    if (name.isEmpty())
        return;
    std::lock_guard guard(lock_);
    // Names come from the requests: a client sending made-up ones cannot make the table grow.
    if (last_.size() >= MaxNames && !last_.count(name))
        last_.clear();
    last_[name] = took;
}

} // namespace appserver
