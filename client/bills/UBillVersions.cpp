// The bill window's change mode and its versions: "变更" opens the bill for a
// change whose save keeps the former state, "变更查询" shows a stored version
// read-only, "查询返回" brings the live bill back.
#include "bills/UBill.h"

#include "bills/BillVersionLoad.h"
#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "engine/BillFieldDef.h"
#include "forms/MessageBox.h"
#include "grid/DataGrid.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QToolBar>
#include <QToolButton>

namespace {

// These row actions are switched on by change mode; the version query and the way back switch them
// off again with their own lists.
const char *const RowActions[] = {"ActInsert", "ActInput", "ActInputEdit", "ActSumtoBill"};

} // namespace

void TFBILL::BindVersionHandlers()
{
    handlers_.insert(QStringLiteral("ActBEdit"), [this](QAction *) { ActBEditExecute(); });
    handlers_.insert(QStringLiteral("ActBVersion"), [this](QAction *) { ActBVersionExecute(); });
    handlers_.insert(QStringLiteral("ActBBack"), [this](QAction *) { ActBBackExecute(); });
    // "变更" carries the version query and the way back in its drop-down.
    if (auto *button = qobject_cast<QToolButton *>(ToolBar1->widgetForAction(Action(QStringLiteral("ActBEdit"))))) {
        auto *menu = new QMenu(this);
        menu->setObjectName(QStringLiteral("BEditMenu"));
        menu->addAction(Action(QStringLiteral("ActBVersion")));
        menu->addAction(Action(QStringLiteral("ActBBack")));
        button->setMenu(menu);
        button->setPopupMode(QToolButton::MenuButtonPopup);
    }
}

void TFBILL::SetAllGridsReadOnly()
{
    for (vk::DataGrid *g : {FCdss, FCdss2, FCdss3, FCdss4, FCdss5, FCdss6})
        g->setReadOnly(true);
}

void TFBILL::ActBEditExecute()
{
    if (TryBeginBusy())
        return;
    // The QPointer becomes null if the window is destroyed during the server call, and the method
    // then returns without touching the window or the mark.
    const QPointer<TFBILL> alive(this);
    TKQW *proxy = Proxy ? Proxy : ServerProxy;
    vk::Variant msgs;
    // Without a proxy the right counts as refused.
    const bool may = proxy && proxy->CheckRight(VkUser, FModuleID(), QStringLiteral(u"变更"), msgs);
    if (!alive)
        return;
    // A refused right, or a window showing a stored version, releases the mark and changes
    // nothing.
    if (!may || Mode() == QStringLiteral(u"变更查询")) {
        EndBusy();
        return;
    }
    setWindowTitle(QStringLiteral(u"变更"));
    FDataChanged = true;
    QAction *save = Action(QStringLiteral("ActSave"));
    save->setEnabled(true);
    for (const char *name : RowActions)
        Action(QString::fromLatin1(name))->setEnabled(true);
    // Row deletion stays off in change mode even though the other row actions are enabled.
    Action(QStringLiteral("ActRowDel"))->setEnabled(false);
    Panel3_->setVisible(true);
    Action(QStringLiteral("ActO"))->setVisible(false);
    {
        std::lock_guard lock(dataLock_);
        const vk::DataSet *cds = FindDataSet(QStringLiteral("CDS"));
        const char *flags[6] = {"FCdssEnabled",  "FCdss2Enabled", "FCdss3Enabled",
                                "FCdss4Enabled", "FCdss5Enabled", "FCdss6Enabled"};
        vk::DataGrid *grids[6] = {FCdss, FCdss2, FCdss3, FCdss4, FCdss5, FCdss6};
        for (int i = 0; i < 6; ++i)
            grids[i]->setReadOnly(!(cds && DefFlag(*cds, QString::fromLatin1(flags[i])) && save->isEnabled()));
    }
    ApplyFieldRights();
    EndBusy();
}

void TFBILL::ActBVersionExecute()
{
    if (TryBeginBusy())
        return;
    const QPointer<TFBILL> alive(this);
    TKQW *proxy = Proxy ? Proxy : ServerProxy;
    bool loaded = false;
    try {
        // A missing proxy or a false result leaves loaded false; a thrown error is shown while the
        // window still exists, and the mode stays as it was.
        loaded = proxy && LoadBillVersion(FModuleID(), *this, *proxy);
    } catch (const std::exception &e) {
        if (alive)
            vk::showException(e, this);
    }
    if (!alive)
        return;
    if (loaded) {
        setWindowTitle(QStringLiteral(u"变更查询"));
        for (const char *name :
             {"ActSave", "ActRowDel", "ActA", "ActInsert", "ActInput", "ActInputEdit", "ActSumtoBill"})
            Action(QString::fromLatin1(name))->setEnabled(false);
        Panel3_->setVisible(true);
        Action(QStringLiteral("ActO"))->setVisible(false);
        SetAllGridsReadOnly();
        // The way back is enabled only once a version is shown, and turned off again when the live
        // bill returns.
        Action(QStringLiteral("ActBBack"))->setEnabled(true);
        ApplyFieldRights();
    }
    EndBusy();
}

void TFBILL::ActBBackExecute()
{
    if (TryBeginBusy())
        return;
    const QPointer<TFBILL> alive(this);
    TKQW *proxy = Proxy ? Proxy : ServerProxy;
    bool loaded = false;
    try {
        // The live bill is reloaded by its keys; on failure the version view stays in place.
        loaded = proxy && ReloadBillByKeys(FModuleID(), *this, *proxy);
    } catch (const std::exception &e) {
        if (alive)
            vk::showException(e, this);
    }
    if (!alive)
        return;
    if (loaded) {
        setWindowTitle(QStringLiteral(u"修改"));
        for (const char *name : {"ActSave", "ActRowDel", "ActInsert", "ActInput", "ActInputEdit", "ActSumtoBill"})
            Action(QString::fromLatin1(name))->setEnabled(false);
        Action(QStringLiteral("ActA"))->setEnabled(true);
        Panel3_->setVisible(true);
        QAction *close = Action(QStringLiteral("ActO"));
        // The close action is shown again only if it is enabled.
        close->setVisible(close->isEnabled());
        SetAllGridsReadOnly();
        Action(QStringLiteral("ActBBack"))->setEnabled(false);
        ApplyFieldRights();
    }
    EndBusy();
}
