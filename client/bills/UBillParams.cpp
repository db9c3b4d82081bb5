// The bill window's parameter page: built the first time it is shown, then
// showing only the parameters the lines name.
#include "bills/UBill.h"

#include "common/Captions.h"
#include "connection/UnitServer.h"
#include "dataset/Field.h"
#include "engine/BillParamPanel.h"
#include "forms/MessageBox.h"

#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Returns the direct-child label of the panel whose buddy is this editor, or null when no such
// label exists.
QLabel *LabelOf(QWidget *panel, QWidget *editor)
{
    for (QLabel *l : panel->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
        if (l->buddy() == editor)
            return l;
    return nullptr;
}

// Shows or hides an editor together with its buddy label, so a hidden parameter leaves no caption
// behind.
void ShowParam(QWidget *panel, QWidget *editor, bool shown)
{
    editor->setVisible(shown);
    if (QLabel *label = LabelOf(panel, editor))
        label->setVisible(shown);
}

} // namespace

void TFBILL::InitParamPage(QWidget *page)
{
    CDSParam_.name = QStringLiteral("CDSParam");
    auto *layout = new QVBoxLayout(page);
    Param_ = new QWidget(page);
    Param_->setObjectName(QStringLiteral("Param"));
    layout->addWidget(Param_);
    // The panel is built lazily, only when the tab holding this page becomes current.
    connect(PageControl1_, &QTabWidget::currentChanged, this, [this, page](int index) {
        if (PageControl1_->widget(index) == page)
            TabParamsShow();
    });
}

void TFBILL::TabParamsShow()
{
    if (!FParamsPending)
        return;
    // The flag is cleared before loading, so a tab change during the load does not build the panel
    // twice.
    FParamsPending = false;
    // The container stays hidden while it is filled, so partly built editors never show.
    Param_->hide();
    const QPointer<TFBILL> alive(this);
    try {
        LoadParamData();
    } catch (const std::exception &e) {
        // The window may be destroyed while the load runs; the guard stops any further use of it.
        if (!alive)
            return;
        vk::messageBox(QStringLiteral(u"系统模块") + ModuleIdText + QStringLiteral(u"配置错误请与系统管理员联系！\r") +
                           QString::fromUtf8(e.what()),
                       vk::CaptionHint, vk::MsgButtons::Ok, vk::MsgIcon::Warning, vk::ModalResult::None, true, this);
    }
    if (!alive)
        return;
    BindParamKeys(); // the parameter combos' keys (UBillKeys.cpp)
    // Parameters are laid out only when the first dataset is open and has rows.
    if (Cdss_[0].active() && !Cdss_[0].isEmpty())
        ShowBillParams();
    Param_->show();
}

void TFBILL::LoadParamData()
{
    TKQW *proxy = Proxy ? Proxy : ServerProxy;
    if (proxy)
        BuildBillParamPanel(*this, *proxy);
}

void TFBILL::ShowBillParams()
{
    for (const BillBuildResult::ParamControl &c : built_.FParamControls) {
        if (!c.editor)
            continue;
        if (c.editor->parentWidget() != Param_)
            c.editor->setParent(Param_);
        c.editor->move(c.left, c.top);
        // Every editor starts hidden; the loop below shows only those that the lines name.
        ShowParam(Param_, c.editor, false);
    }
    vk::DataSet *params = FindDataSet(QStringLiteral("ParamData"));
    const vk::Field *remark = Cdss_[0].findField(QStringLiteral("BASERemark"));
    if (!params || !remark)
        return;
    // For a remark "a [Qty] b [Lot]", the captures are "Qty" and "Lot"; each is mapped through
    // ParamCode, and the editor "ComParamF" plus that code is shown.
    static const QRegularExpression named(QStringLiteral("\\[([^\\]]*)\\]"));
    for (int i = 0; i < Cdss_[0].recordCount(); ++i) {
        const QString text = Cdss_[0].valueAt(Cdss_[0].rowAt(i), remark->index()).toString();
        for (auto m = named.globalMatch(text); m.hasNext();) {
            const QString code = ParamCode(*params, m.next().captured(1));
            // A bracketed name with no parameter code is skipped.
            if (code.isEmpty())
                continue;
            if (auto *editor = Param_->findChild<QWidget *>(QStringLiteral("ComParamF") + code))
                ShowParam(Param_, editor, true);
        }
    }
}
