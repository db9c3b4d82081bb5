// The exit question, its automatic answer after an update announcement, the
// "My Job" animation and the orderly shut-down.
#include "shell/UMain.h"

#include "connection/UnitServer.h"
#include "connection/UnitTCPClient.h"
#include "common/Captions.h"
#include "forms/MessageBox.h"
#include "forms/ModalHook.h"
#include "shell/ModuleBar.h"
#include "shell/PumpMessages.h"
#include "runtime/ShellCaches.h"
#include "shell/UMessage.h"
#include "shell/VKMessageThread.h"
#include "shell/WorkerThreads.h"
#include "runtime/CdssKeyThread.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

struct ExitQuestion {
    vk::MessageBoxRequest request;
};

void TFMain::Timer2Timer()
{
    int image = mxOutlookBarPro1->MyJobImage();
    image = StatusPanels[2]->text() == QLatin1String("0") ? 25 : (image < 25 ? 25 : (image - 24) % 3 + 25);
    mxOutlookBarPro1->SetMyJobImage(image);
}

namespace {

// The exit question on screen, whoever asked it; the main window's own first
// (two desktops may share a process).
QMessageBox *openExitBox(const QWidget *main)
{
    QMessageBox *any = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(w);
            box && box->isVisible() && box->windowTitle() == vk::CaptionExit) {
            if (box->parentWidget() == main)
                return box;
            any = any ? any : box;
        }
    return any;
}

} // namespace

void TFMain::Timer1Timer()
{
    // The tick that finds the box counts as the first; the seventh answers it.
    // The box may have been open before the announcement (the user's Esc).
    if (!FExitBox) {
        FExitBox = openExitBox(this);
        FExitTicks = 5;
        return;
    }
    if (FExitTicks > 0) {
        --FExitTicks;
        return;
    }
    Timer1->stop();
    if (QAbstractButton *yes = FExitBox->button(QMessageBox::Yes))
        yes->click();
}

int TFMain::ownExitBox(const ExitQuestion &q)
{
    // Our own box, held so the timer can answer it and nothing else.
    QMessageBox box(QMessageBox::Question, q.request.caption, q.request.text, QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::No);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    const int answer = box.exec();
    return answer == QMessageBox::Yes ? int(vk::ModalResult::Yes) : int(vk::ModalResult::No);
}

bool TFMain::FormCloseQuery()
{
    ExitQuestion q;
    q.request.text = QStringLiteral(u"是否退出系统Y/N?");
    q.request.caption = vk::CaptionExit;
    q.request.buttons = vk::MsgButtons::YesNo;
    q.request.icon = vk::MsgIcon::Question;
    q.request.defaultButton = vk::ModalResult::No;
    vk::ModalResult answer;
    if (Timer1->isActive() || !vk::hasModalHook()) {
        // Through the hook, which answers this one request with our own box.
        vk::ScopedModalHook own([this, &q](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
            if (r.box != &q.request)
                return std::nullopt;
            return static_cast<vk::ModalResult>(ownExitBox(q));
        });
        answer = vk::messageBox(q.request, this);
    } else {
        answer = vk::messageBox(q.request, this);
    }
    Timer1->stop();
    if (answer != vk::ModalResult::Yes)
        return false;
    if (link_.proxy)
        link_.proxy->BeforeExit();
    return true;
}

void TFMain::closeEvent(QCloseEvent *event)
{
    if (shutDown_) {
        event->accept();
        return;
    }
    if (!skipExitQuestion_ && !FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

void TFMain::FormClose()
{
    shutDown_ = true;
    PumpMainWindowGone();
    // The message window and the MDI children, last first; bounded.
    for (int round = 0; round < std::max(1, Shell().closeRounds); ++round) {
        try {
            if (messageSub_) {
                messageSub_->setWidget(nullptr);
                delete messageSub_;
                messageSub_ = nullptr;
            }
            if (FMessage)
                FMessage->Release();
            FMessage = nullptr;
            const auto windows = MdiArea->subWindowList();
            for (auto it = windows.rbegin(); it != windows.rend(); ++it)
                (*it)->close();
            break;
        } catch (...) {
        }
    }
    // The timers.
    if (Timer2)
        Timer2->stop();
    if (Timer1)
        Timer1->stop();
    // The workers: asked to end, woken, and joined with a bounded wait.
    // Nothing is posted to this window once the thread lets go of it.
    if (link_.tcp) {
        link_.tcp->SetMainWindow(nullptr);
        link_.tcp->SetMessageThread(nullptr);
    }
    if (messageThread_) {
        messageThread_->SetMainWindow(nullptr);
        if (link_.tcp && link_.tcp->MessageContext())
            link_.tcp->CloseConnection(link_.tcp->MessageContext());
        if (!messageThread_->Stop(Shell().joinWaitMs))
            (void)messageThread_.release(); // still busy on the server: left to the process end
    }
    if (cdssKeyThread_) {
        SetCdssKeyThread(nullptr);
        if (!cdssKeyThread_->Stop(Shell().joinWaitMs))
            (void)cdssKeyThread_.release();
    }
    if (filterThread_ && !filterThread_->Stop(Shell().joinWaitMs))
        (void)filterThread_.release();
    // The caches; a thread not joined in time still holds its own reference.
    if (Caches == caches_)
        Caches.reset();
    caches_.reset();
}
