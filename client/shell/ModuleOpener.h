// The one way the main window, its module bar, the favourites and the message
// window open a module or a bill. Until the application installs an opener
// the request is answered with a clear message.
#pragma once

#include <QString>
#include <functional>

class IKQW;
class QWidget;

struct ModuleOpenRequest {
    QString moduleId;
    QString moduleName;
    QString moduleClass;
    QString billKey; // a bill's VKI; empty: the module itself
    QString mode;    // "浏览" or "修改" for a bill
};

using ModuleOpenerFn = std::function<void(const ModuleOpenRequest &request, QWidget *parent)>;

// Installs the opener of the module windows; returns the one it replaced. An
// empty opener restores the "not available yet" answer.
ModuleOpenerFn SetModuleOpener(ModuleOpenerFn opener);

// Opens a request through the installed opener.
void OpenModule(const ModuleOpenRequest &request, QWidget *parent);

// The text shown while no opener is installed.
QString NotAvailableText(const ModuleOpenRequest &request);

// Whether another user holds a bill (the list window's lock test). Until one
// is installed a bill counts as held, so a message opens it for browsing only.
using BillLockTest = std::function<bool(const QString &moduleId, const QString &billKey)>;
BillLockTest SetBillLockTest(BillLockTest test);

// A bill named by a message: "浏览" must be granted (else the refusal is shown
// and nothing opens); it opens in "修改" only when that right is granted and
// no other user holds the bill, else in "浏览". False when refused.
bool OpenBillOfMessage(IKQW &proxy, const QString &user, const QString &moduleId, const QString &moduleName,
                       const QString &billKey, QWidget *parent);
