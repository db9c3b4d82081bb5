#pragma once

// True when approval definitions are installed (a class with table "Reviewed"): the main window
// sets it at start, the bill window reads it.
inline bool ReviewedEnabled = false;
