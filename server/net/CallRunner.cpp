// Lane choice and the run of one call.
#include "net/CallRunner.h"

#include "net/ClientConnection.h"
#include "net/Exchange.h"
#include "net/LoopUsers.h"
#include "protocol/WireKeys.h"
#include "protocol/WireWords.h"
#include "protocol/XorHex.h"

#include <chrono>

namespace appserver {

namespace {

// A short call's request is a line of text: one far larger (hostile, or spilled to a file) is
// decoded on the call pool, not on the I/O thread.
constexpr std::int64_t ShortRequestLimit = 64 * 1024;

// The call's name, from the start of the request (it may be spilled to a file).
QByteArray requestedName(const RequestBuffer &request)
{
    const QByteArrayView prefix = WireWord::Request;
    const QByteArray head = request.Head(prefix.size() + 128);
    if (!head.startsWith(prefix))
        return {};
    const QByteArrayView hex = QByteArrayView(head).sliced(prefix.size());
    return CallTable::CallName(XorHexDecode(hex.first(hex.size() & ~qsizetype(1)), WireKey::Request));
}

void runCall(ServerCore &core, const std::shared_ptr<Exchange> &exchange, CallKind kind, RequestBuffer request,
             const std::string &peer)
{
    const auto start = std::chrono::steady_clock::now();
    CallContext call;
    call.DNA = exchange->DNA;
    call.Peer = peer;
    const std::int64_t size = request.Size();
    call.MaxRequestSize = core.Settings.MaxRequestSize;
    QByteArray reply = ErrorReply;
    bool journalled = false;
    std::string note;
    if (!request.DecodeCall(WireKey::Request, call.CallText)) {
        note = " (request does not decode whole)";
    } else {
        request.Release();
        // The digest serves the reply journal only: a call that may change data is kept
        // there, and a kept reply is matched against the next request.
        if (kind.Journalled || exchange->AwaitsReplay())
            call.Digest = CallDigest(call.CallText);
        if (exchange->Replay(call.Digest, reply)) {
            journalled = true;
            note = " (answered from the reply journal)";
            call.Name = CallTable::CallName(call.CallText);
        } else {
            reply = core.Calls.Dispatch(call);
            if (call.Journalled)
                journalled = true;
            else if (kind.Journalled && !call.ChangedNothing)
                if (auto journal = core.Calls.Journal())
                    journalled = journal->Record(call.DNA, call.Digest, reply);
        }
    }
    request.Release();
    call.CallText = QByteArray();
    core.CallsRun.fetch_add(1);
    const auto took = std::chrono::steady_clock::now() - start;
    core.Pace.Ran(call.Name, took);
    core.CallNanos.fetch_add(std::uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(took).count()));
    const qsizetype out = reply.size();
    // The reply goes back before the log line: the log's clock and stream are not the client's wait.
    if (auto owner = exchange->Finish(std::move(reply), journalled))
        owner->ReplyReady(exchange);
    core.Log.Write("call " + peer + " dna=" + std::to_string(call.DNA) +
                   " name=" + (call.Name.isEmpty() ? std::string("?") : call.Name.toStdString()) +
                   " in=" + std::to_string(size) + " out=" + std::to_string(out) +
                   " ms=" + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()) + note);
}

} // namespace

void StartCall(ServerCore &core, const std::shared_ptr<Exchange> &exchange, const std::string &peer, LoopUsers *loop)
{
    RequestBuffer request = exchange->TakeRequest();
    const QByteArray name = requestedName(request);
    const CallKind kind = core.Calls.KindOf(name);
    // A call behind an earlier one of the same number would wait for that one's SQL session
    // on the I/O thread: it goes to the pool, as does anything journalled (the journal writes
    // to disk).
    // A call that was quick last time may hold a thread no other connection needs.
    const bool bounded = kind.Short && !kind.Journalled && request.Size() <= ShortRequestLimit;
    const bool paced = !bounded && loop && loop->Alone() && core.Pace.WasQuick(name);
    if ((bounded || paced) && !exchange->EarlierCallRunning()) {
        // Quick last time is no promise: while it runs, new connections go to other loops.
        struct Marked {
            LoopUsers *Loop;
            explicit Marked(LoopUsers *loop)
                : Loop(loop)
            {
                if (Loop)
                    Loop->Running.fetch_add(1);
            }
            ~Marked()
            {
                if (Loop)
                    Loop->Running.fetch_sub(1);
            }
        } const marked(paced ? loop : nullptr);
        runCall(core, exchange, kind, std::move(request), peer);
        return;
    }
    core.CallPool->Post([&core, exchange, kind, request = std::move(request), peer]() mutable {
        runCall(core, exchange, kind, std::move(request), peer);
    });
}

} // namespace appserver
