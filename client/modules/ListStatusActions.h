// The standard-bill list's operations that change the current bill without
// opening it: close or reopen (0), delete (5), audit or unaudit (6) and the
// process steps back and forward (23, 24). Each change goes to the server as
// one batch with the module's rules, so a refusal or a failure leaves the
// data as it was.
#pragma once

class QAction;
class TFChild;
class IKQW;

bool IsBillStatusAction(int code);
// Runs after the executor's frame (busy mark and right check); ends the run.
void RunBillStatusAction(TFChild &list, IKQW &proxy, QAction *action);
