// What a server call costs the waiting GUI thread beyond the server's own
// handling of it: the time the proxy spent in its requests, less the time the
// server spent running them, per request, over one click (or one call).
#pragma once

#include "peer/PeerRatio.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace bench {

class CallOverhead {
public:
    // The proxy's RequestNanos and RequestCount, the server's CallNanos, and
    // the proxy's EventNanos (window events run inside the reply waits).
    struct Reading {
        std::int64_t requestNanos = 0;
        std::uint64_t requests = 0;
        std::uint64_t serverNanos = 0;
        std::int64_t eventNanos = 0;
    };
    void begin(Reading at) { start_ = at; }
    void end(Reading at)
    {
        const std::uint64_t calls = at.requests - start_.requests;
        if (calls == 0)
            return;
        const double beyond =
            double(at.requestNanos - start_.requestNanos) - double(std::int64_t(at.serverNanos - start_.serverNanos));
        perCall_.push_back(beyond / double(calls) / 1e6);
        eventsPerCall_.push_back(double(at.eventNanos - start_.eventNanos) / double(calls) / 1e6);
        calls_.push_back(double(calls));
    }
    void print(const char *what, double goalMs = 0.15) const
    {
        if (perCall_.empty())
            return;
        std::printf("%s: GUI-thread time per call beyond the server's handling median %.3f ms over %.0f calls a run "
                    "(min/max %.3f / %.3f ms; goal <= %.2f ms)\n",
                    what, Median(perCall_), Median(calls_), *std::min_element(perCall_.begin(), perCall_.end()),
                    *std::max_element(perCall_.begin(), perCall_.end()), goalMs);
        // What of it ran the windows' own events (a window just shown paints there), not the transport.
        std::printf("%s: of that, window events run inside the reply waits median %.3f ms per call (min/max %.3f / "
                    "%.3f ms; informative)\n",
                    what, Median(eventsPerCall_), *std::min_element(eventsPerCall_.begin(), eventsPerCall_.end()),
                    *std::max_element(eventsPerCall_.begin(), eventsPerCall_.end()));
        std::fflush(stdout);
    }

    // From a proxy (RequestNanos, RequestCount) and a test server (its AppServer's CallNanos).
    template <class Proxy, class Server>
    static Reading Of(const Proxy &proxy, Server &server)
    {
        return {proxy.RequestNanos(), proxy.RequestCount(), server.Server().CallNanos(), proxy.EventNanos()};
    }

private:
    Reading start_;
    std::vector<double> perCall_, eventsPerCall_, calls_;
};

} // namespace bench
