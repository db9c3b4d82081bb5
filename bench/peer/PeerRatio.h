// Ratios of our run over its peer's, one per interleaved pair of runs, so that a
// machine that gets busier during the benchmark weighs on both sides alike.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

inline double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

class PeerRatio {
public:
    void add(double ours, double peer)
    {
        if (ours > 0 && peer > 0) {
            ours_.push_back(ours);
            peers_.push_back(peer);
        }
    }
    // A pair whose ours holds waits the product must keep and time spent painting: the ratios
    // without them are printed beside the whole one.
    void add(double ours, double peer, double waits, double paints)
    {
        if (ours > 0 && peer > 0) {
            add(ours, peer);
            lessWaits_.push_back((ours - waits) / peer);
            lessBoth_.push_back((ours - waits - paints) / peer);
        }
    }
    bool empty() const { return ours_.empty(); }

    // "what: ours 12.3 ms, peer 10.1 ms (medians); ratio min/median/max 1.10 / 1.22 / 1.40 (goal <= 1.2)".
    // The ratio is ours over the peer's time; with lowerIsBetter false it is the
    // peer's time over ours (a throughput ratio) and reads "goal >= …". A goal of 0 marks a line that
    // only informs.
    void print(const char *what, const char *peer, double goal, bool lowerIsBetter = true) const
    {
        std::vector<double> ratios;
        for (size_t i = 0; i < ours_.size(); ++i)
            ratios.push_back(lowerIsBetter ? ours_[i] / peers_[i] : peers_[i] / ours_[i]);
        if (ratios.empty()) {
            std::printf("%s: no pairs measured\n", what);
            return;
        }
        // Four significant digits: a pair of a few microseconds reads as such, not as 0.00 ms.
        std::printf("%s: ours %.4g ms, %s %.4g ms (medians of %zu interleaved pairs); ratio min/median/max "
                    "%.2f / %.2f / %.2f ",
                    what, median(ours_) * 1000, peer, median(peers_) * 1000, ratios.size(), min(ratios), median(ratios),
                    max(ratios));
        if (goal > 0)
            std::printf("(goal %s %.2f)\n", lowerIsBetter ? "<=" : ">=", goal);
        else
            std::printf("(informative)\n");
        if (!lessWaits_.empty() && lowerIsBetter)
            std::printf("%s: less the required waits, ratio min/median/max %.2f / %.2f / %.2f%s; less the waits "
                        "and the paints %.2f / %.2f / %.2f (informative)\n",
                        what, min(lessWaits_), median(lessWaits_), max(lessWaits_),
                        goal > 0 ? GoalText(goal).c_str() : "", min(lessBoth_), median(lessBoth_), max(lessBoth_));
        // Out before any teardown that follows, whatever becomes of it.
        std::fflush(stdout);
    }

private:
    static std::string GoalText(double goal)
    {
        char text[32];
        std::snprintf(text, sizeof text, " (goal <= %.2f)", goal);
        return text;
    }
    static double median(const std::vector<double> &v) { return Median(v); }
    static double min(const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); }
    static double max(const std::vector<double> &v) { return *std::max_element(v.begin(), v.end()); }

    std::vector<double> ours_;
    std::vector<double> peers_;
    std::vector<double> lessWaits_, lessBoth_;
};

} // namespace bench
