// The rights window.
#include "shell/UGuRight.h"
#include "shell/WaitGuard.h"

#include "dataset/Packet.h"
#include "common/Captions.h"
#include "forms/MessageBox.h"

#include <QGridLayout>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>

TFguright::TFguright(Tgroupuser &store, bool groupMode, const QString &id, const QString &name, QWidget *parent)
    : vk::Form(parent)
    , store_(store)
    , groupMode_(groupMode)
    , id_(id)
{
    setObjectName(QStringLiteral("Fguright"));
    setWindowTitle(QStringLiteral(u"权限分配"));
    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(groupMode ? QStringLiteral(u"组　名：") : QStringLiteral(u"用户名："), this), 0, 0);
    Lusername = new QLabel(name, this);
    Lusername->setObjectName(QStringLiteral("Lusername"));
    grid->addWidget(Lusername, 0, 1);
    grid->addWidget(new QLabel(groupMode ? QStringLiteral(u"组　ID：") : QStringLiteral(u"用户ID："), this), 0, 2);
    Luserid = new QLabel(id, this);
    Luserid->setObjectName(QStringLiteral("Luserid"));
    grid->addWidget(Luserid, 0, 3);
    dxDBTreeView1 = new QTreeWidget(this);
    dxDBTreeView1->setObjectName(QStringLiteral("dxDBTreeView1"));
    dxDBTreeView1->setHeaderHidden(true);
    grid->addWidget(dxDBTreeView1, 1, 0, 1, 2);
    dbg1 = new QTableWidget(0, 3, this);
    dbg1->setObjectName(QStringLiteral("dbg1"));
    dbg1->setHorizontalHeaderLabels({QStringLiteral(u"选择"), QStringLiteral(u"权限名"), QStringLiteral(u"权限值")});
    grid->addWidget(dbg1, 1, 2, 1, 2);
    auto *save = new QPushButton(QStringLiteral(u"保存"), this);
    save->setObjectName(QStringLiteral("Acsave"));
    save->setShortcut(Qt::Key_F12);
    grid->addWidget(save, 2, 3);
    connect(save, &QPushButton::clicked, this, &TFguright::AcsaveExecute);
    connect(dxDBTreeView1, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *item) { ShowModule(item->data(0, Qt::UserRole).toString()); });
    connect(dbg1, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (item->column() == 0 && item->row() < int(rights_.size()))
            rights_[item->row()].chosen = item->checkState() == Qt::Checked;
    });
    loadTree();
}

void TFguright::loadTree()
{
    dxDBTreeView1->clear();
    vk::Variant packet;
    try {
        packet = store_.SelectModuleTree();
    } catch (const std::exception &) {
    }
    if (!packet.isBytes())
        return;
    const vk::Packet p = vk::readPacket(packet.toBytes());
    const int ids = p.fieldIndex(QStringLiteral("ids")), upids = p.fieldIndex(QStringLiteral("upids")),
              names = p.fieldIndex(QStringLiteral("names"));
    if (ids < 0 || names < 0)
        return;
    QHash<QString, QTreeWidgetItem *> byId;
    std::vector<std::pair<QTreeWidgetItem *, QString>> parents;
    for (const vk::PacketRow &r : p.rows) {
        auto *item = new QTreeWidgetItem(QStringList{r.values.value(names).toString()});
        const QString id = r.values.value(ids).toString();
        item->setData(0, Qt::UserRole, id);
        byId.insert(id, item);
        parents.emplace_back(item, upids < 0 ? QString() : r.values.value(upids).toString());
    }
    for (auto &[item, parent] : parents) {
        QTreeWidgetItem *up = byId.value(parent);
        if (up && up != item)
            up->addChild(item);
        else
            dxDBTreeView1->addTopLevelItem(item);
    }
}

void TFguright::ShowModule(const QString &moduleId)
{
    moduleId_ = moduleId;
    const TAfterWait after(this);
    auto rights = groupMode_ ? store_.GroupRightList(id_, moduleId) : store_.UserRightList(id_, moduleId);
    if (!after.MayGoOn())
        return;
    rights_ = std::move(rights);
    QSignalBlocker block(dbg1);
    dbg1->setRowCount(int(rights_.size()));
    for (int row = 0; row < int(rights_.size()); ++row) {
        auto *tick = new QTableWidgetItem;
        tick->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        tick->setCheckState(rights_[row].chosen ? Qt::Checked : Qt::Unchecked);
        dbg1->setItem(row, 0, tick);
        dbg1->setItem(row, 1, new QTableWidgetItem(rights_[row].name));
        dbg1->setItem(row, 2, new QTableWidgetItem(QString::number(rights_[row].id)));
    }
}

void TFguright::SetChosen(int row, bool chosen)
{
    if (QTableWidgetItem *tick = dbg1->item(row, 0))
        tick->setCheckState(chosen ? Qt::Checked : Qt::Unchecked);
}

void TFguright::AcsaveExecute()
{
    if (moduleId_.isEmpty())
        return;
    const TAfterWait after(this);
    const bool ok =
        groupMode_ ? store_.SaveGroupRights(id_, moduleId_, rights_) : store_.SaveUserRights(id_, moduleId_, rights_);
    if (!after.MayGoOn())
        return;
    vk::messageBox(ok ? QStringLiteral(u"保存成功！") : QStringLiteral(u"保存失败！"), vk::CaptionHint,
                   vk::MsgButtons::Ok, vk::MsgIcon::Information);
}
