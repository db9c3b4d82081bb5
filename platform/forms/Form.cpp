// Modal-result handling of the dialog base.
#include "forms/Form.h"

#include "forms/ModalHook.h"
#include "forms/PaintHold.h"
#include "forms/WindowOpener.h"

#include <QShowEvent>

namespace vk {

Form::Form(QWidget *parent)
    : QDialog(parent)
{}

void Form::setModalResult(ModalResult r)
{
    setResult(static_cast<int>(r));
    if (r != ModalResult::None)
        done(static_cast<int>(r));
}

void Form::reject()
{
    done(static_cast<int>(ModalResult::Cancel));
}

void Form::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    if (showHandled_)
        showHandled_ = false;
    else
        formShow();
}

ModalResult Form::showModal()
{
    setResult(0);
    // Transient for the window that opens it, and in front of it, for the run.
    ScopedOpener opener(this);
    ModalRequest request;
    request.form = this;
    if (hasModalHook()) {
        // The hook sees the form in the state a user would: after its show handler.
        formShow();
        if (auto answer = askModalHook(request)) {
            if (isVisible())
                hide();
            return *answer;
        }
        showHandled_ = true;
    }
    // A modal form paints while it runs, whatever the action that opened it holds back.
    const PaintRelease release;
    const int r = exec();
    return r == 0 ? ModalResult::Cancel : static_cast<ModalResult>(r);
}

} // namespace vk
