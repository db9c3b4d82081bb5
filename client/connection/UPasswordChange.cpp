// The password-change window's layout and its OK handler.
#include "connection/UPasswordChange.h"

#include "common/Captions.h"
#include "connection/LoginContext.h"
#include "connection/PasswordRule.h"
#include "connection/ServerWait.h"
#include "forms/Controls.h"
#include "forms/FontScale.h"
#include "forms/MessageBox.h"
#include "protocol/CallText.h"
#include "protocol/PasswordHash.h"
#include "protocol/SqlBatch.h"
#include "protocol/SqlQuote.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
void loginWarning(const QString &text)
{
    vk::messageBox(text, vk::CaptionHint, vk::MsgButtons::Ok, vk::MsgIcon::Warning);
}
} // namespace

TFormlogin::TFormlogin(IKQW *proxy, QWidget *parent)
    : vk::Form(parent)
    , proxy_(proxy)
{
    setObjectName(QStringLiteral("Formlogin"));
    setWindowTitle(QStringLiteral(u"密码修改"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFont(vk::designFont(13));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xBC, 0xBC, 0xBC));
    setPalette(pal);

    auto make = [](auto *w, const char *name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };
    pnl1 = make(new QFrame(this), "pnl1");
    pnl2 = make(new QFrame(pnl1), "pnl2");
    Label1 = make(new QLabel(QStringLiteral(u"ID："), pnl2), "Label1");
    Edit2 = make(new QLineEdit(pnl2), "Edit2");
    Edit2->setReadOnly(true);
    // The ID is shown, not edited: read-only rather than disabled, so it reads
    // in the normal text colour on the grey panel.
    Edit2->setFocusPolicy(Qt::NoFocus);
    Label4 = make(new QLabel(QStringLiteral(u"旧密码："), pnl1), "Label4");
    Edit4 = make(new QLineEdit(pnl1), "Edit4");
    Label2 = make(new QLabel(QStringLiteral(u"密码："), pnl1), "Label2");
    Edit1 = make(new QLineEdit(pnl1), "Edit1");
    Label5 = make(new QLabel(QStringLiteral(u"确认："), pnl1), "Label5");
    Edit3 = make(new QLineEdit(pnl1), "Edit3");
    for (QLineEdit *e : {Edit4, Edit1, Edit3})
        e->setEchoMode(QLineEdit::Password);
    btnOK = make(new QPushButton(QStringLiteral(u"确定"), this), "btnOK");
    btnOK->setDefault(true);
    btncancel = make(new QPushButton(QStringLiteral(u"取消"), this), "btncancel");
    for (QPushButton *b : {btnOK, btncancel})
        b->setFont(vk::designFont(15));

    auto *idRow = new QHBoxLayout(pnl2);
    idRow->setContentsMargins(0, 0, 0, 0);
    idRow->addWidget(Label1);
    idRow->addWidget(Edit2, 1);
    auto *grid = new QGridLayout(pnl1);
    grid->addWidget(pnl2, 0, 0, 1, 2);
    grid->addWidget(Label4, 1, 0);
    grid->addWidget(Edit4, 1, 1);
    grid->addWidget(Label2, 2, 0);
    grid->addWidget(Edit1, 2, 1);
    grid->addWidget(Label5, 3, 0);
    grid->addWidget(Edit3, 3, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btncancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pnl1);
    layout->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, &TFormlogin::btnOKClick);
    connect(btncancel, &QPushButton::clicked, this, &TFormlogin::btncancelClick);
    MarkUsableWhileWaiting(btncancel);
}

void TFormlogin::formShow()
{
    vk::bringToFront(this);
}

void TFormlogin::btncancelClick()
{
    reject();
}

void TFormlogin::reject()
{
    // Also while 确定 waits for the server: that wait gives up.
    CancelServerWaits();
    vk::Form::reject();
}

void TFormlogin::btnOKClick()
{
    try {
        changePassword();
    } catch (const TWaitCancelled &) {
        // the window was closed while it waited for the server
    }
}

void TFormlogin::changePassword()
{
    const QString userId = Edit2->text().trimmed();
    const QString id = QuotedSql(userId);
    const QString oldPassword = PasswordLiteral(userId, Edit4->text().trimmed());
    // The old password is checked in the same database the new one is written to.
    const auto oldPasswordHolds = [&] {
        return !proxy_
                    ->GetVar("select user_id_s from [" + COMPANIES + "].dbo.sysuser where user_id_s=" + id +
                             " and user_password_s=" + oldPassword)
                    .isNullOrUnassigned();
    };
    if (!oldPasswordHolds()) {
        loginWarning(QStringLiteral(u"旧密码有误！"));
        return;
    }
    const QString password = Edit1->text().trimmed();
    if (password != Edit3->text().trimmed()) {
        loginWarning(QStringLiteral(u"密码与确认不同！！"));
        return;
    }
    QString message;
    if (!CheckPasswordRule(password, message)) {
        loginWarning(message + QStringLiteral(u"\r请更改！"));
        return;
    }
    // The old password is checked again in the update's own transaction: a change
    // made meanwhile at another desktop of this user is not overwritten unseen.
    if (!proxy_->ExecSQL(TransactionBatch(
            {"if exists(select 1 from sysuser where user_id_s=" + id + " and user_password_s=" + oldPassword +
             ") begin update sysuser set user_password_s=" + PasswordLiteral(userId, password) +
             " where user_id_s=" + id + " end else raiserror(N'changed meanwhile',16,1)"}))) {
        loginWarning(oldPasswordHolds() ? QStringLiteral(u"保存失败！") : QStringLiteral(u"旧密码有误！"));
        return;
    }
    vk::messageBox(QStringLiteral(u"保存成功！"), vk::CaptionHint, vk::MsgButtons::Ok, vk::MsgIcon::Information);
    setModalResult(vk::ModalResult::Ok);
}
