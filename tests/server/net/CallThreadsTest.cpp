// The call threads: every job runs once, none waits for a wake that never
// comes, and joining leaves nothing posted before it undone.
#include "net/CallThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

using appserver::CallThreads;

TEST(CallThreads, EachJobRunsOnceAndNoneWaitsForAWakeThatNeverComes)
{
    // One job at a time, handed over while the threads fall asleep: a wake lost between a
    // thread's last look at the queue and its sleep leaves the job lying there.
    for (const int threads : {1, 3}) {
        CallThreads pool(threads);
        for (int round = 0; round < 5000; ++round) {
            std::promise<void> ran;
            auto done = ran.get_future();
            pool.Post([&ran] { ran.set_value(); });
            ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready)
                << threads << " threads, round " << round;
        }
    }
}

TEST(CallThreads, JobsFromManyThreadsAndFromJobsAllRunBeforeJoinReturns)
{
    constexpr int posters = 4, each = 3000, chain = 200;
    std::vector<std::atomic<int>> runs(posters * each);
    std::atomic<int> chained{0};
    {
        CallThreads pool(3);
        // Each link posts the next; what it holds can only be moved.
        struct Link {
            CallThreads &Pool;
            std::atomic<int> &Count;
            std::unique_ptr<int> Left;
            void operator()()
            {
                ++Count;
                if (*Left > 1)
                    Pool.Post(Link{Pool, Count, std::make_unique<int>(*Left - 1)});
            }
        };
        pool.Post(Link{pool, chained, std::make_unique<int>(chain)});
        std::vector<std::thread> threads;
        for (int p = 0; p < posters; ++p)
            threads.emplace_back([&, p] {
                for (int i = 0; i < each; ++i)
                    pool.Post([&runs, at = p * each + i] { ++runs[std::size_t(at)]; });
            });
        for (std::thread &thread : threads)
            thread.join();
        pool.Join();
        EXPECT_EQ(chained.load(), chain);
        for (std::size_t i = 0; i < runs.size(); ++i)
            ASSERT_EQ(runs[i].load(), 1) << "job " << i;
    }
}

TEST(CallThreads, AJobPostedToIdleThreadsRunsOnTheOneThatFellIdleLast)
{
    // Calls one after another run on one warm thread rather than on each thread in turn.
    CallThreads pool(4);
    std::thread::id last;
    int same = 0;
    constexpr int rounds = 60;
    for (int round = 0; round < rounds; ++round) {
        std::promise<std::thread::id> ran;
        auto done = ran.get_future();
        pool.Post([&ran] { ran.set_value(std::this_thread::get_id()); });
        ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready) << round;
        const std::thread::id id = done.get();
        same += round > 0 && id == last;
        last = id;
        // The thread falls asleep before the next job comes.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_GE(same, rounds * 3 / 4);
}
