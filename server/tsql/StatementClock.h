// The time this process spends in the dialect layer's calls (batches, row writes, table shapes),
// summed over all threads: a benchmark reads it around an action to set the server's own
// statement work beside SQLite running the same statements.
#pragma once

#include <chrono>
#include <cstdint>

namespace appserver::tsql {

std::int64_t statementNanos();

// Counts its scope's time, once where calls nest.
class StatementTimer {
public:
    StatementTimer();
    ~StatementTimer();
    StatementTimer(const StatementTimer &) = delete;
    StatementTimer &operator=(const StatementTimer &) = delete;

private:
    std::chrono::steady_clock::time_point start_;
    bool outer_;
};

} // namespace appserver::tsql
