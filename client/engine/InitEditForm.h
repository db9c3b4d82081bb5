// The record-edit window builder: one caption label and one editor per
// editable field of a basic-data module, stacked in one column and sized to
// the user's font, with the lookups, the defaults of a new record and the
// window's handlers.
#pragma once

#include <QString>

class EditForm;
class IKQW;
struct ShellCaches;

// The definition query of a module's record-edit window.
QString EditDefinitionSql(const QString &moduleNumber);

// The next free code after parentCode in the table: the last `digits`
// characters counted up (as a zero-padded number, else the last character
// raised), the smallest result the table does not hold yet.
QString NextFreeCodeSql(const QString &table, const QString &parentCode, int digits);

// Builds the window over its loaded Cds1 (insert state: a new record). The
// caches are the main window's (none: every read goes to the server).
// Failures of server calls raise to the caller.
void InitEditForm(EditForm &form, IKQW &proxy, const QString &moduleNumber, ShellCaches *caches);
