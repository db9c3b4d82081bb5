// The bill a message names opens by the same builder as from its list.
#include "modules/MessageBill.h"

#include "modules/BillExecutor.h"

#include "bills/BillBuildError.h"
#include "bills/UBill.h"
#include "common/Captions.h"
#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "dataset/Field.h"
#include "engine/BillBuilders.h"
#include "engine/MetadataLookups.h"
#include "forms/MessageBox.h"
#include "protocol/SqlQuote.h"
#include "shell/ModuleOpener.h"
#include "shell/WaitGuard.h"

#include <QAction>
#include <QPointer>

#include <memory>

namespace {

const QString BrowseMode = QStringLiteral(u"浏览");
const QString ModifyMode = QStringLiteral(u"修改");

void Tell(const QString &text, vk::MsgIcon icon, QWidget *parent)
{
    vk::messageBox(text, vk::CaptionHint, vk::MsgButtons::Ok, icon, vk::ModalResult::None, true, parent);
}

// The user's own lock row while the bill is modified; false when another user
// took the bill since the message road tested it (the bill is then browsed).
bool TakeOwnLock(TKQW &server, const QString &module, const QString &key)
{
    const QString holder = BillLockHolder(server, module, key);
    if (!holder.isEmpty() && holder != VkUser)
        return false;
    const QString insert = QStringLiteral("INSERT INTO VKILock(VKI, LockVKI, FUserID, FModuleID, LockTime)VALUES(") +
                           QuotedSql(key) + QLatin1Char(',') + QuotedSql(key) + QLatin1Char(',') + QuotedSql(VkUser) +
                           QLatin1Char(',') + QuotedSql(module) + QStringLiteral(",getdate())");
    if (server.ExecSQLDB(COMPANIES, insert))
        return true;
    const QString again = BillLockHolder(server, module, key);
    return again.isEmpty() || again == VkUser;
}

} // namespace

void OpenBillOfRequest(TKQW &server, const ModuleOpenRequest &request, QWidget *parent)
{
    const QString module = request.moduleId;
    const QString key = request.billKey;
    // Every read waits for the server; the asking window may be gone after it.
    const TAfterWait after(parent);
    const auto mayGoOn = [&] { return !parent || after.MayGoOn(); };
    auto bill = std::make_unique<TFBILL>();
    bill->ModuleIdText = module;
    bill->Proxy = &server;
    bool browse = request.mode != ModifyMode;
    bool locked = false;
    try {
        const QString master = GetModuleTableName(server, module, QStringLiteral("FTableName"));
        bill->Cds1().setData(
            server
                .OpenDataDB(AppName == QLatin1String("RILO") ? DBNAME : COMPANIES,
                            QStringLiteral("select * from ") + master + QStringLiteral(" where  VKI=") + QuotedSql(key))
                .toBytes());
        if (!mayGoOn())
            return;
        if (!bill->Cds1().active() || bill->Cds1().isEmpty()) {
            Tell(QStringLiteral(u"单据已删除！"), vk::MsgIcon::Information, parent);
            return;
        }
        if (!browse) {
            locked = TakeOwnLock(server, module, key);
            browse = !locked;
        }
        bill->setWindowTitle(browse ? BrowseMode : ModifyMode);
        if (!mayGoOn()) {
            bill->FormClose(vk::ModalResult::Ok);
            return;
        }
        ApplyBillOpenState(*bill, browse);
        InitBillForm(*bill, module, server);
        if (browse)
            ApplyBrowseState(*bill);
    } catch (const std::exception &e) {
        // The lock row taken above goes with the half-built window.
        if (locked)
            bill->FormClose(vk::ModalResult::Ok);
        if (!mayGoOn())
            return;
        Tell(BillBuildErrorText(request.moduleName, e), vk::MsgIcon::Warning, parent);
        return;
    }
    if (!mayGoOn()) {
        bill->FormClose(vk::ModalResult::Ok);
        return;
    }
    const vk::ModalResult result = bill->showModal();
    // Nothing parks a bill opened from a message: "寄存" closes it like "退出".
    if (!bill->Closed())
        bill->FormClose(result == vk::ModalResult::No ? vk::ModalResult::Ok : result);
}

void InstallBillLockTest()
{
    SetBillLockTest([](const QString &moduleId, const QString &billKey) {
        // Without a server nobody can tell: the bill counts as held.
        if (!ServerProxy)
            return true;
        const QString holder = BillLockHolder(*ServerProxy, moduleId, billKey);
        return !holder.isEmpty() && holder != VkUser;
    });
}
