// What a handler holds across a wait for the server. Every such wait runs
// other handlers, and one of them may close the main window (the server's
// "SYSUPDATE", the user's Esc) or delete the window the handler works in; after
// the wait the handler asks before it touches either again.
#pragma once

#include <QPointer>
#include <QWidget>

class TFMain;

class TAfterWait {
public:
    // The window the handler works in; its main window is the one it sits in
    // (or the program's, for a window of its own).
    explicit TAfterWait(QWidget *window);
    // False once the window is gone or its main window is shutting down.
    bool MayGoOn() const;

private:
    QPointer<QWidget> window_;
    QPointer<TFMain> main_;
    bool hadMain_ = false;
};
