// Tunables of the server's transport: buffer size announced in the handshake,
// transfer limits, the bounds on what connections may hold, the threads and
// the timers. Tests shrink the timers and bounds; the program keeps the
// defaults unless told otherwise.
#pragma once

#include "protocol/WireKeys.h"

#include <chrono>
#include <cstdint>

namespace appserver {

struct TransportSettings {
    // Announced on "SERVERSETING;WSARecvBufferSize"; the client sends upload
    // chunks of at most this minus 60 characters, so it must exceed 60.
    std::int64_t RecvBufferSize = 64 * 1024;
    // Characters of reply data per "IVKLO" chunk; the client takes any size,
    // and large chunks save round trips.
    std::int64_t ReplyChunkSize = 4 * 1024 * 1024;

    // Largest request a client may announce with "IVKBUF:"; a larger one is
    // answered with the error reply without being uploaded. Packed arguments
    // of a call may not inflate past it either.
    std::int64_t MaxRequestSize = WireConst::MaxPacketSize;
    // Requests larger than this are uploaded into a temporary file.
    std::int64_t SpillThreshold = 1 << 20;
    // What all uploads together may hold in memory; beyond it they spill too.
    std::int64_t MaxRequestMemory = std::int64_t(256) << 20;
    // What all spilled uploads together may hold; beyond it a request is refused.
    std::int64_t MaxSpilledBytes = std::int64_t(4) << 30;
    // Answers queued for a client that does not read them: beyond this the
    // server stops reading from that client until they have gone out.
    std::int64_t MaxQueuedBytes = 1 << 20;
    // Desktop lines one message connection may have relayed: a burst of this
    // many, then this many a second; what goes beyond is dropped, so one
    // flooding desktop cannot bury the others.
    int RelayBurst = 200;
    int RelayLinesPerSecond = 20;
    // Relayed lines waiting for one reader: beyond either bound its oldest go
    // (a slow reader loses old notices, never its connection).
    int MaxRelayedLines = 1000;
    std::int64_t MaxRelayedBytes = 1 << 20;
    // What all readers of one account, and all readers together, may hold:
    // each reader's share of the bytes is its part of these (see MessageRelay.h),
    // so many connections of one account cannot make a line's fan-out exhaust
    // the server.
    std::int64_t MaxRelayedAccountBytes = std::int64_t(32) << 20;
    std::int64_t MaxRelayedTotalBytes = std::int64_t(128) << 20;
    // Dropped lines are logged per connection at most once in this time,
    // with their count: a flood does not flood the log.
    std::chrono::milliseconds RelayLogPeriod = std::chrono::minutes(1);
    // Socket reads per connection, whatever the announced buffer size.
    std::int64_t ReadChunk = 64 * 1024;
    // Open connections; more are accepted and closed at once.
    int MaxConnections = 10000;
    // Connection numbers remembered; beyond this the oldest ones whose client
    // left and that are not running a call are forgotten first.
    int MaxNumbers = 20000;
    // Replies held for clients that left; beyond this the oldest are dropped
    // (a reply kept in the reply journal can still be fetched from there).
    std::int64_t MaxLeftReplyBytes = std::int64_t(256) << 20;

    // Threads for socket I/O, which also answer short calls; threads for the
    // other calls (0: one per processor, at least four).
    int IoThreads = 4;
    int CallThreads = 0;

    // A connection number whose connection is gone is kept this long, so a
    // client that reconnects later still finds its pending request or reply.
    std::chrono::milliseconds NumberLinger = std::chrono::hours(1);
    // How often forgotten connection numbers and idle SQL sessions are swept.
    std::chrono::milliseconds SweepPeriod = std::chrono::seconds(10);
    // Pause before accepting again after running out of file handles.
    std::chrono::milliseconds AcceptBackoff = std::chrono::milliseconds(100);
};

} // namespace appserver
