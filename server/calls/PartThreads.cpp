// The kept part threads (see PartThreads.h).
#include "calls/PartThreads.h"

#include <algorithm>
#include <exception>
#include <future>
#include <thread>
#include <vector>

namespace appserver::calls {

CallThreads &PartThreads()
{
    static CallThreads threads(int(std::clamp(std::thread::hardware_concurrency(), 2u, 6u)));
    return threads;
}

void RunParts(int count, const std::function<void(int)> &work)
{
    std::vector<std::future<void>> others;
    others.reserve(size_t(std::max(0, count - 1)));
    for (int p = 1; p < count; ++p) {
        std::promise<void> done;
        std::future<void> ran = done.get_future();
        try {
            PartThreads().Post([&work, p, done = std::move(done)]() mutable {
                try {
                    work(p);
                    done.set_value();
                } catch (...) {
                    done.set_exception(std::current_exception());
                }
            });
        } catch (...) {
            // No room to hand it over: done here, after the others.
            std::promise<void> here;
            ran = here.get_future();
            try {
                work(p);
                here.set_value();
            } catch (...) {
                here.set_exception(std::current_exception());
            }
        }
        others.push_back(std::move(ran));
    }
    std::exception_ptr failure;
    if (count > 0) {
        try {
            work(0);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // Every part is waited for before anything is thrown: they use the caller's data.
    for (std::future<void> &other : others) {
        try {
            other.get();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace appserver::calls
