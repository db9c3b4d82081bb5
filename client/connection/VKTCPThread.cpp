// The wait display's two operations.
#include "connection/VKTCPThread.h"

#include "forms/Messages.h"

void VKTCPThread::ShowWait()
{
    Lock();
    QPointer<QObject> window = WindowHandle;
    QPointer<QObject> thread = ThreadId;
    Unlock();
    if (window)
        vk::sendMessage(window.data(), vk::WM_PROGRESS, 100, 100);
    if (thread)
        vk::postMessage(thread.data(), vk::WM_PROGRESS, 104, 104);
}

void VKTCPThread::HideWait()
{
    Lock();
    QPointer<QObject> window = WindowHandle;
    QPointer<QObject> thread = ThreadId;
    Unlock();
    if (thread)
        vk::postMessage(thread.data(), vk::WM_PROGRESS, 105, 105);
    if (window)
        vk::postMessage(window.data(), vk::WM_PROGRESS, 101, 101);
}

void VKTCPThread::Lock()
{
    lock_.lock();
}

void VKTCPThread::Unlock()
{
    lock_.unlock();
}
