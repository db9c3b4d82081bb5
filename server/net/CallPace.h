// How long each call ran last time, by name: a call that was quick then is taken to be quick
// now, and one never seen or slow last time is not.
#pragma once

#include <QByteArray>

#include <chrono>
#include <cstddef>
#include <mutex>
#include <map>

namespace appserver {

class CallPace {
public:
    // Below this a call counts as quick: its connection's working word may wait for it.
    static constexpr std::chrono::microseconds Quick{2000};
    static constexpr std::size_t MaxNames = 4096;

    bool WasQuick(const QByteArray &name) const;
    void Ran(const QByteArray &name, std::chrono::nanoseconds took);

private:
    mutable std::mutex lock_;
    std::map<QByteArray, std::chrono::nanoseconds> last_;
};

} // namespace appserver
