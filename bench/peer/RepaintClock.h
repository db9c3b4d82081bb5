// The GUI thread's time in window repaints: an application that times each repaint pass of a
// top-level window (the update request the repaint manager sends it, later or at once for a
// synchronous repaint), so that a bench can print what of its timed action was painting and in
// how many passes. A pass counts when it painted something: a request held back while a window
// holds its repaints paints nothing and is no pass.
//
//   bench::RepaintTimedApplication app(argc, argv);
//   bench::RepaintShare share;
//   share.begin(); run(); bench::FinishPaint(); share.end(ours);   ...   share.print("the action");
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
        if (event->type() == QEvent::Paint)
            painted_ = true;
        if (event->type() != QEvent::UpdateRequest || depth_ > 0 || !receiver->isWidgetType())
            return QApplication::notify(receiver, event);
        ++depth_;
        painted_ = false;
        QElapsedTimer timer;
        timer.start();
        const bool done = QApplication::notify(receiver, event);
        nanos_ += timer.nsecsElapsed();
        if (painted_)
            ++passes_;
        --depth_;
        return done;
    }

private:
    static inline std::int64_t nanos_ = 0;
    static inline int passes_ = 0;
    static inline int depth_ = 0;
    static inline bool painted_ = false;
};

// Runs what the action left to show: the events it posted and the timers it started, then the one
// pass that paints its result (a window's held pass goes out on the turn of the event loop after
// them). Inside the timed window, since a click is over when the window shows it.
inline void FinishPaint()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// The clock's reading at a moment (where an action ends inside a handler, say).
struct RepaintMark {
    std::int64_t nanos = RepaintTimedApplication::nanos();
    int passes = RepaintTimedApplication::passes();
};

// The repaint time inside each timed action, and its share of the action.
class RepaintShare {
public:
    void begin() { start_ = RepaintMark(); }
    void end(double oursSeconds) { end(oursSeconds, RepaintMark()); }
    void end(double oursSeconds, const RepaintMark &at)
    {
        const double paint = double(at.nanos - start_.nanos) / 1e9;
        paints_.push_back(paint);
        shares_.push_back(oursSeconds > 0 ? paint / oursSeconds : 0);
        counts_.push_back(at.passes - start_.passes);
    }
    // The repaint time of the last action, in seconds.
    double last() const { return paints_.empty() ? 0 : paints_.back(); }
    void print(const char *what) const
    {
        if (paints_.empty())
            return;
        std::printf("%s: paint passes per action min/median/max %d / %g / %d (goal 1)\n", what,
                    *std::min_element(counts_.begin(), counts_.end()), median(counts_),
                    *std::max_element(counts_.begin(), counts_.end()));
        std::printf("%s: of ours, repaints min/median/max %.2f / %.2f / %.2f ms (%.0f %% of ours; informative)\n", what,
                    min(paints_) * 1000, median(paints_) * 1000, max(paints_) * 1000, median(shares_) * 100);
        std::fflush(stdout);
    }

private:
    template <class T>
    static double median(std::vector<T> v)
    {
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? double(v[n / 2]) : (double(v[n / 2 - 1]) + double(v[n / 2])) / 2;
    }
    static double min(const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); }
    static double max(const std::vector<double> &v) { return *std::max_element(v.begin(), v.end()); }

    RepaintMark start_;
    std::vector<double> paints_, shares_;
    std::vector<int> counts_;
};

} // namespace bench
