// The error of imports and exports: a file that cannot be read, written or understood. Its text
// names the file and says what is wrong, ready to be shown to the user.
#pragma once

#include <QString>

#include <atomic>
#include <stdexcept>

namespace vk {

class ExchangeError : public std::runtime_error {
public:
    explicit ExchangeError(const QString &message)
        : std::runtime_error(message.toStdString())
    {}
    QString message() const { return QString::fromUtf8(what()); }
};

// A read given up because its caller asked for it, not because of the file.
class ReadStopped : public ExchangeError {
public:
    ReadStopped()
        : ExchangeError(QStringLiteral("the reading was stopped"))
    {}
};

// Throws ReadStopped once stop is set.
inline void checkStop(const std::atomic<bool> *stop)
{
    if (stop && stop->load(std::memory_order_relaxed))
        throw ReadStopped();
}

} // namespace vk
