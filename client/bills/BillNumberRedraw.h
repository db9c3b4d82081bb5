// A bill number handed to two open bills. GetBillNo gives a clerk's unsaved reservation back to
// every window that asks, so one clerk at two desktops holds one number in both; the bill saved
// second takes a fresh number, and the save batch refuses a number another bill stores. Only a
// number the window drew (TFBILL::FDrawnBillNos) is drawn again: one the user typed stays his.
#pragma once

#include <QString>
#include <QStringList>

class TKQW;
namespace vk {
class DataSet;
}

struct DrawnNumber {
    QString field;    // the header field the number is in ("" when the module draws none)
    QString number;   // its value
    QString dateText; // 'yyyy-mm-dd' of the header date the number was drawn for, "" for today's
};

// The header field of the number a new bill draws ("" when the module draws none) with the number
// the header holds, and the date it is drawn for. `cds` is the window's definition rows.
DrawnNumber NumberField(vk::DataSet *cds, vk::DataSet &header);

// True when a bill of the module other than the one of `keyCondition` stores the number; asked of
// the database the bill is saved in.
bool NumberStoredElsewhere(TKQW &proxy, const QString &database, const QString &table, const DrawnNumber &n,
                           const QString &keyCondition);

// The number GetBillNo issues to the user for the date 'yyyy-mm-dd' ("" for today's), "" when the
// server gives none. Asked again for a reservation another bill stores, it issues the next.
QString DrawBillNo(TKQW &proxy, const QString &module, const QString &dateText);

// The batch step that fails the save when another bill stores the number by then.
QString NumberTakenGuard(const QString &table, const DrawnNumber &n, const QString &keyCondition);
