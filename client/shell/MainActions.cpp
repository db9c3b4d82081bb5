// The "系统" menu: password change, users and groups, font, class designer,
// about, messages; the window tiling and the favourites chooser.
#include "shell/UMain.h"
#include "shell/UFEditClass.h"

#include "protocol/CallText.h"
#include "connection/LoginContext.h"
#include "connection/UPasswordChange.h"
#include "connection/UnitServer.h"
#include "common/Captions.h"
#include "forms/MessageBox.h"
#include "forms/ModalHook.h"
#include "shell/Favourites.h"
#include "shell/ModuleOpener.h"
#include "shell/UFMYSeting.h"
#include "shell/Ugroupuser.h"
#include "shell/UMessage.h"
#include "shell/WaitGuard.h"
#include "protocol/SqlQuote.h"

#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QUrl>
#include <QVBoxLayout>

namespace {
const QString AboutUrl = QStringLiteral("https://zelvo.example.org/");
}

// Runs only when BeginBusy admits it. The form is built in its own scope, so it is destroyed
// before EndBusy. EndBusy is skipped when the guard's MayGoOn() turns false during the modal form.
void TFMain::ActPassWExecute()
{
    if (!BeginBusy())
        return;
    const TAfterWait after(this);
    {
        TFormlogin form(link_.proxy);
        form.Edit2->setText(VkUser);
        form.showModal();
    }
    if (after.MayGoOn())
        EndBusy();
}

// Asks the server for the right named 浏览 on RILO0101 before opening the users and groups window.
// After each call that may wait, the guard is checked again, and the method returns without
// EndBusy once MayGoOn() is false.
void TFMain::ActRightExecute()
{
    if (!BeginBusy())
        return;
    const TAfterWait after(this);
    vk::Variant msgs;
    const bool may = link_.proxy->CheckRight(VkUser, QStringLiteral("RILO0101"), QStringLiteral(u"浏览"), msgs);
    if (!after.MayGoOn())
        return;
    if (!may) {
        // EndBusy comes before the message box, so the main window is no longer busy while the box
        // is up.
        EndBusy();
        // A refusal is said, as for any module.
        vk::messageBox(QStringLiteral(u"你没有权限进入 RILO0101 用户组"), vk::CaptionHint, vk::MsgButtons::Ok,
                       vk::MsgIcon::Information, vk::ModalResult::None, true, this);
        return;
    }
    ShowGroupUserWindow(MdiArea, link_.proxy);
    if (!after.MayGoOn())
        return;
    // With the group window shown, the message sub-window is hidden if it was ever made.
    if (messageSub_)
        messageSub_->hide();
    EndBusy();
}

void TFMain::ActFontExecute()
{
    // Nothing is written when the dialog is not accepted. The chosen font is stored in SettingFont
    // first, then both its text and the user id are quoted with QuotedSql before they are joined
    // into the statement.
    QFontDialog dialog(SettingFont.toQFont(), this);
    if (vk::execModal(&dialog) != vk::ModalResult::Ok)
        return;
    SettingFont.assign(dialog.currentFont());
    const QString text = QuotedSql(FontToString(SettingFont));
    const QString user = QuotedSql(VkUser);
    // Insert or update by whether the row exists, not by its font being NULL.
    link_.proxy->ExecSQLDB(COMPANIES, "IF EXISTS(SELECT 1 FROM UseSeting WHERE userid=N" + user +
                                          ") update UseSeting Set Project_Setting_s=" + text + " WHERE (userid = N" +
                                          user + ") ELSE insert into UseSeting values(" + user + "," + text + ")");
}

void TFMain::ActClassExecute()
{
    // Only an administrator with a live proxy reaches the class designer; anyone else gets no
    // reaction.
    if (!IsAdministrator(VkUser) || !link_.proxy)
        return;
    TFEditClass::ShowFor(VkUser, *link_.proxy, this);
}

void TFMain::AcAboutExecute()
{
    // A modal box whose product link opens through QDesktopServices. The labels and buttons are
    // children of the box, so they are destroyed with it when the function returns.
    QDialog box(this);
    box.setObjectName(QStringLiteral("AboutBox"));
    box.setWindowTitle(QStringLiteral(u"关于"));
    auto *layout = new QVBoxLayout(&box);
    layout->addWidget(new QLabel(QStringLiteral(u"Korrun云"), &box));
    auto *product = new QLabel(QStringLiteral("<a href=\"%1\">Zelvo</a>").arg(AboutUrl), &box);
    product->setObjectName(QStringLiteral("ProductName"));
    product->setCursor(Qt::PointingHandCursor);
    QObject::connect(product, &QLabel::linkActivated, &box,
                     [](const QString &url) { QDesktopServices::openUrl(QUrl(url)); });
    layout->addWidget(product);
    auto *version = new QLabel(QStringLiteral(u"版本2.0.0.1"), &box);
    version->setObjectName(QStringLiteral("Version"));
    layout->addWidget(version);
    auto *ok = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
    QObject::connect(ok, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    layout->addWidget(ok);
    vk::execModal(&box);
}

void TFMain::ActMessageExecute()
{
    if (!BeginBusy())
        return;
    // The message window is added to the MDI area only on the first call; later calls reuse
    // messageSub_.
    if (!messageSub_) {
        messageSub_ = MdiArea->addSubWindow(FMessage);
        // Closed, it only hides: the message window lives as long as the main window.
        messageSub_->setAttribute(Qt::WA_DeleteOnClose, false);
        messageSub_->setWindowTitle(FMessage->windowTitle());
    }
    messageSub_->showMaximized();
    FMessage->show();
    EndBusy();
}

void TFMain::ChooseFavourites()
{
    if (!FMessage)
        return;
    // Reads what the user may choose and what is shown now, lets the user pick, then saves only
    // the difference. Example: shown A,B and chosen B,C give added C and removed A, and B is not
    // written.
    const TAfterWait after(FMessage);
    const auto choosable = ReadChoosableModules(*link_.proxy, COMPANIES, DBNAME, VkUser, AppName);
    if (!after.MayGoOn())
        return;
    const std::vector<FavouriteModule> shown = FMessage->Favourites();
    TFMYSeting dialog(choosable, shown, this);
    // Returns without saving when the dialog is cancelled, reports no change, or the guard no
    // longer lets the window go on.
    if (dialog.showModal() != vk::ModalResult::Ok || !dialog.Changed() || !after.MayGoOn())
        return;
    // What the user changed against the list the chooser showed.
    QStringList before;
    for (const FavouriteModule &f : shown)
        before << f.moduleId;
    const QStringList chosen = dialog.ChosenIds();
    QStringList added, removed;
    for (const QString &id : chosen)
        if (!before.contains(id))
            added << id;
    for (const QString &id : before)
        if (!chosen.contains(id))
            removed << id;
    const bool saved = SaveFavourites(*link_.proxy, COMPANIES, VkUser, added, removed);
    if (!after.MayGoOn())
        return;
    if (!saved) {
        vk::messageBox(QStringLiteral(u"保存失败！"), vk::CaptionHint, vk::MsgButtons::Ok, vk::MsgIcon::Information,
                       vk::ModalResult::None, true, this);
        return;
    }
    // After a successful save the favourites are read back from the server rather than taken from
    // the dialog, so the window shows what was stored.
    const auto favourites = ReadFavourites(*link_.proxy, COMPANIES, DBNAME, VkUser, AppName);
    if (after.MayGoOn())
        FMessage->SetFavourites(favourites);
}

void TFMain::tileWindows(Qt::Orientation orientation)
{
    // Side by side (vertical) or one above the other (horizontal), as the menu says.
    const auto windows = MdiArea->subWindowList();
    const QList<QMdiSubWindow *> visible = [&] {
        QList<QMdiSubWindow *> v;
        for (QMdiSubWindow *w : windows)
            if (w->isVisible() && !w->isMinimized())
                v << w;
        return v;
    }();
    if (visible.isEmpty())
        return;
    // Each visible window gets an equal share of the viewport, and integer division drops the
    // remainder. Example: a height of 700 and three windows give tops at 0, 233 and 466, each 233
    // high.
    const QRect area = MdiArea->viewport()->rect();
    const int n = int(visible.size());
    for (int i = 0; i < n; ++i) {
        // Restored first, so a maximized or minimized window leaves that state before its geometry
        // is set.
        visible[i]->showNormal();
        if (orientation == Qt::Horizontal)
            visible[i]->setGeometry(0, area.height() * i / n, area.width(), area.height() / n);
        else
            visible[i]->setGeometry(area.width() * i / n, 0, area.width() / n, area.height());
    }
}
