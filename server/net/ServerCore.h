// What every connection of the server shares: settings, the call table, the
// connection numbers, the message relay, the log and the threads that run calls.
#pragma once

#include "net/CallTable.h"
#include "net/DataSession.h"
#include "net/MessageRelay.h"
#include "net/ServerLog.h"
#include "net/TransportSettings.h"

#include <asio/thread_pool.hpp>

#include <atomic>
#include <cstdint>
#include <memory>

namespace appserver {

struct ServerCore {
    TransportSettings Settings;
    CallTable Calls;
    SessionRegistry Sessions;
    MessageRelay Relay;
    ServerLog Log;
    std::unique_ptr<asio::thread_pool> CallPool;
    std::atomic<std::uint64_t> CallsRun{0};
};

} // namespace appserver
