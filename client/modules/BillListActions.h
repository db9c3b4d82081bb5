// The standard-bill list's operations that read the current bill: print (8)
// through the print hand-over, and design (15) of the template named after
// the row's bill number in the design tool.
#pragma once

#include "print/DesignHandOver.h"

class QAction;
class TFChild;
class IKQW;

// Also the reads of BillListReads.h, which the executor runs with the bill key condition.
bool IsBillListAction(int code);
// Runs after the executor's frame (busy mark and right check); ends the run.
void RunBillListAction(TFChild &list, IKQW &proxy, QAction *action);
// How the design tool is started (tests put their own; empty: detached).
void SetDesignStarter(vk::ProcessStarter start);
// The starter every list's design goes through (the basic-data list's too).
const vk::ProcessStarter &DesignStarterOfLists();
