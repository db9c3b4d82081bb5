// Qt's tall fills, lines and image work started from the GUI thread run there, without waiting for
// the thread pool, and give the pixels they give anywhere else; other pool work stays on the pool.
#include "TestApp.h"

#include <QImage>
#include <QPainter>
#include <QPen>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Each piece of work is taller than the height Qt splits at.
const std::vector<std::pair<const char *, std::function<QImage()>>> &tallWork()
{
    static const std::vector<std::pair<const char *, std::function<QImage()>>> work = {
        {"blended fill",
         [] {
             QImage image(120, 600, QImage::Format_ARGB32_Premultiplied);
             image.fill(Qt::white);
             QPainter p(&image);
             p.fillRect(QRect(5, 3, 100, 590), QColor(20, 80, 200, 128));
             return image;
         }},
        {"smooth line",
         [] {
             QImage image(120, 600, QImage::Format_ARGB32_Premultiplied);
             image.fill(Qt::white);
             QPainter p(&image);
             p.setRenderHint(QPainter::Antialiasing);
             p.setPen(QPen(QColor(90, 90, 90, 160), 2.5));
             p.drawLine(QPointF(10.5, 1), QPointF(100.25, 598));
             return image;
         }},
        {"gradient groove",
         [] {
             QImage image(16, 600, QImage::Format_ARGB32_Premultiplied);
             QPainter p(&image);
             QLinearGradient g(0, 0, 16, 0);
             g.setColorAt(0, QColor(200, 200, 200));
             g.setColorAt(1, QColor(240, 240, 240));
             p.fillRect(image.rect(), g);
             return image;
         }},
        {"smooth scale and conversion",
         [] {
             QImage image(64, 300, QImage::Format_ARGB32);
             for (int y = 0; y < image.height(); ++y)
                 for (int x = 0; x < image.width(); ++x)
                     image.setPixel(x, y, qRgba(x * 4, y % 256, (x + y) % 256, 200));
             return image.scaled(97, 611, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                 .convertToFormat(QImage::Format_RGB16);
         }},
    };
    return work;
}

// Keeps every thread of the global pool busy until let go, or until a time-out.
class BusyPool {
public:
    BusyPool()
    {
        QThreadPool *pool = QThreadPool::globalInstance();
        const int threads = pool->maxThreadCount();
        for (int i = 0; i < threads; ++i)
            pool->start([this] {
                std::unique_lock lock(mutex_);
                if (QThread::currentThread() == QCoreApplication::instance()->thread())
                    ranOnGuiThread_ = true;
                ++running_;
                changed_.notify_all();
                changed_.wait_for(lock, std::chrono::seconds(5), [this] { return letGo_; });
                if (!letGo_)
                    timedOut_ = true;
            });
        std::unique_lock lock(mutex_);
        allRunning_ = changed_.wait_for(lock, std::chrono::seconds(5), [&] { return running_ == threads; });
    }
    ~BusyPool()
    {
        letGo();
        QThreadPool::globalInstance()->waitForDone();
    }
    void letGo()
    {
        std::lock_guard lock(mutex_);
        letGo_ = true;
        changed_.notify_all();
    }
    bool allRunning() const { return allRunning_; }
    bool ranOnGuiThread()
    {
        std::lock_guard lock(mutex_);
        return ranOnGuiThread_;
    }
    bool timedOut()
    {
        std::lock_guard lock(mutex_);
        return timedOut_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int running_ = 0;
    bool letGo_ = false;
    bool timedOut_ = false;
    bool ranOnGuiThread_ = false;
    bool allRunning_ = false;
};

QImage paintedOnAnotherThread(const std::function<QImage()> &paint)
{
    QImage image;
    std::thread([&] { image = paint(); }).join();
    return image;
}

TEST(PaintPieces, TallWorkOnTheGuiThreadDoesNotWaitForABusyPoolAndOtherPoolWorkStaysOnThePool)
{
    ensureApp();
    for (const auto &[name, paint] : tallWork()) {
        SCOPED_TRACE(name);
        const QImage expected = paintedOnAnotherThread(paint);
        QImage painted;
        {
            BusyPool busy;
            ASSERT_TRUE(busy.allRunning());
            // A pool start of the test's own from the GUI thread still ran on the pool.
            EXPECT_FALSE(busy.ranOnGuiThread());
            painted = paint();
            // Painted while every pool thread was held: nothing waited for them.
            EXPECT_FALSE(busy.timedOut());
        }
        EXPECT_EQ(painted, expected);
    }
}

} // namespace
