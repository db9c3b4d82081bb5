// The designer's window (see ReportDesignerDialog.h).
#include "report/ReportDesignerDialog.h"

#include "report/ReportDesigner.h"

#include "forms/MessageBox.h"

#include <QVBoxLayout>

namespace vk {

ReportDesignerDialog::ReportDesignerDialog(QWidget *parent)
    : QDialog(parent)
    , designer_(new ReportDesigner(this))
{
    setObjectName(QStringLiteral("ReportDesignerDialog"));
    setWindowTitle(QStringLiteral("报表设计"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(designer_);
    resize(1100, 750);
}

void ReportDesignerDialog::reject()
{
    if (designer_->isModified()) {
        const ModalResult answer =
            messageBox(QStringLiteral("报表已修改，是否保存？"), windowTitle(), MsgButtons::YesNoCancel,
                       MsgIcon::Question, ModalResult::None, true, this);
        if (answer == ModalResult::Cancel || (answer == ModalResult::Yes && !designer_->save()))
            return;
    }
    QDialog::reject();
}

} // namespace vk
