// The user and group edit windows.
#include "shell/UNewUser.h"
#include "shell/WaitGuard.h"

#include "common/Captions.h"
#include "forms/MessageBox.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

namespace {

void hint(const QString &text, vk::MsgIcon icon = vk::MsgIcon::Information)
{
    vk::messageBox(text, vk::CaptionHint, vk::MsgButtons::Ok, icon);
}

// A required edit: false (after saying so and focusing it) when blank.
bool filled(QLineEdit *edit, const QString &message)
{
    if (!edit->text().trimmed().isEmpty())
        return true;
    hint(message, vk::MsgIcon::Warning);
    edit->setFocus();
    return false;
}

QLineEdit *addEdit(QWidget *form, QFormLayout *layout, const char *name, const QString &label, bool password = false)
{
    auto *e = new QLineEdit(form);
    e->setObjectName(QString::fromLatin1(name));
    if (password)
        e->setEchoMode(QLineEdit::Password);
    layout->addRow(label, e);
    return e;
}

QTextEdit *addMemo(QWidget *form, QFormLayout *layout, const QString &label)
{
    auto *m = new QTextEdit(form);
    m->setObjectName(QStringLiteral("mmo1"));
    layout->addRow(label, m);
    return m;
}

void addSave(vk::Form *form, QFormLayout *layout, std::function<void()> save)
{
    auto *button = new QPushButton(QStringLiteral(u"保存"), form);
    button->setObjectName(QStringLiteral("Acsave"));
    button->setShortcut(Qt::Key_F12);
    QObject::connect(button, &QPushButton::clicked, form, std::move(save));
    layout->addRow(button);
}

// "修改成功！" only after the server took the change.
void reportModified(bool ok, bool &saved)
{
    if (ok) {
        saved = true;
        hint(QStringLiteral(u"修改成功！"));
    } else {
        hint(QStringLiteral(u"保存失败！"), vk::MsgIcon::Warning);
    }
}

// A refused insert is a taken id only when the id is stored; otherwise (a
// name or id longer than its column) it is said to have failed, no more.
void reportInsertFailed(bool taken, const QString &takenMessage, const TAfterWait &after, QLineEdit *id)
{
    if (!after.MayGoOn())
        return;
    hint(taken ? takenMessage : QStringLiteral(u"新建失败！"), vk::MsgIcon::Warning);
    id->setFocus();
}

} // namespace

TFnewuser::TFnewuser(Tgroupuser &store, const QString &caption, QWidget *parent)
    : vk::Form(parent)
    , store_(store)
{
    setObjectName(QStringLiteral("Fnewuser"));
    setWindowTitle(caption);
    auto *form = new QFormLayout(this);
    edt_id = addEdit(this, form, "edt_id", QStringLiteral(u"用户ＩＤ："));
    edt_name = addEdit(this, form, "edt_name", QStringLiteral(u"用户名　："));
    edt_psw = addEdit(this, form, "edt_psw", QStringLiteral(u"用户密码："), true);
    edt_psw2 = addEdit(this, form, "edt_psw2", QStringLiteral(u"确认密码："), true);
    mmo1 = addMemo(this, form, QStringLiteral(u"备　注　："));
    addSave(this, form, [this] { AcsaveExecute(); });
    if (caption != CaptionNew) {
        edt_id->setEnabled(false);
        for (QLineEdit *e : {edt_psw, edt_psw2}) {
            form->labelForField(e)->hide();
            e->hide();
        }
    }
}

void TFnewuser::AcsaveExecute()
{
    if (!filled(edt_id, QStringLiteral(u"请输入用户ＩＤ！")) || !filled(edt_name, QStringLiteral(u"请输入用户名！")))
        return;
    const TAfterWait after(this);
    if (windowTitle() != CaptionNew) {
        const bool ok = store_.UpdateUser(edt_id->text(), edt_name->text(), mmo1->toPlainText());
        if (after.MayGoOn())
            reportModified(ok, saved_);
        return;
    }
    if (!filled(edt_psw, QStringLiteral(u"请输入用户密码！")))
        return;
    if (edt_psw2->text() != edt_psw->text()) {
        hint(QStringLiteral(u"两次密码输入不一致！"), vk::MsgIcon::Warning);
        edt_psw2->setFocus();
        return;
    }
    const bool inserted = store_.InsertUser(edt_id->text(), edt_name->text(), mmo1->toPlainText(), edt_psw->text());
    if (!after.MayGoOn())
        return;
    if (inserted) {
        saved_ = true;
        // The typed password is kept nowhere.
        edt_psw->clear();
        edt_psw2->clear();
        hint(QStringLiteral(u"新建成功！"));
    } else {
        reportInsertFailed(store_.UserExists(edt_id->text()), QStringLiteral(u"新建失败用户ＩＤ已存在！"), after,
                           edt_id);
    }
}

TFnewgroup::TFnewgroup(Tgroupuser &store, const QString &caption, QWidget *parent)
    : vk::Form(parent)
    , store_(store)
{
    setObjectName(QStringLiteral("Fnewgroup"));
    setWindowTitle(caption);
    auto *form = new QFormLayout(this);
    edt_id = addEdit(this, form, "edt_id", QStringLiteral(u"组ＩＤ："));
    edt_name = addEdit(this, form, "edt_name", QStringLiteral(u"组名　："));
    mmo1 = addMemo(this, form, QStringLiteral(u"备　注："));
    addSave(this, form, [this] { AcsaveExecute(); });
    edt_id->setEnabled(caption == CaptionNew);
}

void TFnewgroup::AcsaveExecute()
{
    if (!filled(edt_id, QStringLiteral(u"请输入组ＩＤ！")) || !filled(edt_name, QStringLiteral(u"请输入组名！")))
        return;
    const TAfterWait after(this);
    if (windowTitle() != CaptionNew) {
        const bool ok = store_.UpdateGroup(edt_id->text(), edt_name->text(), mmo1->toPlainText());
        if (after.MayGoOn())
            reportModified(ok, saved_);
        return;
    }
    const bool inserted = store_.InsertGroup(edt_id->text(), edt_name->text(), mmo1->toPlainText());
    if (!after.MayGoOn())
        return;
    if (inserted) {
        saved_ = true;
        hint(QStringLiteral(u"新建成功！"));
    } else {
        reportInsertFailed(store_.GroupExists(edt_id->text()), QStringLiteral(u"新建失败组ＩＤ已存在！"), after,
                           edt_id);
    }
}
