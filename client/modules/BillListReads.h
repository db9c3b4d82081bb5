// The standard-bill list's operations that read its rows: export of the list
// grid (7) and the bill's own query analysis (10), the query module named
// module number + "BILL" filtered on the current bill.
#pragma once

class QAction;
class QString;
class TFChild;
class IKQW;

bool IsBillListRead(int code);
// Runs after the executor's frame with the run's bill key condition; ends the run.
void RunBillListRead(TFChild &list, IKQW &proxy, QAction *action, const QString &keyCondition);
