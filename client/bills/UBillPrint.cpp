// The bill window's print: the right "打印" is checked when pressed (it may
// have been withdrawn since the window was built), then the print hand-over
// runs under the window's busy mark and data lock.
#include "bills/UBill.h"

#include "common/Captions.h"
#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "engine/PrintHandOver.h"
#include "forms/MessageBox.h"

#include <QPointer>

#include <QAction>
#include <QGroupBox>
#include <QLabel>

namespace {

class BillPrintGuard final : public PrintWindowGuard {
public:
    explicit BillPrintGuard(TFBILL &bill)
        : bill_(&bill)
    {}
    // A window gone during the preview refuses the mark and has nothing to give back.
    bool TryBeginBusy() override { return !bill_ || bill_->TryBeginBusy(); }
    void EndBusy() override
    {
        if (bill_)
            bill_->EndBusy();
    }
    void Lock() override
    {
        if (bill_)
            bill_->Lock();
    }
    void UnLock() override
    {
        if (bill_)
            bill_->UnLock();
    }

private:
    QPointer<TFBILL> bill_;
};

} // namespace

void TFBILL::ActPrintExecute(QAction *sender)
{
    TKQW *proxy = Proxy ? Proxy : ServerProxy;
    if (!proxy || !sender)
        return;
    const QString right = QStringLiteral(u"打印");
    vk::Variant msgs;
    const QPointer<TFBILL> alive(this);
    const bool may = proxy->CheckRight(VkUser, ModuleIdText, right, msgs);
    if (!alive)
        return;
    if (!may) {
        vk::messageBox(
            QStringLiteral(u"你没有模块 ") + ModuleIdText + QStringLiteral(u" 的 ") + right + QStringLiteral(u"权限!"),
            vk::CaptionHint, vk::MsgButtons::Ok, vk::MsgIcon::Information, vk::ModalResult::None, true, this);
        return;
    }
    PrintRequest request;
    request.moduleId = ModuleIdText;
    request.actionCaption = sender->text();
    if (auto *title = P().findChild<QLabel *>(QStringLiteral("LBillName")))
        request.billTitle = title->text();
    request.header = &Cds1_;
    request.owner = this;
    request.serverAddress = proxy->Address;
    BillPrintGuard guard(*this);
    ::ActPrintExecute(*proxy, request, &guard);
}
