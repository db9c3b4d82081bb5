// The wait display's two operations.
#include "connection/VKTCPThread.h"

#include "common/MessageNumbers.h"
#include "connection/ProgressGate.h"
#include "forms/Messages.h"

void VKTCPThread::Set(QObject *window, QObject *threadReceiver)
{
    QMutexLocker locker(&lock_);
    window_ = window;
    thread_ = threadReceiver;
}

QPointer<QObject> VKTCPThread::Window() const
{
    QMutexLocker locker(&lock_);
    return window_;
}

QPointer<QObject> VKTCPThread::ThreadId() const
{
    QMutexLocker locker(&lock_);
    return thread_;
}

QPointer<QObject> VKTCPThread::SwapWindow(QObject *window)
{
    QMutexLocker locker(&lock_);
    QPointer<QObject> previous = window_;
    window_ = window;
    return previous;
}

void VKTCPThread::ShowWait()
{
    const QPointer<QObject> window = Window();
    const QPointer<QObject> thread = ThreadId();
    if (window)
        vk::sendMessage(window.data(), vk::WM_PROGRESS, vk::ProgressBusyCursor, vk::ProgressBusyCursor);
    if (thread)
        ProgressGate::Post(thread.data(), vk::ProgressShowStrip, vk::ProgressShowStrip);
}

void VKTCPThread::HideWait()
{
    const QPointer<QObject> window = Window();
    const QPointer<QObject> thread = ThreadId();
    if (thread)
        ProgressGate::Post(thread.data(), vk::ProgressHideStrip, vk::ProgressHideStrip);
    if (window)
        vk::postMessage(window.data(), vk::WM_PROGRESS, vk::ProgressDefaultCursor, vk::ProgressDefaultCursor);
}
