// The client's wait: sleeps for a while, but on the main thread lets pending
// window messages run (once the main window allows it), so windows repaint and
// timers fire while a server call waits.
#pragma once

#include <functional>

// Returns after at most ms milliseconds, and as soon as a third of the time
// still left passes without new input: with no input Delay(50) returns after
// about 16 ms. On the main thread pending events are processed whenever input
// arrives; while the pump switch is off, user input is held back (so windows
// paint but take no clicks), except what a running TServerWait lets through.
// On any other thread it only sleeps; that thread's queued messages wait for
// its own loop.
void Delay(int ms);
// On the main thread, one pass over the events pending now, as Delay runs them
// when input came; it does not wait for more. Elsewhere nothing.
void PumpPending();
// Delay that also returns as soon as done() holds, looked at before each wait
// and after each wake of the event loop; whoever makes it hold wakes the loop.
void DelayUntil(int ms, const std::function<bool()> &done);

// The main window's message-pump switch (read on every wait). Until one is
// set, or when it returns false, Delay holds user input back.
using PumpSwitch = bool (*)();
void SetDelayPumpSwitch(PumpSwitch canPumpMessages);
// Whether the switch allows pumping now.
bool DelayPumps();
