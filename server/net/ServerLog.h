// One-line log of the server: connections opening and closing, each call run.
// The sink is replaceable so tests can collect the lines or silence them.
#pragma once

#include <functional>
#include <string>

namespace appserver {

using LogSink = std::function<void(const std::string &line)>;

class ServerLog {
public:
    // Default: a time-stamped line on standard error.
    ServerLog();
    void SetSink(LogSink sink);
    void Write(const std::string &line) const;

private:
    LogSink sink_;
};

} // namespace appserver
