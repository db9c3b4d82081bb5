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
//
// Relayed lines wait here, one queue per reader, until the reader's connection
// takes them; a line relayed to many readers is held once. What they hold is
// bounded when a line is queued, before anything is posted to a connection:
// each reader may hold MaxRelayedLines and a share of the bytes (at most
// MaxRelayedBytes, and its part of MaxRelayedAccountBytes among the readers of
// its account and of MaxRelayedTotalBytes among all readers). Beyond its share
// a reader loses its oldest lines: the readers that fall behind lose theirs,
// one that keeps up loses none, and the newest notices are always there.
#pragma once

#include <QByteArray>

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace appserver {

class ClientConnection;
class ServerLog;
struct TransportSettings;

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
    MessageRelay(const TransportSettings &settings, const ServerLog &log)
        : settings_(settings)
        , log_(log)
    {}

    bool Register(const std::shared_ptr<ClientConnection> &connection, const QByteArray &account,
                  const QByteArray &user);
    void Unregister(const ClientConnection *connection);
    // What a connection registered with; nothing when it has not.
    std::optional<Identity> IdentityOf(const ClientConnection *connection) const;
    // Queues the line for every other registered connection of the account.
    // Returns how many readers it was queued for.
    int Relay(const ClientConnection *from, const QByteArray &account, const QByteArray &line);
    // The oldest line waiting for the connection; nothing when none waits (the
    // connection is woken again when one comes).
    std::shared_ptr<const std::string> TakeNext(const ClientConnection *connection);
    // Sends the line to every registered connection.
    int Broadcast(const QByteArray &line);
    std::size_t Count() const;

    // What the relay holds: lines waiting and their bytes (as counted against
    // the budgets), all together and for the fullest account, the most it
    // ever held after a line was queued; lines dropped.
    struct Held {
        std::int64_t Lines = 0;
        std::int64_t Bytes = 0;
        std::int64_t AccountBytes = 0;
        std::int64_t PeakBytes = 0;
        std::int64_t PeakAccountBytes = 0;
        std::int64_t Dropped = 0;
    };
    Held Holding() const;
    // What a line counts against the budgets beyond its bytes.
    static constexpr std::int64_t LineOverhead = 64;

private:
    using Line = std::shared_ptr<const std::string>;
    struct Entry {
        std::weak_ptr<ClientConnection> Connection;
        Identity Who;
        std::deque<Line> Waiting;
        std::int64_t Bytes = 0;
        bool Woken = false;       // told of waiting lines, not yet found none
        std::int64_t Dropped = 0; // since the last log line about it
        std::chrono::steady_clock::time_point DropLogged{};
    };
    void drop(Entry &entry, std::map<QByteArray, std::int64_t>::iterator account);
    void forget(Entry &entry);
    std::int64_t shareOf(const QByteArray &account) const;

    const TransportSettings &settings_;
    const ServerLog &log_;
    mutable std::mutex lock_;
    std::map<const ClientConnection *, Entry> entries_;
    std::map<QByteArray, std::int64_t> accountBytes_;
    std::map<QByteArray, int> accountReaders_;
    std::int64_t lines_ = 0, bytes_ = 0, dropped_ = 0, peakBytes_ = 0, peakAccountBytes_ = 0;
};

} // namespace appserver
