// The way to the progress thread for changes of the strip (WM_PROGRESS
// 102-105). Each post wakes that thread and then the GUI thread, four times a
// call, while the strip is mostly hidden and shows none of it. So while the
// strip is hidden, changes of the bar are held here, folded into what they
// leave behind, and go out, in their order, just before the strip is shown.
// A receiver that was never opened gets every post at once. Any thread.
#pragma once

#include <QtGlobal>

class QObject;

namespace ProgressGate {

// The progress thread's receiver takes its posts through here from now on;
// stripShown: its strip is on screen now.
void Open(QObject *receiver, bool stripShown);
// Before the receiver goes: what is still held is dropped.
void Close(QObject *receiver);
// Posts WM_PROGRESS wParam/lParam to the receiver, or holds it (see above).
void Post(QObject *receiver, qintptr wParam, qintptr lParam);

} // namespace ProgressGate
