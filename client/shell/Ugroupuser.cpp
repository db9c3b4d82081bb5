// The users-and-groups window.
#include "shell/Ugroupuser.h"
#include "shell/WaitGuard.h"

#include "shell/UGuRight.h"
#include "shell/UNewUser.h"
#include "shell/UUserOption.h"

#include "serverapi/IKQW.h"
#include "connection/LoginContext.h"
#include "dataset/Packet.h"
#include "common/Captions.h"
#include "forms/MessageBox.h"
#include "forms/ModalHook.h"

#include <QAction>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

const QString AdminModule = QStringLiteral("RILO0101");

void groupHint(const QString &text, vk::MsgIcon icon = vk::MsgIcon::Information)
{
    vk::messageBox(text, vk::CaptionHint, vk::MsgButtons::Ok, icon);
}

void fill(QTableWidget *grid, const vk::Variant &packet, const QStringList &fields, const QStringList &titles)
{
    grid->clear();
    grid->setColumnCount(int(fields.size()));
    grid->setHorizontalHeaderLabels(titles);
    grid->setRowCount(0);
    if (!packet.isBytes())
        return;
    const vk::Packet p = vk::readPacket(packet.toBytes());
    grid->setRowCount(int(p.rows.size()));
    for (int r = 0; r < p.rows.size(); ++r)
        for (int c = 0; c < fields.size(); ++c) {
            const int at = p.fieldIndex(fields[c]);
            grid->setItem(r, c, new QTableWidgetItem(at < 0 ? QString() : p.rows[r].values.value(at).toString()));
        }
}

QString cell(QTableWidget *grid, int column)
{
    const int row = grid->currentRow() >= 0 ? grid->currentRow() : (grid->rowCount() > 0 ? 0 : -1);
    QTableWidgetItem *item = row < 0 ? nullptr : grid->item(row, column);
    return item ? item->text() : QString();
}

// A masked input box through the modal hook; nothing when cancelled.
std::optional<QString> askPassword(const QString &label)
{
    QInputDialog box;
    box.setWindowTitle(QStringLiteral(u"重置密码"));
    box.setLabelText(label);
    box.setTextEchoMode(QLineEdit::Password);
    if (vk::execModal(&box) != vk::ModalResult::Ok)
        return std::nullopt;
    return box.textValue();
}

} // namespace

TFgroupuser::TFgroupuser(IKQW *proxy, QWidget *parent)
    : QWidget(parent)
    , proxy_(proxy)
    , GroupUserStore(std::make_unique<Tgroupuser>(*proxy, COMPANIES, DBNAME))
{
    setObjectName(QStringLiteral("Fgroupuser"));
    setWindowTitle(QStringLiteral(u"用户组"));
    setAttribute(Qt::WA_DeleteOnClose);
    mm1 = new QMenuBar(this);
    mm1->setObjectName(QStringLiteral("mm1"));
    QMenu *system = mm1->addMenu(QStringLiteral(u"系统"));
    Acexit = system->addAction(QStringLiteral(u"退出"), this, &TFgroupuser::AcexitExecute);
    Acexit->setObjectName(QStringLiteral("Acexit"));
    Acexit->setShortcut(Qt::Key_Escape);
    // Esc here closes this window, not the main window.
    Acexit->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(Acexit);
    auto *bar = new QToolBar(this);
    const struct {
        QAction *&action;
        const char *name;
        QString caption;
        void (TFgroupuser::*slot)();
        QKeySequence key;
    } actions[] = {
        {Acnew, "Acnew", QStringLiteral(u"新建"), &TFgroupuser::AcnewExecute, Qt::Key_F1},
        {Acmod, "Acmod", QStringLiteral(u"修改"), &TFgroupuser::AcmodExecute, Qt::Key_F2},
        {Acright, "Acright", QStringLiteral(u"授权"), &TFgroupuser::AcrightExecute, {}},
        {Acoption, "Acoption", QStringLiteral(u"属性"), &TFgroupuser::AcoptionExecute, {}},
        {Acenabled, "Acenabled", QStringLiteral(u"禁用"), &TFgroupuser::AcenabledExecute, Qt::Key_Delete},
        {Actpsw, "Actpsw", QStringLiteral(u"密码重置"), &TFgroupuser::ActpswExecute, {}},
    };
    for (const auto &a : actions) {
        a.action = bar->addAction(a.caption, this, a.slot);
        a.action->setObjectName(QString::fromLatin1(a.name));
        a.action->setShortcut(a.key);
    }
    pgc1 = new QTabWidget(this);
    pgc1->setObjectName(QStringLiteral("pgc1"));
    dbg1 = new QTableWidget(pgc1);
    dbg1->setObjectName(QStringLiteral("dbg1"));
    dbg2 = new QTableWidget(pgc1);
    dbg2->setObjectName(QStringLiteral("dbg2"));
    for (QTableWidget *g : {dbg1, dbg2}) {
        g->setEditTriggers(QAbstractItemView::NoEditTriggers);
        g->setSelectionBehavior(QAbstractItemView::SelectRows);
        g->setAlternatingRowColors(true);
    }
    pgc1->addTab(dbg1, QStringLiteral(u"用户管理"));
    pgc1->addTab(dbg2, QStringLiteral(u"组管理"));
    connect(pgc1, &QTabWidget::currentChanged, this, [this](int page) {
        Acenabled->setText(page == 0 ? QStringLiteral(u"禁用") : QStringLiteral(u"删除"));
        Actpsw->setVisible(page == 0);
        page == 0 ? LoadUsers() : LoadGroups();
    });
    auto *layout = new QVBoxLayout(this);
    layout->setMenuBar(mm1);
    layout->addWidget(bar);
    layout->addWidget(pgc1);
    LoadUsers();
}

void TFgroupuser::LoadUsers()
{
    fill(dbg1, GroupUserStore->SelectUsers(), {"user_id_s", "user_name_s", "user_enable_bl", "user_remark_s"},
         {QStringLiteral(u"用户ＩＤ"), QStringLiteral(u"用户名"), QStringLiteral(u"禁用"), QStringLiteral(u"备注")});
}

void TFgroupuser::LoadGroups()
{
    fill(dbg2, GroupUserStore->SelectGroups(), {"sysgroup_id_s", "sysgroup_name_s", "sysgroup_remark_s"},
         {QStringLiteral(u"组ＩＤ"), QStringLiteral(u"组名"), QStringLiteral(u"备注")});
}

bool TFgroupuser::allowed(const QString &right)
{
    vk::Variant msgs;
    const TAfterWait after(this);
    const bool may = proxy_->CheckRight(VkUser, AdminModule, right, msgs);
    if (!after.MayGoOn())
        return false;
    if (may)
        return true;
    vk::messageBox(QStringLiteral(u"你没有模块 ") + AdminModule + QStringLiteral(u" 的 ") + right +
                       QStringLiteral(u"权限!"),
                   vk::CaptionHint, vk::MsgButtons::Ok, vk::MsgIcon::Information, vk::ModalResult::None, true, this);
    return false;
}

void TFgroupuser::AcexitExecute()
{
    if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
        frame->close();
    else
        close();
}

bool TFgroupuser::event(QEvent *e)
{
    // The main window's Esc would make the key ambiguous: take it as a key press here.
    if (e->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(e);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            e->accept();
            return true;
        }
    }
    return QWidget::event(e);
}

void TFgroupuser::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        Acexit->trigger();
        return;
    }
    QWidget::keyPressEvent(e);
}

bool TFgroupuser::onGroups() const
{
    return pgc1->currentIndex() == 1;
}

void TFgroupuser::AcnewExecute()
{
    if (!allowed(QStringLiteral(u"添加")))
        return;
    if (onGroups()) {
        TFnewgroup form(*GroupUserStore, CaptionNew, this);
        const TAfterWait after(this);
        form.showModal();
        if (form.Saved() && after.MayGoOn())
            LoadGroups();
        return;
    }
    TFnewuser form(*GroupUserStore, CaptionNew, this);
    const TAfterWait after(this);
    form.showModal();
    if (form.Saved() && after.MayGoOn())
        LoadUsers();
}

void TFgroupuser::AcmodExecute()
{
    if (!allowed(QStringLiteral(u"修改")))
        return;
    QTableWidget *grid = onGroups() ? dbg2 : dbg1;
    if (grid->rowCount() == 0)
        return;
    if (onGroups()) {
        TFnewgroup form(*GroupUserStore, CaptionModify, this);
        form.edt_id->setText(cell(dbg2, 0));
        form.edt_name->setText(cell(dbg2, 1));
        form.mmo1->setPlainText(cell(dbg2, 2));
        const TAfterWait after(this);
        form.showModal();
        if (form.Saved() && after.MayGoOn())
            LoadGroups();
        return;
    }
    TFnewuser form(*GroupUserStore, CaptionModify, this);
    form.edt_id->setText(cell(dbg1, 0));
    form.edt_name->setText(cell(dbg1, 1));
    form.mmo1->setPlainText(cell(dbg1, 3));
    const TAfterWait after(this);
    form.showModal();
    if (form.Saved() && after.MayGoOn())
        LoadUsers();
}

void TFgroupuser::AcrightExecute()
{
    if (!allowed(QStringLiteral(u"授权")))
        return;
    QTableWidget *grid = onGroups() ? dbg2 : dbg1;
    if (grid->rowCount() == 0)
        return;
    TFguright form(*GroupUserStore, onGroups(), cell(grid, 0), cell(grid, 1), this);
    form.showModal();
}

void TFgroupuser::AcoptionExecute()
{
    if (!allowed(QStringLiteral(u"属性")))
        return;
    QTableWidget *grid = onGroups() ? dbg2 : dbg1;
    if (grid->rowCount() == 0)
        return;
    TFuserOption form(*GroupUserStore, onGroups(), cell(grid, 0), this);
    form.showModal();
}

void TFgroupuser::AcenabledExecute()
{
    if (!allowed(QStringLiteral(u"删除")))
        return;
    const TAfterWait after(this);
    if (onGroups()) {
        const QString id = cell(dbg2, 0);
        if (id.isEmpty() ||
            vk::messageBox(QStringLiteral(u"是删除组Y/N?"), vk::CaptionAsk, vk::MsgButtons::YesNo,
                           vk::MsgIcon::Question) != vk::ModalResult::Yes ||
            !after.MayGoOn())
            return;
        const bool deleted = GroupUserStore->DeleteGroup(id);
        if (!after.MayGoOn())
            return;
        if (deleted) {
            LoadGroups();
            groupHint(QStringLiteral(u"删除成功！"));
        } else {
            groupHint(QStringLiteral(u"删除失败！"), vk::MsgIcon::Warning);
        }
        return;
    }
    const QString id = cell(dbg1, 0);
    if (id.isEmpty())
        return;
    const QString flag = cell(dbg1, 2);
    const bool disabled = flag == QLatin1String("1") || flag.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    if (vk::messageBox(disabled ? QStringLiteral(u"是否启用用户Y/N?") : QStringLiteral(u"是否禁用用户Y/N?"),
                       vk::CaptionAsk, vk::MsgButtons::YesNo, vk::MsgIcon::Question) != vk::ModalResult::Yes ||
        !after.MayGoOn())
        return;
    // The row changes only when the server took it.
    const bool saved = GroupUserStore->SetUserDisabled(id, !disabled);
    if (!after.MayGoOn())
        return;
    if (saved)
        LoadUsers();
    else
        groupHint(QStringLiteral(u"保存失败！"), vk::MsgIcon::Warning);
}

void TFgroupuser::ActpswExecute()
{
    if (!allowed(QStringLiteral(u"密码重置")))
        return;
    const QString id = cell(dbg1, 0).trimmed();
    if (id.isEmpty())
        return;
    if (id.compare(VkUser, Qt::CaseInsensitive) == 0) {
        vk::messageBox(QStringLiteral(u"不能为自己重置！"), vk::CaptionError, vk::MsgButtons::Ok, vk::MsgIcon::Warning);
        return;
    }
    const TAfterWait after(this);
    const auto first = askPassword(QStringLiteral(u"请输入新密码:"));
    if (!first || !after.MayGoOn())
        return;
    if (first->trimmed().isEmpty()) {
        vk::messageBox(QStringLiteral(u"密码不能为空！"), vk::CaptionError, vk::MsgButtons::Ok, vk::MsgIcon::Warning);
        return;
    }
    const auto second = askPassword(QStringLiteral(u"确认密码:"));
    if (!second || !after.MayGoOn())
        return;
    if (*second != *first) {
        vk::messageBox(QStringLiteral(u"两次密码不同！"), vk::CaptionError, vk::MsgButtons::Ok, vk::MsgIcon::Warning);
        return;
    }
    if (GroupUserStore->ResetPassword(id, *first))
        groupHint(id + QStringLiteral(u" 密码重置成功！"));
    else
        groupHint(QStringLiteral(u"保存失败！"), vk::MsgIcon::Warning);
}

TFgroupuser *ShowGroupUserWindow(QMdiArea *area, IKQW *proxy)
{
    static QPointer<TFgroupuser> window;
    if (!window) {
        window = new TFgroupuser(proxy);
        area->addSubWindow(window)->showMaximized();
    }
    window->show();
    return window;
}
