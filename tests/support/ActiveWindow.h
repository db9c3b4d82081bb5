// Waiting for a window to take the keyboard.
#pragma once

#include <QApplication>
#include <QTest>
#include <QWidget>

// Waits until `w`'s window is the application's active window. QTest's own wait takes a window
// with a transient parent (a modal bill or dialog over the main window) as active while its
// parent still is, so typing straight after it could go to a window without the focus.
inline bool WaitForActiveWindow(QWidget *w, int ms = 5000)
{
    return QTest::qWaitFor([w] { return QApplication::activeWindow() == w->window(); }, ms);
}
