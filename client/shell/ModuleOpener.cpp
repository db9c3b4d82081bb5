// The module opener and the right checks of a bill opened from a message.
#include "shell/ModuleOpener.h"

#include "serverapi/IKQW.h"
#include "common/Captions.h"
#include "forms/MessageBox.h"
#include "shell/WaitGuard.h"

#include <mutex>

namespace {
std::mutex openerLock;
ModuleOpenerFn &installed()
{
    static ModuleOpenerFn opener;
    return opener;
}
BillLockTest &lockTest()
{
    static BillLockTest test;
    return test;
}

bool heldByOther(const QString &moduleId, const QString &billKey)
{
    BillLockTest test;
    {
        std::lock_guard guard(openerLock);
        test = lockTest();
    }
    return !test || test(moduleId, billKey);
}
} // namespace

BillLockTest SetBillLockTest(BillLockTest test)
{
    std::lock_guard guard(openerLock);
    BillLockTest old = std::move(lockTest());
    lockTest() = std::move(test);
    return old;
}

ModuleOpenerFn SetModuleOpener(ModuleOpenerFn opener)
{
    std::lock_guard guard(openerLock);
    ModuleOpenerFn old = std::move(installed());
    installed() = std::move(opener);
    return old;
}

QString NotAvailableText(const ModuleOpenRequest &r)
{
    const QString what = (r.moduleId + QLatin1Char(' ') + r.moduleName).trimmed();
    return QStringLiteral(u"“%1”的窗口尚未提供，暂时不能打开！").arg(what);
}

void OpenModule(const ModuleOpenRequest &request, QWidget *parent)
{
    ModuleOpenerFn opener;
    {
        std::lock_guard guard(openerLock);
        opener = installed();
    }
    if (opener) {
        opener(request, parent);
        return;
    }
    vk::messageBox(NotAvailableText(request), vk::CaptionHint, vk::MsgButtons::Ok, vk::MsgIcon::Information,
                   vk::ModalResult::None, true, parent);
}

bool OpenBillOfMessage(IKQW &proxy, const QString &user, const QString &moduleId, const QString &moduleName,
                       const QString &billKey, QWidget *parent)
{
    // The rights checks wait for the server; the window asking may be gone after them.
    const TAfterWait after(parent);
    const auto mayGoOn = [&] { return !parent || after.MayGoOn(); };
    vk::Variant msgs;
    const bool may = proxy.CheckRight(user, moduleId, QStringLiteral(u"浏览"), msgs);
    if (!mayGoOn())
        return false;
    if (!may) {
        vk::messageBox(QStringLiteral(u"你没有权限进入 ") + moduleName, vk::CaptionHint, vk::MsgButtons::Ok,
                       vk::MsgIcon::Information, vk::ModalResult::None, true, parent);
        return false;
    }
    const bool canModify =
        proxy.CheckRight(user, moduleId, QStringLiteral(u"修改"), msgs) && !heldByOther(moduleId, billKey);
    if (!mayGoOn())
        return false;
    ModuleOpenRequest request;
    request.moduleId = moduleId;
    request.moduleName = moduleName;
    request.billKey = billKey;
    request.mode = canModify ? QStringLiteral(u"修改") : QStringLiteral(u"浏览");
    OpenModule(request, parent);
    return true;
}
