// The message connections of the desktops, by account: a desktop line from
// one is passed on to the other connections of the same account, and an
// operator's "SYSUPDATE" goes to all of them.
#pragma once

#include <QByteArray>

#include <map>
#include <memory>
#include <mutex>

namespace appserver {

class ClientConnection;

class MessageRelay {
public:
    // "LoginUser:" on a message connection: the connection now belongs to the
    // account (re-registering moves it).
    void Register(const std::shared_ptr<ClientConnection> &connection, const QByteArray &account,
                  const QByteArray &user);
    void Unregister(const ClientConnection *connection);
    // The account a connection registered with; empty when it has not.
    QByteArray AccountOf(const ClientConnection *connection) const;
    // Sends the line to every other registered connection of the account.
    // Returns how many received it.
    int Relay(const ClientConnection *from, const QByteArray &account, const QByteArray &line);
    // Sends the line to every registered connection.
    int Broadcast(const QByteArray &line);
    std::size_t Count() const;

private:
    struct Entry {
        std::weak_ptr<ClientConnection> Connection;
        QByteArray Account;
        QByteArray User;
    };
    mutable std::mutex lock_;
    std::map<const ClientConnection *, Entry> entries_;
};

} // namespace appserver
