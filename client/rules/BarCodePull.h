// The pull by bar code: the rows of the source kind that a scanned code finds,
// asked of the server in one call and copied into the bill by the copy rules
// of the source pick, without record locks or batch split.
#pragma once

#include "rules/SourcePick.h"

#include <QString>

class SourcePickHost;

// The call text of BarCodeSrurce (where text and copy rules encoded with the bar-code key).
QString BarCodeCallText(const QString &where, const QString &copyRules, const QString &barCodeField,
                        const QString &barCode, bool red, const QString &sourceKind, const QString &user,
                        const QString &masterKey);

// A code that could add keys to the call text (";") is refused.
bool BarCodeAllowed(const QString &barCode);

// The pull; args as the source pick's. A refused code is told to the user.
void PullSourceByBarCode(SourcePickHost &host, const SourcePickArgs &args, const QString &barCode);
