// The filter of a module list: the query-condition dialog over the user's
// schemes of the module, and the WHERE part its confirmed rows make.
#pragma once

#include <QString>

class IKQW;
class TFChild;

enum class CaseFilterResult {
    Confirmed, // where holds the WHERE part (" where …")
    Closed,    // the dialog was not confirmed; where is empty
    Refused,   // a condition broke a rule: its message was shown, nothing was saved, where is empty
};

// Shows the dialog modally for the module (making the user's default scheme
// when he has none), then turns its rows, period and status into the WHERE
// part and saves the changed rows. The list window's busy mark is released
// before the dialog shows; listWindow may be null. allowCancel enables the
// dialog's cancel button.
CaseFilterResult BuildCaseFilter(IKQW &proxy, const QString &moduleNumber, TFChild *listWindow, bool allowCancel,
                                 QString &where);
