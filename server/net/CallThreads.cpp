// Call threads that sleep on a futex of their own.
#include "net/CallThreads.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

namespace appserver {

CallThreads::CallThreads(int threads)
{
    for (int i = 0; i < std::max(1, threads); ++i)
        threads_.emplace_back([this] { run(); });
}

CallThreads::~CallThreads()
{
    Join();
}

void CallThreads::push(std::unique_ptr<Task> task)
{
    bool sleeper = false;
    {
        std::lock_guard guard(lock_);
        jobs_.push_back(std::move(task));
        sleeper = idle_ > 0;
    }
    // A thread busy with a job takes this one when it is done: no wake needed.
    if (sleeper)
        wake(1);
}

void CallThreads::wake(int count)
{
    // A thread about to sleep sees the counter move and does not.
    posted_.fetch_add(1, std::memory_order_release);
    syscall(SYS_futex, &posted_, FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

void CallThreads::Join()
{
    {
        std::lock_guard guard(lock_);
        joining_ = true;
    }
    wake(INT_MAX);
    for (std::thread &thread : threads_)
        if (thread.joinable())
            thread.join();
    threads_.clear();
}

void CallThreads::run()
{
    std::unique_lock guard(lock_);
    for (;;) {
        if (!jobs_.empty()) {
            std::unique_ptr<Task> task = std::move(jobs_.front());
            jobs_.pop_front();
            guard.unlock();
            task->Run();
            task.reset(); // what the job held goes before the lock is taken again
            guard.lock();
            continue;
        }
        if (joining_)
            return;
        const std::uint32_t seen = posted_.load(std::memory_order_acquire);
        ++idle_;
        guard.unlock();
        syscall(SYS_futex, &posted_, FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
        guard.lock();
        --idle_;
    }
}

} // namespace appserver
