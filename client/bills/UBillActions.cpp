// The bill window's action handlers by name: the fixed actions and the ones
// the builder adds run their handler through one table, so an added report
// item prints as "打印" does and a special-modify item runs as "特别修改".
#include "bills/UBill.h"

#include "windowparts/ActionErrors.h"

#include "common/Captions.h"
#include "forms/MessageBox.h"
#include "forms/PaintHold.h"

#include <QAction>
#include <QPointer>

namespace {

// The caption without its accelerator part: "保存(&S)" is "保存".
QString PlainCaption(const QAction *action)
{
    const QString text = action->text();
    const qsizetype at = text.indexOf(QLatin1Char('('));
    return at < 0 ? text : text.left(at);
}

} // namespace

void TFBILL::BindActionHandlers()
{
    for (auto it = actions_.cbegin(); it != actions_.cend(); ++it)
        handlers_.insert(it.key(), [this](QAction *sender) { NotYetExecute(sender); });
    handlers_.insert(QStringLiteral("ActClose"), [this](QAction *) { ActCloseExecute(); });
    handlers_.insert(QStringLiteral("Actyq"), [this](QAction *) { ActyqExecute(); });
    handlers_.insert(QStringLiteral("ActRenewItem"), [this](QAction *) { ActRenewItemExecute(); });
    handlers_.insert(QStringLiteral("ActSeting"), [this](QAction *) { ActSetingExecute(); });
    handlers_.insert(QStringLiteral("ActPrint"), [this](QAction *sender) { ActPrintExecute(sender); });
    // Special modification: the record-edit window over a record of another module.
    handlers_.insert(QStringLiteral("ActEOther"), [this](QAction *sender) { ActEOtherExecute(sender); });
    BindVersionHandlers();
    BindStatusHandlers(); // audit, close and line close
    BindImportHandlers(); // grid import and export
    // "自动填充": panel cutting, spreading, column scripts again, parameter fill.
    handlers_.insert(QStringLiteral("ActAutoFill"), [this](QAction *) { ActAutoFillExecute(); });
    BindMergeHandlers(); // merge to bill, kits, write-off
    // material requirements: the MRP window and the "MrpToBill(" pulls
    handlers_.insert(QStringLiteral("ActMrp"), [this](QAction *) { ActMrpExecute(); });
    handlers_.insert(QStringLiteral("ActMRP2"), [this](QAction *sender) { ActMRP2Execute(sender); });
    for (auto it = actions_.cbegin(); it != actions_.cend(); ++it) {
        QAction *a = it.value();
        const QString name = it.key();
        connect(a, &QAction::triggered, this, [this, name, a] { RunHandler(name, a); });
    }
}

void TFBILL::RunHandler(const QString &name, QAction *sender)
{
    const auto handler = handlers_.value(name);
    if (handler)
        RunGuarded([&] { handler(sender); });
}

void TFBILL::RunGuarded(const std::function<void()> &action)
{
    // The action changes the window many times and waits for the server between; it shows
    // once, when it is over (a box it raises shows at once).
    const vk::PaintHold paintOnce(*this);
    const QPointer<TFBILL> alive(this);
    bool wasBusy;
    {
        std::lock_guard lock(busyLock_);
        wasBusy = busy_;
    }
    const bool panelShown = LongUpActive();
    const int lockDepth = dataLockDepth_;
    RunAction(this, action, [&] {
        if (!alive)
            return;
        while (dataLockDepth_ > lockDepth)
            UnLock();
        if (!panelShown && LongUpActive())
            EndLongUp();
        if (!wasBusy)
            EndBusy();
    });
}

QAction *TFBILL::AddActionLike(const QString &caption, const QString &like)
{
    QAction *model = Action(like);
    auto *a = new QAction(caption, this);
    a->setObjectName(like + QString::number(ActionL.size() + 1));
    if (model)
        a->setIcon(model->icon());
    connect(a, &QAction::triggered, this, [this, like, a] { RunHandler(like, a); });
    ActionL.append(a);
    return a;
}

void TFBILL::NotYetExecute(QAction *sender)
{
    if (TryBeginBusy())
        return;
    EndBusy();
    vk::messageBox(QStringLiteral(u"“%1”的功能尚未提供，暂时不能使用！").arg(PlainCaption(sender)), vk::CaptionHint,
                   vk::MsgButtons::Ok, vk::MsgIcon::Information, vk::ModalResult::None, true, this);
}
