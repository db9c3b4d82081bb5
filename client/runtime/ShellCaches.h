// The caches and the open-window registry of a main window. The main window
// and its message thread share them; the thread holds its own reference, so a
// thread that could not be joined in time never sees them freed.
#pragma once

#include "runtime/Caches.h"

#include <memory>

struct ShellCaches {
    TFidCache FidCache;
    TKeyCache ListDefCache;
    TKeyCache BillDefCache;
    TKeyCache EditDefCache;
    TOpenFormList OpenFormList;
};

// The caches of the running main window (null before it is created and after
// it shut down).
extern std::shared_ptr<ShellCaches> Caches;
