// The threads that run calls which can take long, and the server's other work
// that must stay off the I/O threads (journal marks, session sweeps).
//
// A job's hand-off costs one wake of an idle thread and nothing more: an idle
// thread sleeps on a counter rather than on a condition variable, whose woken
// thread takes the mutex back marked as contended and so makes one more system
// call (a wake of nobody) before the job runs.
//
// The thread woken is the one that fell idle last: its stack, its allocator's memory and the
// deflate state it keeps are still in the cache. Waking the longest idle one instead (a shared
// counter wakes its sleepers in turn) ran each small call on a cold thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace appserver {

class CallThreads {
public:
    explicit CallThreads(int threads);
    ~CallThreads();
    CallThreads(const CallThreads &) = delete;
    CallThreads &operator=(const CallThreads &) = delete;

    // Runs the job (any callable, also one that can only be moved) on one of the threads; jobs
    // start in the order posted. Safe from any thread.
    template <class Job>
    void Post(Job job)
    {
        push(std::make_unique<Held<Job>>(std::move(job)));
    }
    // Waits until every job is done, also those posted meanwhile, and ends the threads.
    // Jobs posted afterwards never run.
    void Join();

private:
    struct Task {
        virtual ~Task() = default;
        virtual void Run() = 0;
    };
    template <class Job>
    struct Held final : Task {
        explicit Held(Job job)
            : Body(std::move(job))
        {}
        void Run() override { Body(); }
        Job Body;
    };

    // What one thread sleeps on: a wake moves the counter.
    struct Sleeper {
        std::atomic<std::uint32_t> Woken{0};
    };

    void push(std::unique_ptr<Task> task);
    void run(Sleeper &me);
    static void wake(Sleeper &sleeper);

    std::mutex lock_;
    std::deque<std::unique_ptr<Task>> jobs_;
    std::vector<Sleeper *> idle_; // asleep or about to sleep, the last to fall idle at the back
    bool joining_ = false;
    std::vector<std::unique_ptr<Sleeper>> sleepers_; // one a thread
    std::vector<std::thread> threads_;
};

} // namespace appserver
