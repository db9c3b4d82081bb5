// The standard-bill list's operations that open the bill window: new (3) and
// modify (4, browse without the right or on a bill another user holds).
#pragma once

class QAction;
class TFChild;
class IKQW;

// True when the operation code is one this executor runs.
bool IsBillOpening(int code);
void ExecuteBillS(TFChild &list, IKQW &proxy, QAction *action);
