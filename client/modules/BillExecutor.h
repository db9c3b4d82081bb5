// The standard-bill list's operations that open the bill window: new (3),
// modify (4, browse without the right or on a bill another user holds) and
// copy (12, a new bill filled from the current one), and the bill window the
// user parked.
#pragma once

#include <QString>

class QAction;
class TFBILL;
class TFChild;
class IKQW;

// The user id that sees, after a modify, how long the build, the frame and the start took.
inline const QString DiagnosticUserId = QStringLiteral("DG");

// True when the operation code is one this executor runs.
bool IsBillOpening(int code);
// True for a code the standard-bill list has no meaning of its own for: the module's custom operation.
bool IsBillCustomAction(int code);
void ExecuteBillS(TFChild &list, IKQW &proxy, QAction *action);
// Closes the list's parked bill window as after "退出" (its record locks go) and frees it.
void CloseParkedBill(TFChild &list);
// The actions a loaded bill offers by its status (audited or closed: no save, input or merge; the
// status panel unless closed) and, in "浏览", nothing that changes it.
void ApplyBillOpenState(TFBILL &bill, bool browse);
// "浏览": nothing that changes the bill; applied again after the build, whose module commands
// may enable saving.
void ApplyBrowseState(TFBILL &bill);
// Who holds the bill or one of its detail rows in the record locks; empty when nobody does.
QString BillLockHolder(IKQW &proxy, const QString &module, const QString &key);
