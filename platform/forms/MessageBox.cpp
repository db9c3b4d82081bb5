// Message boxes over QMessageBox, after the modal hook had its say.
#include "forms/MessageBox.h"

#include "forms/PaintHold.h"
#include "forms/WindowOpener.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

namespace vk {
namespace {

QMessageBox::StandardButton standardButton(ModalResult r)
{
    switch (r) {
    case ModalResult::Ok: return QMessageBox::Ok;
    case ModalResult::Cancel: return QMessageBox::Cancel;
    case ModalResult::Abort: return QMessageBox::Abort;
    case ModalResult::Retry: return QMessageBox::Retry;
    case ModalResult::Ignore: return QMessageBox::Ignore;
    case ModalResult::Yes: return QMessageBox::Yes;
    case ModalResult::No: return QMessageBox::No;
    case ModalResult::None: break;
    }
    return QMessageBox::NoButton;
}

ModalResult fromStandard(int b)
{
    switch (b) {
    case QMessageBox::Ok: return ModalResult::Ok;
    case QMessageBox::Abort: return ModalResult::Abort;
    case QMessageBox::Retry: return ModalResult::Retry;
    case QMessageBox::Ignore: return ModalResult::Ignore;
    case QMessageBox::Yes: return ModalResult::Yes;
    case QMessageBox::No: return ModalResult::No;
    default: return ModalResult::Cancel;
    }
}

QMessageBox::StandardButtons buttonSet(MsgButtons b)
{
    switch (b) {
    case MsgButtons::Ok: return QMessageBox::Ok;
    case MsgButtons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case MsgButtons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case MsgButtons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MsgButtons::RetryCancel: return QMessageBox::Retry | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon boxIcon(MsgIcon i)
{
    switch (i) {
    case MsgIcon::Information: return QMessageBox::Information;
    case MsgIcon::Warning: return QMessageBox::Warning;
    case MsgIcon::Error: return QMessageBox::Critical;
    case MsgIcon::Question: return QMessageBox::Question;
    case MsgIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

ModalResult messageBox(const MessageBoxRequest &asked, QWidget *parent)
{
    // The question icon belongs to a box that asks something; a notice with only OK gets the
    // information icon.
    MessageBoxRequest request = asked;
    if (request.icon == MsgIcon::Question && request.buttons == MsgButtons::Ok)
        request.icon = MsgIcon::Information;
    ModalRequest modal;
    modal.box = &request;
    if (auto answer = askModalHook(modal))
        return *answer;

    QString text = request.text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Without a parent the box belongs to the window that opens it, so it comes up in front of that one.
    QMessageBox box(boxIcon(request.icon), request.caption, text, buttonSet(request.buttons),
                    parent ? parent : modalOpener(nullptr));
    if (request.topmost)
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (request.defaultButton != ModalResult::None)
        if (QAbstractButton *b = box.button(standardButton(request.defaultButton)))
            box.setDefaultButton(qobject_cast<QPushButton *>(b));
    // The box and the window behind it paint, whatever the running action holds back.
    const PaintRelease release;
    return fromStandard(box.exec());
}

ModalResult messageBox(const QString &text, const QString &caption, MsgButtons buttons, MsgIcon icon,
                       ModalResult defaultButton, bool topmost, QWidget *parent)
{
    MessageBoxRequest r;
    r.text = text;
    r.caption = caption;
    r.buttons = buttons;
    r.icon = icon;
    r.defaultButton = defaultButton;
    r.topmost = topmost;
    return messageBox(r, parent);
}

void showException(const std::exception &error, QWidget *parent)
{
    messageBox(QString::fromUtf8(error.what()), QCoreApplication::applicationName(), MsgButtons::Ok, MsgIcon::Error,
               ModalResult::None, true, parent);
}

} // namespace vk
