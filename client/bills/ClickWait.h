// The wait a bill action takes before its busy check: Delay(20), in which an
// open cell editor posts its value and the window paints. Its time is added up
// on the side, so a measurement can tell the wait from the action's own work.
#pragma once

#include <cstdint>

// Delay(20), timed.
void BillClickWait();

// Nanoseconds spent in BillClickWait since the program started (GUI thread only).
std::int64_t BillClickWaitNanos();
