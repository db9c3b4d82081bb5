// The bill window's print: the right "打印" is checked when pressed (it may
// have been withdrawn since the window was built), then the print hand-over
// runs under the window's busy mark and data lock.
#include "bills/UBill.h"

#include "common/Captions.h"
#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "engine/PrintHandOver.h"
#include "forms/MessageBox.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>

namespace {

class BillPrintGuard final : public PrintWindowGuard {
public:
    explicit BillPrintGuard(TFBILL &bill)
        : bill_(bill)
    {}
    bool TryBeginBusy() override { return bill_.TryBeginBusy(); }
    void EndBusy() override { bill_.EndBusy(); }
    void Lock() override { bill_.Lock(); }
    void UnLock() override { bill_.UnLock(); }

private:
    TFBILL &bill_;
};

} // namespace

void TFBILL::ActPrintExecute(QAction *sender)
{
    TKQW *proxy = Proxy ? Proxy : ServerProxy;
    if (!proxy || !sender)
        return;
    const QString right = QStringLiteral(u"打印");
    vk::Variant msgs;
    if (!proxy->CheckRight(VkUser, ModuleIdText, right, msgs)) {
        vk::messageBox(QStringLiteral(u"你没有模块 ") + ModuleIdText + QStringLiteral(u" 的 ") + right +
                           QStringLiteral(u"权限!"),
                       vk::CaptionHint, vk::MsgButtons::Ok, vk::MsgIcon::Information, vk::ModalResult::None, true, this);
        return;
    }
    PrintRequest request;
    request.moduleId = ModuleIdText;
    request.actionCaption = sender->text();
    if (auto *title = P().findChild<QLabel *>(QStringLiteral("LBillName")))
        request.billTitle = title->text();
    request.header = &Cds1_;
    request.serverAddress = proxy->Address;
    BillPrintGuard guard(*this);
    ::ActPrintExecute(*proxy, request, &guard);
}
