// The progress thread's loop: one WM_PROGRESS message at a time.
#include "connection/VKLondThread.h"
#include "common/MessageNumbers.h"
#include "connection/ProgressGate.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutex>

#include <cstdlib>

namespace {

QMutex hookLock;

void defaultExit(int code)
{
    if (QCoreApplication *app = QCoreApplication::instance()) {
        // The exit runs on the main thread once it gets back to its loop;
        // quitting from this thread directly would race the windows.
        QMetaObject::invokeMethod(
            app, [code] { QCoreApplication::exit(code); }, Qt::QueuedConnection);
        return;
    }
    std::exit(code);
}

VKLondThread::ExitHook &exitHook()
{
    static VKLondThread::ExitHook hook = defaultExit;
    return hook;
}

} // namespace

void TProgressRelay::Apply(qintptr wParam, qintptr lParam)
{
    if (Window)
        Window->ApplyProgress(wParam, lParam);
}

void TProgressRelay::Close()
{
    if (Window)
        vk::postMessage(Window.data(), vk::WM_PROGRESS, vk::ProgressCloseWindow, vk::ProgressCloseWindow);
    Window = nullptr;
}

VKLondThread::VKLondThread(TFLood *window, QObject *parent)
    : vk::MessageThread({}, parent)
    , relay_(std::make_unique<TProgressRelay>())
{
    relay_->Window = window;
    ProgressGate::Open(receiver(), window && window->isVisible());
}

VKLondThread::~VKLondThread()
{
    ProgressGate::Close(receiver());
    // The thread queues calls to the relay: it stops before the relay goes.
    quit();
    wait();
}

TFLood *VKLondThread::Window() const
{
    return relay_->Window.data();
}

void VKLondThread::Terminate()
{
    terminated_.store(true);
}

VKLondThread::ExitHook VKLondThread::SetExitHook(ExitHook hook)
{
    QMutexLocker locker(&hookLock);
    ExitHook previous = std::move(exitHook());
    exitHook() = hook ? std::move(hook) : ExitHook(defaultExit);
    return previous;
}

void VKLondThread::threadMessage(vk::Message &message)
{
    if (message.number() != vk::WM_PROGRESS)
        return; // other messages are not taken
    const qintptr wParam = message.wParam();
    const qintptr lParam = message.lParam();
    TProgressRelay *relay = relay_.get();
    if (wParam == vk::ProgressEndProcess) {
        QMetaObject::invokeMethod(
            relay, [relay] { relay->Close(); }, Qt::QueuedConnection);
        ExitHook hook;
        {
            QMutexLocker locker(&hookLock);
            hook = exitHook();
        }
        hook(0);
    } else if (wParam >= vk::ProgressShowBar && wParam <= vk::ProgressHideStrip) {
        QMetaObject::invokeMethod(
            relay, [relay, wParam, lParam] { relay->Apply(wParam, lParam); }, Qt::QueuedConnection);
    }
    if (wParam == vk::ProgressEndProcess && terminated_.load())
        quit();
}
