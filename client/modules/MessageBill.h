// A bill named by a message or a notice, opened in its window by the mode the
// message road settled ("浏览" or "修改"), and the record-lock test that road asks.
#pragma once

#include <QString>

class QWidget;
class TKQW;
struct ModuleOpenRequest;

// Opens request.billKey of request.moduleId in the bill window, modally.
// "单据已删除！" when the bill is gone.
void OpenBillOfRequest(TKQW &server, const ModuleOpenRequest &request, QWidget *parent);

// Installs the lock test of the message road: another user holds the bill or one of its rows.
void InstallBillLockTest();
