// Which parts of an open bill may be edited, after saves and mode and status
// changes: header editors by the module's flags and the bill's insert state,
// detail columns by the module's flags and the save action, the print and
// MRP actions by the right and the bill.
#include "bills/UBill.h"

#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "dataset/Field.h"
#include "engine/BillFieldDef.h"
#include "grid/DataGrid.h"
#include "grid/GridColumns.h"
#include "grid/editors/ChoiceEditors.h"
#include "grid/editors/LookupTreeEditor.h"

#include <QAction>
#include <QPointer>

namespace {

// Choosers are made read-only, so their list still shows; other editors are disabled.
void SetEditable(QWidget *editor, bool editable)
{
    if (auto *combo = qobject_cast<vk::DbLookupCombo *>(editor)) {
        combo->setReadOnly(!editable);
        return;
    }
    if (auto *tree = qobject_cast<vk::DbLookupTree *>(editor)) {
        tree->setReadOnly(!editable);
        return;
    }
    editor->setEnabled(editable);
}

} // namespace

void TFBILL::ApplyFieldRights()
{
    // A second cursor over the definitions' rows: walking it leaves the window's own cursor
    // where it was, and copies nothing.
    vk::DataSet cds;
    {
        Lock();
        vk::DataSet *named = FindDataSet(QStringLiteral("CDS"));
        if (named && named->active())
            cds.cloneCursor(*named);
        UnLock();
        if (!named)
            return;
        cds.onCalcFields = nullptr;
    }
    QAction *save = Action(QStringLiteral("ActSave"));
    const bool saving = save && save->isEnabled();
    const bool inserting = Cds1_.state() == vk::DataSetState::Insert;
    for (cds.first(); !cds.eof(); cds.next()) {
        const BillFieldDef def = ReadFieldDef(cds);
        // A price stays out of reach without the price right, whatever else holds.
        const bool hiddenPrice = def.FDataType == QLatin1String("Price") && !built_.PriceRight;
        if (def.FTableType == QLatin1String("FTableName")) {
            auto *editor = findChild<QWidget *>(QStringLiteral("TE") + QString::number(def.FIndex));
            if (editor)
                SetEditable(editor, def.FEnabled && (inserting || def.FIsEdit) && !hiddenPrice);
            continue;
        }
        vk::DataGrid *grid = DetailGrid(def.FTableType);
        if (!grid)
            continue;
        vk::GridColumns &columns = grid->columns();
        for (int i = 0; i < columns.count(); ++i) {
            if (columns.at(i).tag != def.FIndex)
                continue;
            // Only a change is announced: the grid need not redraw for every definition row.
            const bool readOnly = !def.FEnabled || !saving || hiddenPrice;
            if (columns.at(i).readOnly != readOnly) {
                vk::GridColumn c = columns.at(i);
                c.readOnly = readOnly;
                columns.set(i, c);
            }
            break;
        }
    }
    TKQW *proxy = Proxy ? Proxy : ServerProxy;
    vk::Variant msgs;
    const QPointer<TFBILL> alive(this);
    const bool mayPrint = proxy && proxy->CheckRight(VkUser, ModuleIdText, QStringLiteral(u"打印"), msgs);
    if (!alive)
        return;
    if (QAction *print = Action(QStringLiteral("ActPrint")))
        print->setVisible(mayPrint);
    cds.first();
    if (const vk::Field *mrp = cds.findField(QStringLiteral("MRPFID"));
        mrp && !cds.isEmpty() && !Cds1_.isEmpty() && !saving && mrp->asInteger() > 0)
        if (QAction *run = Action(QStringLiteral("ActMrp")))
            run->setVisible(true);
}
