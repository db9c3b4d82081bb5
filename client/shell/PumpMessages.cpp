// The message-pump flag under the main window's lock.
#include "shell/PumpMessages.h"

#include "connection/Delay.h"

#include <mutex>

namespace {
std::mutex FLock;
bool PumpMessages = false;
int mainWindows = 0; // two desktops may live in one process (tests)
} // namespace

bool CanPumpMessages()
{
    std::lock_guard guard(FLock);
    return mainWindows > 0 && PumpMessages;
}

void SetPumpMessages(bool on)
{
    std::lock_guard guard(FLock);
    PumpMessages = on;
}

void PumpMainWindowCreated()
{
    {
        std::lock_guard guard(FLock);
        ++mainWindows;
        PumpMessages = true;
    }
    SetDelayPumpSwitch(&CanPumpMessages);
}

void PumpMainWindowGone()
{
    std::lock_guard guard(FLock);
    if (mainWindows > 0)
        --mainWindows;
}
