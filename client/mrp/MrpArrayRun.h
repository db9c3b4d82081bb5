// The requirement run (MrpCalc.h) over numbers: every requirement row's fields
// are read once into arrays, the tree is walked over them, and only the rows
// whose values change are written back, each once; the stock rows likewise.
// The result rows are totalled as the row-by-row run totals them.
#pragma once

struct MrpCalcInput;

// False, before any change, for datasets that need the run row by row: a result
// handler, row handlers or an edit open on the requirement rows, rows hidden by a
// filter, a key held by two rows, quantities in fields that are not numbers, or
// fields the run writes that refuse writing.
bool RunMrpOverArrays(const MrpCalcInput &in);
