// The table of server calls: a call text "Name(key:value;;...);" is routed by
// its name to a handler that returns the reply bytes exactly as they go on the
// wire (wrapped with the reply key or plain, as the call's contract says).
// The call set registers itself here before the server starts, with what the
// transport must know of each call (its lane, whether its reply is journalled)
// and the hooks by which the transport tells the call set about numbers that
// end and about running short of file handles.
#pragma once

#include "net/ReplyJournal.h"
#include "protocol/WireKeys.h"

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>

namespace appserver {

// What a handler sees of the request.
struct CallContext {
    QByteArray Name;      // the call name, e.g. "GetServerDateTime"
    QByteArray CallText;  // the whole decoded call text (GB18030 bytes)
    QByteArray Digest;    // SHA-256 of CallText
    std::int64_t DNA = 0; // the connection number the request came on
    std::string Peer;     // the client's address, for logs
    // Set by a handler that wrote its reply to the journal itself (inside its
    // own transaction), so the transport does not write it again.
    bool Journalled = false;
    // Set by a handler whose call committed no change: a repeat may run again, so
    // its reply is not journalled.
    bool ChangedNothing = false;
    // The transport's request limit; packed arguments may not inflate past it.
    std::int64_t MaxRequestSize = WireConst::MaxPacketSize;
};

// Returns the reply. A handler that throws gets the plain error reply.
using CallHandler = std::function<QByteArray(CallContext &call)>;

// The plain error reply; never wrapped.
inline const QByteArray ErrorReply = QByteArrayLiteral("Result:Error;;");

struct CallKind {
    // Bounded work: answered on the connection's own strand, at once, never
    // behind long SQL. A call that can run long (a select of any size, a file,
    // a batch) must not be short: it would hold its connection's I/O thread.
    bool Short = false;
    // May change data: its reply is kept in the reply journal.
    bool Journalled = false;
};

// How the transport tells the call set what concerns it.
struct CallSetHooks {
    std::function<void(std::int64_t dna)> NumberEnded; // the number is forgotten
    std::function<void()> Sweep;                       // periodic housekeeping
    std::function<void()> ShedFiles;                   // file handles ran out
};

class CallTable {
public:
    // Adds or replaces the handler of a call name (the text before "(").
    void Register(const QByteArray &name, CallHandler handler, CallKind kind = {});
    CallKind KindOf(const QByteArray &name) const;

    // Runs the call; an unknown name, a text without "(" or a throwing
    // handler gives ErrorReply. Safe from any thread.
    QByteArray Dispatch(CallContext &call) const;

    // The call name of a call text: the text before the first "(", trimmed;
    // empty when there is no "(".
    static QByteArray CallName(const QByteArray &callText);

    void SetJournal(std::shared_ptr<ReplyJournal> journal);
    std::shared_ptr<ReplyJournal> Journal() const;
    void SetHooks(CallSetHooks hooks);
    CallSetHooks Hooks() const;

private:
    struct Entry {
        CallHandler Handler;
        CallKind Kind;
    };
    mutable std::shared_mutex lock_;
    std::map<QByteArray, Entry> handlers_;
    std::shared_ptr<ReplyJournal> journal_;
    CallSetHooks hooks_;
};

// Wraps a reply with the reply key, as the calls that ask for unwrapping expect.
QByteArray WrapReply(const QByteArray &reply);

} // namespace appserver
