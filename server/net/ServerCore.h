// What every connection of the server shares: settings, the call table, the
// connection numbers, the budget of uploads, the message relay, the log and
// the threads that run calls.
#pragma once

#include "net/CallPace.h"
#include "net/CallTable.h"
#include "net/CallThreads.h"
#include "net/ExchangeRegistry.h"
#include "net/MessageRelay.h"
#include "net/RequestBuffer.h"
#include "net/ServerLog.h"
#include "net/TransportSettings.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace appserver {

struct ServerCore {
    TransportSettings Settings;
    CallTable Calls;
    RequestBudget Budget;
    ExchangeRegistry Exchanges{&Budget};
    ServerLog Log;
    MessageRelay Relay{Settings, Log};
    // Calls that can run long (short ones are answered on their connection's strand).
    std::unique_ptr<CallThreads> CallPool;
    std::atomic<std::uint64_t> CallsRun{0};
    std::atomic<std::uint64_t> CallNanos{0}; // the calls' own handling, summed
    CallPace Pace;                           // each call's last run time
    std::atomic<int> Connections{0};

    // Tells the call set that numbers were forgotten (off the I/O threads).
    void NumbersEnded(std::vector<std::int64_t> numbers);
};

} // namespace appserver
