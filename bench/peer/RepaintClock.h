// The GUI thread's time in window repaints: an application that times each repaint pass of a
// top-level window (the update request the repaint manager sends it, later or at once for a
// synchronous repaint), so that a bench can print what of its timed action was painting.
//
//   bench::RepaintTimedApplication app(argc, argv);
//   bench::RepaintShare share;
//   share.begin(); run(); share.end(ours);   ...   share.print("the action");
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace bench {

class RepaintTimedApplication : public QApplication {
public:
    RepaintTimedApplication(int &argc, char **argv)
        : QApplication(argc, argv)
    {}

    static std::int64_t nanos() { return nanos_; }
    static int passes() { return passes_; }

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (event->type() != QEvent::UpdateRequest || depth_ > 0 || !receiver->isWidgetType())
            return QApplication::notify(receiver, event);
        ++depth_;
        QElapsedTimer timer;
        timer.start();
        const bool done = QApplication::notify(receiver, event);
        nanos_ += timer.nsecsElapsed();
        ++passes_;
        --depth_;
        return done;
    }

private:
    static inline std::int64_t nanos_ = 0;
    static inline int passes_ = 0;
    static inline int depth_ = 0;
};

// The repaint time inside each timed action, and its share of the action.
class RepaintShare {
public:
    void begin()
    {
        start_ = RepaintTimedApplication::nanos();
        passes_ = RepaintTimedApplication::passes();
    }
    void end(double oursSeconds)
    {
        const double paint = double(RepaintTimedApplication::nanos() - start_) / 1e9;
        paints_.push_back(paint);
        shares_.push_back(oursSeconds > 0 ? paint / oursSeconds : 0);
        counts_.push_back(RepaintTimedApplication::passes() - passes_);
    }
    void print(const char *what) const
    {
        if (paints_.empty())
            return;
        std::printf("%s: of ours, repaints min/median/max %.2f / %.2f / %.2f ms (%.0f %% of ours, %d passes at the "
                    "median; informative)\n",
                    what, min(paints_) * 1000, median(paints_) * 1000, max(paints_) * 1000, median(shares_) * 100,
                    int(median(counts_)));
        std::fflush(stdout);
    }

private:
    template <class T> static double median(std::vector<T> v)
    {
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? double(v[n / 2]) : (double(v[n / 2 - 1]) + double(v[n / 2])) / 2;
    }
    static double min(const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); }
    static double max(const std::vector<double> &v) { return *std::max_element(v.begin(), v.end()); }

    std::int64_t start_ = 0;
    int passes_ = 0;
    std::vector<double> paints_, shares_;
    std::vector<int> counts_;
};

} // namespace bench
