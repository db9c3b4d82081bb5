// Beside a bill action's ratio: how much of our timed click was the click's own
// Delay(20) before its busy check (read from the window's counter inside the
// timed window), and what the click took besides. Informative only: the ratio
// printed by PeerRatio keeps the whole click.
#pragma once

#include "bills/ClickWait.h"
#include "peer/PeerRatio.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace bench {

class ClickWaitShare {
public:
    // Around the timed click: begin() just before, end(ours) just after.
    void begin() { start_ = BillClickWaitNanos(); }
    void end(double oursSeconds)
    {
        const double wait = double(BillClickWaitNanos() - start_) / 1e9;
        waits_.push_back(wait);
        rest_.push_back(oursSeconds - wait);
        shares_.push_back(oursSeconds > 0 ? wait / oursSeconds : 0);
    }
    // The wait of the last click, in seconds.
    double last() const { return waits_.empty() ? 0 : waits_.back(); }
    void print(const char *what) const
    {
        if (waits_.empty())
            return;
        std::printf("%s: of ours, the click's Delay(20) median %.2f ms (%.0f %% of ours, min/max %.2f / %.2f ms); "
                    "the rest median %.2f ms (informative, the ratio keeps the wait)\n",
                    what, Median(waits_) * 1000, Median(shares_) * 100,
                    *std::min_element(waits_.begin(), waits_.end()) * 1000,
                    *std::max_element(waits_.begin(), waits_.end()) * 1000, Median(rest_) * 1000);
        std::fflush(stdout);
    }

private:
    std::int64_t start_ = 0;
    std::vector<double> waits_, rest_, shares_;
};

} // namespace bench
