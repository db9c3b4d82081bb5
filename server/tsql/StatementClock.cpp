// The dialect layer's clock.
#include "tsql/StatementClock.h"

#include <atomic>

namespace appserver::tsql {

namespace {

std::atomic<std::int64_t> spent{0};
thread_local int nesting = 0;

} // namespace

std::int64_t statementNanos()
{
    return spent.load(std::memory_order_relaxed);
}

StatementTimer::StatementTimer()
    : outer_(nesting++ == 0)
{
    if (outer_)
        start_ = std::chrono::steady_clock::now();
}

StatementTimer::~StatementTimer()
{
    --nesting;
    if (outer_)
        spent.fetch_add(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_).count(),
            std::memory_order_relaxed);
}

} // namespace appserver::tsql
