// Builds a module list window from the module's operations and definition and
// loads its first rows; and the opener that the main window's module clicks
// reach.
#pragma once

#include <QString>

class TFChild;
class TFMain;
class IKQW;

// Fills a list window whose caption is "number name": mode 0 is the module
// list (an MDI list opened from the main window), modes 1 and 2 the modal
// picks of source rows for a bill and a red bill (row check boxes, the search
// operation only, the caller's sourceWhere beginning " where "), mode 5 the
// modal pick of one record (the whole list). Pickers get "确定" on the
// toolbar. Raises on a broken definition.
void InitChildForm(TFChild &form, IKQW &proxy, int mode = 0, const QString &sourceWhere = QString());

// Installs the module opener of the main window: the list window for the
// module classes that have one.
void InstallModuleWindows();

// The operation rows of a module (code, right name, shortcut, class, shown).
QString ModuleOperationsSql(const QString &moduleNumber);
