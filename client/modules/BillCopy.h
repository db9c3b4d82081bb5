// The copy of a bill (operation "复制"): a new bill window filled from the
// list's current bill, dataset by dataset, under the module's copy questions.
#pragma once

#include <QString>

class TFBILL;
class TKQW;

// Fills the built, new bill window from the bill under the key condition.
void FillBillCopy(TFBILL &bill, TKQW &proxy, const QString &moduleNumber, const QString &keyCondition);
