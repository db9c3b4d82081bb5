// Shared pieces of the TCP client tests: a Qt application for event delivery,
// a receiver that records the messages the transport posts, short intervals,
// request payloads and waits that keep the Qt events flowing.
#pragma once

#include "connection/UnitTCPClient.h"
#include "forms/Messages.h"
#include "protocol/WireKeys.h"
#include "protocol/XorHex.h"
#include "text/Gb18030.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace tcptest {

inline void EnsureApp()
{
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "tcp-tests";
        static char *argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
}

// Intervals that make reconnects and probes take milliseconds.
inline TTcpIntervals FastIntervals()
{
    TTcpIntervals intervals;
    intervals.KeepAliveInterval = 300;
    intervals.KeepAliveTick = 20;
    intervals.IdleCheckPeriod = 200;
    intervals.IdleLimit = 1000;
    intervals.SendTextDelay = 10;
    intervals.NoticeDelay = 5;
    return intervals;
}

inline QByteArray RequestPayload(const QByteArray &callText)
{
    return "VKSERVER:" + XorHexEncode(callText, WireKey::Request);
}

// Waits up to ms for the condition, delivering posted events meanwhile.
inline bool WaitFor(const std::function<bool()> &condition, int ms = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents();
    }
    return true;
}

// Records every vk::Message it receives.
class MessageLog : public QObject {
public:
    struct Entry {
        int Number;
        qintptr WParam;
        qintptr LParam;
        QByteArray Line;
    };

    bool event(QEvent *event) override
    {
        if (event->type() < QEvent::User)
            return QObject::event(event);
        auto *message = static_cast<vk::Message *>(event);
        Entry entry{message->number(), message->wParam(), message->lParam(), {}};
        if (auto *line = message->payloadAs<QByteArray>())
            entry.Line = *line;
        std::lock_guard guard(lock_);
        entries_.push_back(entry);
        return true;
    }

    std::vector<Entry> Entries() const
    {
        std::lock_guard guard(lock_);
        return entries_;
    }
    std::size_t Count(int number) const
    {
        std::lock_guard guard(lock_);
        std::size_t count = 0;
        for (const auto &entry : entries_)
            count += entry.Number == number;
        return count;
    }

private:
    mutable std::mutex lock_;
    std::vector<Entry> entries_;
};

// Runs one request on a data connection and returns its reply, or nothing
// when it did not arrive in time.
inline std::optional<QByteArray> Call(TVKTCPClient &client, TEchoContext &context, const QByteArray &callText,
                                      int ms = 30000)
{
    if (!context.WaitReady(ms))
        return std::nullopt;
    client.StartRequest(context, RequestPayload(callText));
    if (!context.WaitReply(ms))
        return std::nullopt;
    return context.Fields()->ReplyText;
}

} // namespace tcptest
