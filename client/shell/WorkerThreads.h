// The worker threads that only wait: the lookup-pick thread (1133)
// and the drop-down filter thread (5624). Each takes its message and, asked to
// end, leaves when woken. The filter never runs here: grids are filtered on
// the GUI thread.
#pragma once

#include "forms/MessageThread.h"

#include <functional>

class IdleWaiterThread : public vk::MessageThread {
    Q_OBJECT
public:
    // number: the message the thread takes; work: what it does with one (may be empty).
    IdleWaiterThread(int number, std::function<void(vk::Message &)> work = {});
    ~IdleWaiterThread() override;
    // Asks the thread to end, wakes it with its message (0, 0) and waits up to ms.
    bool Stop(int ms);

protected:
    void threadMessage(vk::Message &message) override;

private:
    int number_;
    std::function<void(vk::Message &)> work_;
};
