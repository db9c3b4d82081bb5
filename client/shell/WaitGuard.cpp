// The check after a wait.
#include "shell/WaitGuard.h"

#include "shell/UMain.h"

TAfterWait::TAfterWait(QWidget *window)
    : window_(window)
{
    TFMain *main = window ? qobject_cast<TFMain *>(window->window()) : nullptr;
    if (!main)
        main = FMain;
    main_ = main;
    hadMain_ = main != nullptr;
}

bool TAfterWait::MayGoOn() const
{
    if (!window_)
        return false;
    return !hadMain_ || (main_ && !main_->ShutDown());
}
