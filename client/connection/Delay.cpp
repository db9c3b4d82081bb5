// Delay on Qt: the main thread waits in its event dispatcher with a timer as
// the time-out, so any event ends the wait early; other threads just sleep.
#include "connection/Delay.h"

#include "connection/ServerWait.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>

#include <atomic>

namespace {

std::atomic<PumpSwitch> pumpSwitch{nullptr};

bool onMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

bool mayPump()
{
    const PumpSwitch canPump = pumpSwitch.load();
    return canPump && canPump();
}

// With the pump off the windows still paint; user input waits, but during a
// server wait its filter lets through what ends the wait.
QEventLoop::ProcessEventsFlags pumpFlags()
{
    return mayPump() || TServerWait::Active() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents;
}

} // namespace

bool DelayPumps()
{
    return mayPump();
}

void SetDelayPumpSwitch(PumpSwitch canPumpMessages)
{
    pumpSwitch.store(canPumpMessages);
}

void PumpPending()
{
    if (onMainThread())
        QCoreApplication::processEvents(pumpFlags());
}

void Delay(int ms)
{
    DelayUntil(ms, {});
}

void DelayUntil(int ms, const std::function<bool()> &done)
{
    if (ms <= 0)
        return;
    QDeadlineTimer deadline(ms, Qt::PreciseTimer);
    qint64 remaining = ms;
    while (remaining > 0) {
        if (done && done())
            return;
        const qint64 timeout = remaining / 3;
        if (timeout <= 0)
            return;
        QAbstractEventDispatcher *dispatcher = QThread::currentThread()->eventDispatcher();
        if (!onMainThread() || !dispatcher) {
            // Nothing may be processed here, so no input can be told apart:
            // this is the time-out of the first wait.
            QThread::msleep(quint64(timeout));
            return;
        }
        bool timedOut = false;
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [&timedOut] { timedOut = true; });
        timer.start(int(timeout));
        const QEventLoop::ProcessEventsFlags flags = pumpFlags();
        // Blocks until something arrives (the timer at the latest) and runs it.
        dispatcher->processEvents(flags | QEventLoop::WaitForMoreEvents);
        // What woke the loop may be what the caller waits for: taken at once,
        // not after another pass over the events.
        if (timedOut || (done && done()))
            return;
        // Input came: run whatever else is pending, then wait for the rest.
        QCoreApplication::processEvents(flags);
        remaining = deadline.remainingTime();
    }
}
