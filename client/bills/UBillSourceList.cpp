// The bill window's related documents: "关联查询" lists, in the floating box
// SourceList, the documents the bill's lines were taken from and those taken
// from it; a double click opens one for browsing through the main window.
#include "bills/UBill.h"

#include "bills/BillActionGuards.h"
#include "bills/BillWindowHooks.h"
#include "bills/FloatBoxDrag.h"
#include "rules/SourceList.h"

#include "dataset/DataSet.h"
#include "grid/DataGrid.h"

#include <QApplication>
#include <QAction>
#include <QGroupBox>
#include <QPointer>
#include <QPushButton>

#include <algorithm>

void TFBILL::BuildSourceListBox()
{
    SourceList->resize(420, 200);
    MakeFloatBoxDraggable(SourceList);
    AddDataSet(QStringLiteral("CdsSourceList"));
    auto *grid = new vk::DataGrid(SourceList);
    grid->setObjectName(QStringLiteral("DBGridSourceList"));
    grid->setGeometry(4, 22, 412, 174);
    grid->setReadOnly(true);
    connect(SourceList->findChild<QPushButton *>(QStringLiteral("Button2")), &QPushButton::clicked, this,
            [this] { Button2Click(); });
    // A read-only grid answers a double click on a cell with a pick request.
    connect(grid, &vk::DataGrid::pickRequested, this, [this](int, int) { SourceListDblClick(); });
    // The action runs its handler by name when triggered, so this replaces the placeholder bound earlier.
    handlers_.insert(QStringLiteral("ActSourceList"), [this](QAction *) { ActSourceListExecute(); });
}

void TFBILL::ActSourceListExecute()
{
    if (TryBeginBusy())
        return;
    const QPointer<TFBILL> alive(this);
    if (!SourceList->isVisible()) {
        const vk::Field *vki = Cds1_.active() ? Cds1_.findField(QStringLiteral("VKI")) : nullptr;
        const QString key = vki && !vki->isNull() ? vki->asString() : QString();
        vk::Variant packet;
        if (!key.isEmpty()) {
            BillRuleHost host(*this);
            packet = BuildSourceList(ModuleIdText, key, host);
        }
        if (!alive)
            return;
        if (!packet.isBytes()) {
            EndBusy();
            return;
        }
        vk::DataSet *rows = FindDataSet(QStringLiteral("CdsSourceList"));
        rows->setData(packet.toBytes());
        rows->setReadOnly(true); // a double click on a cell opens its bill, never an editor
        if (vk::Field *f = rows->findField(QStringLiteral("VKI")))
            f->setVisible(false);
        rows->first();
        // The grid takes its columns from the first rows it is given.
        SourceList->findChild<vk::DataGrid *>(QStringLiteral("DBGridSourceList"))->setDataSet(rows);
        SourceList->move(std::max(0, width() - SourceList->width() - 10), 40);
        SourceList->show();
        SourceList->raise();
    } else {
        SourceList->hide();
    }
    EndBusy();
}

void TFBILL::Button2Click()
{
    SourceList->hide();
}

void TFBILL::SourceListDblClick()
{
    const vk::DataSet *rows = FindDataSet(QStringLiteral("CdsSourceList"));
    if (!rows || !rows->active() || rows->isEmpty())
        return;
    const auto &open = BillHooks().openRelatedDocument;
    if (!open)
        return;
    // The main window waits for the server before it opens the bill; the row is its own copy, so
    // this window may close meanwhile.
    vk::DataSet row;
    row.setData(rows->data());
    row.setRecNo(rows->recNo());
    open(this, row);
}
