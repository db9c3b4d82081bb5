// The message connections of the desktops, by account: a desktop line from
// one is passed on to the other connections of the same account, and an
// operator's "SYSUPDATE" goes to all of them.
//
// A relayed line carries who really sent it. The sender's own text names its
// account and user, which anyone can claim; the relay puts the account and
// user that the sending connection registered with ("LoginUser:") in front:
//
//   "TYPE:DESKTOP;FROMUSER:" + registered user + ";FROMACCOUNT:" + registered
//   account + ";DBNAME:" + account + ";USERID:" + user + ";" + the line
//
// encoded with the reply key. The keys a desktop reads from the rest
// ("DBNAME:", "USERID:", "MESSAGE:" ...) stay where they were, so a client
// that knows nothing of the stamp reads the line as before; one that does
// takes the first "FROMUSER:" and "FROMACCOUNT:", which only the relay writes.
#pragma once

#include <QByteArray>

#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace appserver {

class ClientConnection;

class MessageRelay {
public:
    struct Identity {
        QByteArray Account;
        QByteArray User;
    };

    // Whether a text may stand in a stamp: 1 to 64 bytes, no key or value
    // separators, no control characters.
    static bool ValidStampValue(const QByteArray &value);
    // The line to relay (see above), with its line end.
    static QByteArray StampedLine(const Identity &sender, const QByteArray &account, const QByteArray &user,
                                  const QByteArray &body);

    // "LoginUser:" on a message connection: the connection now belongs to the
    // account (re-registering moves it). False when account or user may not
    // stand in a stamp.
    bool Register(const std::shared_ptr<ClientConnection> &connection, const QByteArray &account,
                  const QByteArray &user);
    void Unregister(const ClientConnection *connection);
    // What a connection registered with; nothing when it has not.
    std::optional<Identity> IdentityOf(const ClientConnection *connection) const;
    // Sends the line to every other registered connection of the account.
    // Returns how many received it.
    int Relay(const ClientConnection *from, const QByteArray &account, const QByteArray &line);
    // Sends the line to every registered connection.
    int Broadcast(const QByteArray &line);
    std::size_t Count() const;

private:
    struct Entry {
        std::weak_ptr<ClientConnection> Connection;
        Identity Who;
    };
    mutable std::mutex lock_;
    std::map<const ClientConnection *, Entry> entries_;
};

} // namespace appserver
