// The print button of a standard-bill list drops down one item per report of
// the module beside "打印"; each prints the list's current bill by that report.
#pragma once

class IKQW;
class TFChild;

// After the toolbar is built; does nothing without a "打印" operation or with one report.
void AddListPrintMenu(TFChild &form, IKQW &proxy);
