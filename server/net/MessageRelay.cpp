// Relay of desktop lines between the message connections of one account.
#include "net/MessageRelay.h"

#include "net/CallTable.h"
#include "net/ClientConnection.h"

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
    entries_[connection.get()] = Entry{connection, Identity{account, user}};
    return true;
}

void MessageRelay::Unregister(const ClientConnection *connection)
{
    std::lock_guard guard(lock_);
    entries_.erase(connection);
}

std::optional<MessageRelay::Identity> MessageRelay::IdentityOf(const ClientConnection *connection) const
{
    std::lock_guard guard(lock_);
    auto found = entries_.find(connection);
    if (found == entries_.end())
        return std::nullopt;
    return found->second.Who;
}

int MessageRelay::Relay(const ClientConnection *from, const QByteArray &account, const QByteArray &line)
{
    std::vector<std::shared_ptr<ClientConnection>> targets;
    {
        std::lock_guard guard(lock_);
        for (const auto &[key, entry] : entries_)
            if (key != from && entry.Who.Account == account)
                if (auto connection = entry.Connection.lock())
                    targets.push_back(std::move(connection));
    }
    for (const auto &target : targets)
        target->SendRelayed(line.toStdString());
    return int(targets.size());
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
