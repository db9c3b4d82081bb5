// Relay of desktop lines between the message connections of one account.
#include "net/MessageRelay.h"

#include "net/CallTable.h"
#include "net/ClientConnection.h"
#include "net/ServerLog.h"
#include "net/TransportSettings.h"

#include <algorithm>
#include <vector>

namespace appserver {

bool MessageRelay::ValidStampValue(const QByteArray &value)
{
    if (value.isEmpty() || value.size() > 64)
        return false;
    for (const char c : value)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == ':' || c == ';')
            return false;
    return true;
}

QByteArray MessageRelay::StampedLine(const Identity &sender, const QByteArray &account, const QByteArray &user,
                                     const QByteArray &body)
{
    return WrapReply("TYPE:DESKTOP;FROMUSER:" + sender.User + ";FROMACCOUNT:" + sender.Account + ";DBNAME:" + account +
                     ";USERID:" + user + ";" + body) +
           "\n";
}

bool MessageRelay::Register(const std::shared_ptr<ClientConnection> &connection, const QByteArray &account,
                            const QByteArray &user)
{
    if (!ValidStampValue(account) || !ValidStampValue(user))
        return false;
    std::lock_guard guard(lock_);
    auto found = entries_.find(connection.get());
    if (found != entries_.end()) {
        // Moving to another account: what waited for it was of the old one.
        forget(found->second);
        --accountReaders_[found->second.Who.Account];
    }
    Entry &entry = entries_[connection.get()];
    entry.Connection = connection;
    entry.Who = Identity{account, user};
    ++accountReaders_[account];
    return true;
}

void MessageRelay::Unregister(const ClientConnection *connection)
{
    std::lock_guard guard(lock_);
    auto found = entries_.find(connection);
    if (found == entries_.end())
        return;
    forget(found->second);
    if (--accountReaders_[found->second.Who.Account] <= 0)
        accountReaders_.erase(found->second.Who.Account);
    entries_.erase(found);
}

std::optional<MessageRelay::Identity> MessageRelay::IdentityOf(const ClientConnection *connection) const
{
    std::lock_guard guard(lock_);
    auto found = entries_.find(connection);
    if (found == entries_.end())
        return std::nullopt;
    return found->second.Who;
}

std::int64_t MessageRelay::shareOf(const QByteArray &account) const
{
    const auto readers = accountReaders_.find(account);
    const std::int64_t inAccount = std::max(1, readers == accountReaders_.end() ? 0 : readers->second);
    const std::int64_t inAll = std::max<std::int64_t>(1, std::int64_t(entries_.size()));
    return std::min({settings_.MaxRelayedBytes, settings_.MaxRelayedAccountBytes / inAccount,
                     settings_.MaxRelayedTotalBytes / inAll});
}

void MessageRelay::drop(Entry &entry, std::map<QByteArray, std::int64_t>::iterator account)
{
    const std::int64_t cost = std::int64_t(entry.Waiting.front()->size()) + LineOverhead;
    entry.Waiting.pop_front();
    entry.Bytes -= cost;
    account->second -= cost;
    bytes_ -= cost;
    --lines_;
    ++dropped_;
    ++entry.Dropped;
}

void MessageRelay::forget(Entry &entry)
{
    if (auto account = accountBytes_.find(entry.Who.Account); account != accountBytes_.end())
        account->second -= entry.Bytes;
    bytes_ -= entry.Bytes;
    lines_ -= std::int64_t(entry.Waiting.size());
    entry.Waiting.clear();
    entry.Bytes = 0;
}

int MessageRelay::Relay(const ClientConnection *from, const QByteArray &account, const QByteArray &line)
{
    const Line shared = std::make_shared<const std::string>(line.toStdString());
    const std::int64_t cost = std::int64_t(shared->size()) + LineOverhead;
    const auto now = std::chrono::steady_clock::now();
    std::vector<std::shared_ptr<ClientConnection>> wake;
    std::vector<std::string> notes;
    int count = 0;
    {
        std::lock_guard guard(lock_);
        const std::int64_t share = shareOf(account);
        const auto held = accountBytes_.try_emplace(account, 0).first;
        for (auto &[key, entry] : entries_) {
            if (key == from || entry.Who.Account != account)
                continue;
            std::shared_ptr<ClientConnection> connection = entry.Connection.lock();
            if (!connection)
                continue;
            entry.Waiting.push_back(shared);
            entry.Bytes += cost;
            held->second += cost;
            bytes_ += cost;
            ++lines_;
            while (entry.Waiting.size() > 1 &&
                   (std::int64_t(entry.Waiting.size()) > settings_.MaxRelayedLines || entry.Bytes > share))
                drop(entry, held);
            peakBytes_ = std::max(peakBytes_, bytes_);
            peakAccountBytes_ = std::max(peakAccountBytes_, held->second);
            // Counted always, logged at most once a RelayLogPeriod per reader.
            if (entry.Dropped > 0 && (entry.DropLogged == std::chrono::steady_clock::time_point{} ||
                                      now - entry.DropLogged >= settings_.RelayLogPeriod)) {
                notes.push_back("relayed lines dropped for " + connection->Peer() + ": " +
                                std::to_string(entry.Dropped) + ", the oldest first (it reads too slowly)");
                entry.Dropped = 0;
                entry.DropLogged = now;
            }
            if (!entry.Woken) {
                entry.Woken = true;
                wake.push_back(std::move(connection));
            }
            ++count;
        }
    }
    for (const std::string &note : notes)
        log_.Write(note);
    for (const auto &target : wake)
        target->RelayWaiting();
    return count;
}

std::shared_ptr<const std::string> MessageRelay::TakeNext(const ClientConnection *connection)
{
    std::lock_guard guard(lock_);
    auto found = entries_.find(connection);
    if (found == entries_.end())
        return {};
    Entry &entry = found->second;
    if (entry.Waiting.empty()) {
        entry.Woken = false;
        return {};
    }
    Line line = std::move(entry.Waiting.front());
    entry.Waiting.pop_front();
    const std::int64_t cost = std::int64_t(line->size()) + LineOverhead;
    entry.Bytes -= cost;
    accountBytes_[entry.Who.Account] -= cost;
    bytes_ -= cost;
    --lines_;
    return line;
}

MessageRelay::Held MessageRelay::Holding() const
{
    std::lock_guard guard(lock_);
    Held held{lines_, bytes_, 0, peakBytes_, peakAccountBytes_, dropped_};
    for (const auto &[account, bytes] : accountBytes_)
        held.AccountBytes = std::max(held.AccountBytes, bytes);
    return held;
}

int MessageRelay::Broadcast(const QByteArray &line)
{
    std::vector<std::shared_ptr<ClientConnection>> targets;
    {
        std::lock_guard guard(lock_);
        for (const auto &[key, entry] : entries_)
            if (auto connection = entry.Connection.lock())
                targets.push_back(std::move(connection));
    }
    // An operator's word is never among the notices a slow reader may lose.
    for (const auto &target : targets)
        target->Send(line.toStdString());
    return int(targets.size());
}

std::size_t MessageRelay::Count() const
{
    std::lock_guard guard(lock_);
    return entries_.size();
}

} // namespace appserver
