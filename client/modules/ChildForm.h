// Builds a module list window from the module's operations and definition and
// loads its first rows; and the opener that the main window's module clicks
// reach.
#pragma once

#include "dataset/Variant.h"

#include <QRect>
#include <QString>

class TFChild;
class TFMain;
class IKQW;
class QWidget;
struct ShellCaches;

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
// The bill window's pick, record copy and related-document opening (part of the above).
void InstallBillWindowHooks();

// The operation rows of a module (code, right name, shortcut, class, shown).
QString ModuleOperationsSql(const QString &moduleNumber);

// Whether a module lets the user tick and copy the rows of its list (2).
QString ModuleBillRSql(const QString &moduleNumber);

// The definition rows of a module list: from the caches' ListDefCache when
// they hold them, else read from the system database and kept there.
vk::Variant ListDefinition(IKQW &proxy, ShellCaches *caches, const QString &moduleNumber);

// The operation rows of a module, kept in the same cache as its definition
// (publishing changes both and empties it).
vk::Variant ModuleOperations(IKQW &proxy, ShellCaches *caches, const QString &moduleNumber);

// Where a modal list window stands on a screen: centred, the screen's width
// (less 100 beyond 1024 pixels) and its height less 80; maximized on screens
// 768 pixels high or less.
QRect ModalListGeometry(const QRect &screen, bool &maximized);
void PlaceModalList(QWidget &window);
