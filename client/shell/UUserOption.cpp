// The memberships window.
#include "shell/UUserOption.h"

#include "common/Captions.h"
#include "forms/MessageBox.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace {

// Moves the selected item to the end of the other list; the list that lost it
// keeps the same index selected, or its last item.
void moveSelected(QListWidget *from, QListWidget *to)
{
    const int row = from->currentRow();
    if (row < 0)
        return;
    to->addItem(from->takeItem(row));
    if (from->count() > 0)
        from->setCurrentRow(std::min(row, from->count() - 1));
}

// The ids of a list's items: an id may hold ":", so each item carries its own.
QStringList ids(QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->data(Qt::UserRole).toString();
    return out;
}

void fill(QListWidget *list, const MembershipList &items)
{
    for (const Membership &m : items) {
        auto *item = new QListWidgetItem(m.text, list);
        item->setData(Qt::UserRole, m.id);
    }
}

} // namespace

TFuserOption::TFuserOption(Tgroupuser &store, bool groupMode, const QString &id, QWidget *parent)
    : vk::Form(parent)
    , store_(store)
    , groupMode_(groupMode)
{
    setObjectName(QStringLiteral("FuserOption"));
    setWindowTitle(groupMode ? QStringLiteral(u"组属性") : QStringLiteral(u"用户属性"));
    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(groupMode ? QStringLiteral(u"组　ID：") : QStringLiteral(u"用户ＩＤ："), this), 0, 0);
    edt_id = new QLineEdit(id, this);
    edt_id->setObjectName(QStringLiteral("edt_id"));
    edt_id->setReadOnly(true);
    grid->addWidget(edt_id, 0, 1);
    grid->addWidget(new QLabel(groupMode ? QStringLiteral(u"组成员") : QStringLiteral(u"用户隶属于"), this), 1, 0);
    lst1 = new QListWidget(this);
    lst1->setObjectName(QStringLiteral("lst1"));
    lst2 = new QListWidget(this);
    lst2->setObjectName(QStringLiteral("lst2"));
    btn3 = new QPushButton(QStringLiteral(u"<-添加"), this);
    btn3->setObjectName(QStringLiteral("btn3"));
    btn4 = new QPushButton(QStringLiteral(u"删除->"), this);
    btn4->setObjectName(QStringLiteral("btn4"));
    auto *save = new QPushButton(QStringLiteral(u"保存"), this);
    save->setObjectName(QStringLiteral("Acsave"));
    save->setShortcut(Qt::Key_F12);
    grid->addWidget(lst1, 2, 0, 3, 1);
    grid->addWidget(btn3, 2, 1);
    grid->addWidget(btn4, 3, 1);
    grid->addWidget(save, 4, 1);
    grid->addWidget(lst2, 2, 2, 3, 1);
    connect(btn3, &QPushButton::clicked, this, &TFuserOption::btn3Click);
    connect(btn4, &QPushButton::clicked, this, &TFuserOption::btn4Click);
    connect(save, &QPushButton::clicked, this, &TFuserOption::AcsaveExecute);
    const auto [current, others] = groupMode ? store.GroupMemberItems(id) : store.UserGroupItems(id);
    fill(lst1, current);
    fill(lst2, others);
    loaded_ = ids(lst1);
}

void TFuserOption::btn3Click()
{
    moveSelected(lst2, lst1);
}
void TFuserOption::btn4Click()
{
    moveSelected(lst1, lst2);
}

void TFuserOption::AcsaveExecute()
{
    const QString id = edt_id->text().trimmed();
    const bool ok = groupMode_ ? store_.SaveGroupMemberIds(id, ids(lst1), loaded_)
                               : store_.SaveUserGroupIds(id, ids(lst1), loaded_);
    if (ok)
        loaded_ = ids(lst1);
    vk::messageBox(ok ? QStringLiteral(u"保存成功！") : QStringLiteral(u"保存失败！"), vk::CaptionHint,
                   vk::MsgButtons::Ok, vk::MsgIcon::Information);
}
