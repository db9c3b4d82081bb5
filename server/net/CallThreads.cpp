// Call threads that sleep on a futex of their own.
#include "net/CallThreads.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

namespace appserver {

CallThreads::CallThreads(int threads)
{
    const int count = std::max(1, threads);
    for (int i = 0; i < count; ++i)
        sleepers_.push_back(std::make_unique<Sleeper>());
    idle_.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        threads_.emplace_back([this, me = sleepers_[size_t(i)].get()] { run(*me); });
}

CallThreads::~CallThreads()
{
    Join();
}

void CallThreads::push(std::unique_ptr<Task> task)
{
    Sleeper *sleeper = nullptr;
    {
        std::lock_guard guard(lock_);
        jobs_.push_back(std::move(task));
        // A thread busy with a job takes this one when it is done: no wake needed.
        if (!idle_.empty()) {
            sleeper = idle_.back();
            idle_.pop_back();
        }
    }
    if (sleeper)
        wake(*sleeper);
}

void CallThreads::wake(Sleeper &sleeper)
{
    // A thread about to sleep sees its counter move and does not.
    sleeper.Woken.fetch_add(1, std::memory_order_release);
    syscall(SYS_futex, &sleeper.Woken, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

void CallThreads::Join()
{
    std::vector<Sleeper *> sleeping;
    {
        std::lock_guard guard(lock_);
        joining_ = true;
        sleeping.swap(idle_);
    }
    for (Sleeper *sleeper : sleeping)
        wake(*sleeper);
    for (std::thread &thread : threads_)
        if (thread.joinable())
            thread.join();
    threads_.clear();
}

void CallThreads::run(Sleeper &me)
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
        const std::uint32_t seen = me.Woken.load(std::memory_order_acquire);
        idle_.push_back(&me);
        guard.unlock();
        syscall(SYS_futex, &me.Woken, FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
        guard.lock();
        // Awake without being taken off the list (a signal): off it now, or it would be on it
        // twice and a later job handed to it while it is busy.
        if (const auto at = std::find(idle_.begin(), idle_.end(), &me); at != idle_.end())
            idle_.erase(at);
    }
}

} // namespace appserver
