// The open bill shown from its history tables (a version the user picks) and
// from its live tables again, both found by the module's key fields.
#pragma once

#include <QString>

class BillForm;
class TKQW;

// The condition of a detail dataset: its link field's prefix ("MAS") before a
// key condition that begins with "VKI"; other conditions stay as they are.
QString DetailKeyCondition(BillForm &bill, const QString &dataSetName, const QString &keyCondition);

// Loads the open datasets again from the live tables. False (with a message)
// when the module has no key fields: nothing is loaded then.
bool ReloadBillByKeys(const QString &moduleNumber, BillForm &bill, TKQW &proxy);
// Lets the user pick a stored version and loads it into the open datasets;
// false when there is none, the user cancels or the module has no key fields.
bool LoadBillVersion(const QString &moduleNumber, BillForm &bill, TKQW &proxy);
