// The connections one I/O loop serves. A quick call runs on its connection's own I/O thread while
// that connection is the loop's only user: no other connection waits for the thread then, and the
// hand-off to a call thread and back, two thread wakes, is spared. The listening loop counts its
// listener and timers as a user.
#pragma once

#include <atomic>

namespace appserver {

struct LoopUsers {
    std::atomic<int> Count{0};
    // A call runs on the loop's thread: a connection placed here now would wait for it.
    std::atomic<int> Running{0};

    bool Alone() const { return Count.load(std::memory_order_relaxed) == 1; }
};

} // namespace appserver
