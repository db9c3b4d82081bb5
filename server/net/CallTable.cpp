// Routing of decoded call texts to the registered handlers.
#include "net/CallTable.h"

#include "protocol/WireKeys.h"
#include "protocol/XorHex.h"

#include <mutex>

namespace appserver {

void CallTable::Register(const QByteArray &name, CallHandler handler, CallKind kind)
{
    std::unique_lock guard(lock_);
    handlers_[name] = Entry{std::move(handler), kind};
}

CallKind CallTable::KindOf(const QByteArray &name) const
{
    std::shared_lock guard(lock_);
    auto found = handlers_.find(name);
    return found == handlers_.end() ? CallKind{} : found->second.Kind;
}

QByteArray CallTable::CallName(const QByteArray &callText)
{
    const qsizetype open = callText.indexOf('(');
    if (open < 0)
        return {};
    return callText.left(open).trimmed();
}

QByteArray CallTable::Dispatch(CallContext &call) const
{
    call.Name = CallName(call.CallText);
    CallHandler handler;
    {
        std::shared_lock guard(lock_);
        auto found = handlers_.find(call.Name);
        if (found == handlers_.end())
            return ErrorReply;
        handler = found->second.Handler;
    }
    try {
        return handler(call);
    } catch (...) {
        return ErrorReply;
    }
}

void CallTable::SetJournal(std::shared_ptr<ReplyJournal> journal)
{
    std::unique_lock guard(lock_);
    journal_ = std::move(journal);
}

std::shared_ptr<ReplyJournal> CallTable::Journal() const
{
    std::shared_lock guard(lock_);
    return journal_;
}

void CallTable::SetHooks(CallSetHooks hooks)
{
    std::unique_lock guard(lock_);
    hooks_ = std::move(hooks);
}

CallSetHooks CallTable::Hooks() const
{
    std::shared_lock guard(lock_);
    return hooks_;
}

QByteArray WrapReply(const QByteArray &reply)
{
    return XorHexEncode(reply, WireKey::Reply);
}

} // namespace appserver
