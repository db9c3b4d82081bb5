// Running one uploaded request: decode, answer from the reply journal or run
// the handler, keep a journalled reply, hand the reply to the number and tell
// the connection that asked for it.
//
// Short calls are answered on the connection's own strand: they are bounded
// work, and a hop to a call thread and back costs two thread wake-ups, more
// than such a call itself. Calls that can run long stay on the call pool, so
// that one connection never holds its I/O thread (and every connection that
// shares it) for long; but a call that was quick last time runs on the I/O
// thread of a connection that thread serves alone, where it keeps nobody
// waiting long (its own working word at most CallPace::Quick).
#pragma once

#include "net/ServerCore.h"

#include <memory>
#include <string>

namespace appserver {

class Exchange;
struct LoopUsers;

// Takes the exchange's complete request and answers it, on the calling
// strand or on the call pool as the call's kind says. loop: the users of the
// connection's I/O loop (none when unknown).
void StartCall(ServerCore &core, const std::shared_ptr<Exchange> &exchange, const std::string &peer, LoopUsers *loop);

} // namespace appserver
