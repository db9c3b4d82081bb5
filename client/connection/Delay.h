// The client's wait: sleeps for a while, but on the main thread lets pending
// window messages run (once the main window allows it), so windows repaint and
// timers fire while a server call waits.
#pragma once

// Returns after at most ms milliseconds, and as soon as a third of the time
// still left passes without new input: with no input Delay(50) returns after
// about 16 ms. On the main thread, while the pump switch allows it, pending
// events are processed whenever input arrives. On any other thread it only
// sleeps; that thread's queued messages wait for its own loop.
void Delay(int ms);

// The main window's message-pump switch (read on every wait). Until one is
// set, or when it returns false, Delay processes nothing.
using PumpSwitch = bool (*)();
void SetDelayPumpSwitch(PumpSwitch canPumpMessages);
