// The global proxy's wait display (busy cursor and progress strip) for the
// life of an object: shown when it is made, hidden again on every way out of
// the work it wraps. Hide() lets a modal window be used while it lives.
#pragma once

#include "connection/UnitServer.h"

class ProxyWait {
public:
    ProxyWait()
    {
        if (ServerProxy && ServerProxy->WaitDisplay)
            ServerProxy->WaitDisplay->ShowWait();
    }
    ~ProxyWait() { Hide(); }
    ProxyWait(const ProxyWait &) = delete;
    ProxyWait &operator=(const ProxyWait &) = delete;

    static void Hide()
    {
        if (ServerProxy && ServerProxy->WaitDisplay)
            ServerProxy->WaitDisplay->HideWait();
    }
};
