// The executor of a basic-data list (customers, items, report definitions …):
// a table over the operation codes. The list's frame (delay, busy mark, right
// check, wait display) and the search run before it in TFChild::RunOperation;
// every operation here ends the run (wait display hidden, busy mark ended).
#pragma once

#include <QString>

class QAction;
class TFChild;
class IKQW;
class TKQW;

void ExecuteBasic(TFChild &list, IKQW &proxy, QAction &action);

// The operations of their own files.
void BasicDeleteRecord(TFChild &list, IKQW &proxy, QAction &action);
void BasicDesignReport(TFChild &list, IKQW &proxy, QAction &action);
void BasicDetailTables(TFChild &list, IKQW &proxy, QAction &action);

// Ends an operation's run: the wait display hidden, the busy mark ended.
void EndBasicRun(TFChild &list);
// The action's caption up to its first "(" (the window caption of an edit or bill window).
QString BasicActionCaption(const QAction &action);
// The WHERE text of the list's current row in the module's table: "FID=" + the
// row's FID when the list has one, else the module's key condition; empty when
// neither gives one.
QString BasicRowCondition(TFChild &list, IKQW &proxy);
// The module's table; empty when the proxy cannot say.
QString BasicTableName(TFChild &list, IKQW &proxy);
