// The least a click can cost, measured in the same run as the click: the peer's own time for the
// same statements (the server cannot do less), the click's calls at one call's transport bound
// each (four loopback echoes), and a repaint of only the pixels the click changed, with the
// widgets as they stand. A ratio that stays above its goal can be read against this one.
//
//   bench::MeasuredFloor floor;
//   floor.before(window, proxy.RequestCount());      // outside the timed click
//   ... timed click ...
//   floor.after(window, proxy.RequestCount());       // outside it too
//   floor.add(peerSeconds);                           ...   floor.print("the click");
#pragma once

#include "peer/LoopbackEcho.h"
#include "peer/PeerRatio.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

namespace bench {

// The region of pixels that differ between two pictures of one window, in its logical
// coordinates; where the sizes differ, the whole of the later picture.
inline QRegion ChangedPixels(const QImage &before, const QImage &after)
{
    const qreal ratio = after.devicePixelRatio() > 0 ? after.devicePixelRatio() : 1;
    const auto logical = [ratio](int x, int y, int w, int h) {
        const int left = int(x / ratio), top = int(y / ratio);
        return QRect(left, top, int((x + w) / ratio + 0.999) - left, int((y + h) / ratio + 0.999) - top);
    };
    if (before.size() != after.size() || before.isNull())
        return after.isNull() ? QRegion() : QRegion(logical(0, 0, after.width(), after.height()));
    const QImage a = before.convertToFormat(QImage::Format_RGB32);
    const QImage b = after.convertToFormat(QImage::Format_RGB32);
    // Runs of changed pixels per line, sorted by line then column and apart, as setRects wants them.
    std::vector<QRect> runs;
    for (int y = 0; y < b.height(); ++y) {
        const auto *p = reinterpret_cast<const std::uint32_t *>(a.constScanLine(y));
        const auto *q = reinterpret_cast<const std::uint32_t *>(b.constScanLine(y));
        for (int x = 0; x < b.width();) {
            if (p[x] == q[x]) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < b.width() && p[x] != q[x])
                ++x;
            runs.push_back(QRect(start, y, x - start, 1));
        }
    }
    QRegion region;
    region.setRects(runs.data(), int(runs.size()));
    if (ratio == 1)
        return region;
    QRegion scaled;
    for (const QRect &r : region)
        scaled += logical(r.x(), r.y(), r.width(), r.height());
    return scaled;
}

class MeasuredFloor {
public:
    // Just before the timed click: the window as it shows, and the proxy's count of calls.
    void before(QWidget *window, std::uint64_t requests)
    {
        window_ = window;
        picture_ = window ? window->grab().toImage() : QImage();
        requests_ = requests;
    }
    // Where the timed part starts later than the picture (inside a callback, say): its calls count from here.
    void countCallsFrom(std::uint64_t requests) { requests_ = requests; }
    // Just after it: the calls it made, the pixels it changed (in `window`, which may be another
    // one than before's: then all of it changed) repainted alone, and one call's transport now.
    void after(QWidget *window, std::uint64_t requests)
    {
        pending_ = Click{};
        pending_.calls = double(requests - requests_);
        if (window) {
            const QRegion changed = ChangedPixels(window == window_ ? picture_ : QImage(), window->grab().toImage());
            pending_.paint = changed.isEmpty() ? 0 : RepaintSeconds(*window, changed);
            pending_.held = pending_.paint < 0;
            pending_.paint = std::max(pending_.paint, 0.0);
            pending_.area = Area(changed);
        }
        std::vector<double> echoes;
        for (int i = 0; i < 9; ++i)
            echoes.push_back(echo_.run(4));
        pending_.transport = Median(echoes);
        window_ = nullptr;
        picture_ = QImage();
        measured_ = true;
    }
    // The peer's time for the click just measured, and the waits the goal keeps in ours (0 where
    // the goal leaves them out). A click without its peer is left out. Given the click's own
    // repaint time, the least painting it needed is no more than that (a window that grew, say,
    // counts as changed whole, where the click may have painted less of it).
    void add(double peerSeconds, double keptWaits = 0, double clickPaintSeconds = -1)
    {
        if (measured_ && peerSeconds > 0) {
            pending_.peer = peerSeconds;
            pending_.waits = keptWaits;
            if (clickPaintSeconds >= 0 && clickPaintSeconds < pending_.paint) {
                pending_.paint = clickPaintSeconds;
                pending_.clickLess = true;
            }
            clicks_.push_back(pending_);
        }
        measured_ = false;
    }
    // "what: measured floor: sqlite X ms + N calls x transport Y ms + changed-pixels repaint Z ms = F ms;
    // floor ratio F/peer R (goal <= G)", the figures medians over the clicks.
    void print(const char *what, double goal = 2.0, const char *peer = "sqlite") const
    {
        if (clicks_.empty())
            return;
        std::vector<double> peers, calls, transports, paints, waits, areas, floors, ratios;
        int held = 0, clickLess = 0;
        for (const Click &c : clicks_) {
            held += c.held ? 1 : 0;
            clickLess += c.clickLess ? 1 : 0;
            peers.push_back(c.peer);
            calls.push_back(c.calls);
            transports.push_back(c.transport);
            paints.push_back(c.paint);
            waits.push_back(c.waits);
            areas.push_back(c.area);
            floors.push_back(c.peer + c.calls * c.transport + c.paint + c.waits);
            ratios.push_back(floors.back() / c.peer);
        }
        std::printf("%s: measured floor: %s %.2f ms + %.0f calls x transport %.3f ms + changed-pixels repaint %.2f ms",
                    what, peer, Median(peers) * 1000, Median(calls), Median(transports) * 1000, Median(paints) * 1000);
        if (Median(waits) > 0)
            std::printf(" + required waits %.2f ms", Median(waits) * 1000);
        std::printf(" = %.2f ms; floor ratio F/peer %.2f (min/max %.2f / %.2f; goal <= %.2f; %.0f pixels changed",
                    Median(floors) * 1000, Median(ratios), *std::min_element(ratios.begin(), ratios.end()),
                    *std::max_element(ratios.begin(), ratios.end()), goal, Median(areas));
        if (held > 0)
            std::printf("; in %d of %zu clicks the repaint painted nothing", held, clicks_.size());
        if (clickLess > 0)
            std::printf("; in %d of %zu clicks the click's own repaint was less and stands", clickLess, clicks_.size());
        std::printf(")\n");
        std::fflush(stdout);
    }

private:
    // Counts the paint events sent while it is installed.
    struct PaintCount : QObject {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            paints += event->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    };
    // Each part of `region` (window coordinates) with the topmost widget showing it, in that widget's
    // coordinates: a widget's update leaves out its opaque children, so the window's own would paint
    // nothing where a child covers the region.
    static void Owners(QWidget &window, QWidget &w, QRegion part, std::vector<std::pair<QWidget *, QRegion>> &out)
    {
        const QObjectList &children = w.children();
        for (auto it = children.rbegin(); it != children.rend() && !part.isEmpty(); ++it) {
            auto *child = qobject_cast<QWidget *>(*it);
            if (!child || child->isWindow() || !child->isVisible())
                continue;
            const QRegion mine = part & QRect(child->mapTo(&window, QPoint()), child->size());
            if (mine.isEmpty())
                continue;
            part -= mine;
            Owners(window, *child, mine, out);
        }
        if (!part.isEmpty())
            out.emplace_back(&w, part.translated(-w.mapTo(&window, QPoint())));
    }
    // The changed pixels grown to whole cells of a side, so a clip of thousands of glyph-sized runs
    // does not cost more than the painting it spares.
    static QRegion Cells(const QRegion &region, int side)
    {
        const QRect bounds = region.boundingRect();
        const int columns = bounds.width() / side + 2, rows = bounds.height() / side + 2;
        std::vector<char> hit(size_t(columns) * size_t(rows), 0);
        for (const QRect &r : region)
            for (int y = (r.top() - bounds.top()) / side; y <= (r.bottom() - bounds.top()) / side; ++y)
                for (int x = (r.left() - bounds.left()) / side; x <= (r.right() - bounds.left()) / side; ++x)
                    hit[size_t(y) * size_t(columns) + size_t(x)] = 1;
        std::vector<QRect> runs;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < columns;) {
                if (!hit[size_t(y) * size_t(columns) + size_t(x)]) {
                    ++x;
                    continue;
                }
                const int start = x;
                while (x < columns && hit[size_t(y) * size_t(columns) + size_t(x)])
                    ++x;
                runs.push_back(QRect(bounds.left() + start * side, bounds.top() + y * side, (x - start) * side, side));
            }
        QRegion cells;
        cells.setRects(runs.data(), int(runs.size()));
        return cells & bounds.adjusted(-side, -side, side, side);
    }
    // The least of: exactly the changed pixels, them in 16-pixel cells, and each widget's changed
    // rectangle; each the median of several passes. Negative when none painted.
    static double RepaintSeconds(QWidget &window, const QRegion &region)
    {
        std::vector<std::pair<QWidget *, QRegion>> owners;
        Owners(window, window, region, owners);
        QRegion bounds;
        for (const auto &[w, part] : owners)
            bounds += part.boundingRect().translated(w->mapTo(&window, QPoint()));
        double least = -1;
        for (const QRegion &variant : {region, Cells(region, 16) & window.rect(), bounds}) {
            const double seconds = PassSeconds(window, variant);
            if (seconds >= 0 && (least < 0 || seconds < least))
                least = seconds;
        }
        return least;
    }
    // A synchronous repaint of exactly `region` of the window as it stands, in one pass as the window
    // paints (each widget showing a part marked, then the window's update request sent at once),
    // median of several; negative when it painted nothing. A hold the click's end has not yet let
    // go keeps the request back, so the events left run first until a pass goes through.
    static double PassSeconds(QWidget &window, const QRegion &region)
    {
        std::vector<std::pair<QWidget *, QRegion>> owners;
        Owners(window, window, region, owners);
        QWidget *top = window.window();
        const auto repaint = [&owners, top] {
            for (const auto &[w, part] : owners)
                w->update(part);
            QEvent request(QEvent::UpdateRequest);
            QCoreApplication::sendEvent(top, &request);
        };
        PaintCount count;
        qApp->installEventFilter(&count);
        for (int i = 0; i < 5 && count.paints == 0; ++i) {
            repaint();
            if (count.paints == 0)
                QCoreApplication::processEvents();
        }
        std::vector<double> times;
        for (int i = 0; i < 7 && count.paints > 0; ++i) {
            QElapsedTimer timer;
            timer.start();
            repaint();
            times.push_back(double(timer.nsecsElapsed()) / 1e9);
        }
        qApp->removeEventFilter(&count);
        return times.empty() ? -1 : Median(times);
    }
    static double Area(const QRegion &region)
    {
        double area = 0;
        for (const QRect &r : region)
            area += double(r.width()) * r.height();
        return area;
    }

    struct Click {
        double calls = 0, transport = 0, paint = 0, area = 0, peer = 0, waits = 0;
        bool held = false;
        bool clickLess = false;
    };

    LoopbackEcho echo_;
    QPointer<QWidget> window_;
    QImage picture_;
    std::uint64_t requests_ = 0;
    Click pending_;
    bool measured_ = false;
    std::vector<Click> clicks_;
};

} // namespace bench
