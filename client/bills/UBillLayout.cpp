// The bill window's grid layout: "表格显示设定" over the user's GridSeting rows
// and the cell colours of the users' colour rules.
#include "bills/UBill.h"

#include "common/Captions.h"
#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "dataset/Field.h"
#include "definitions/BillDataSql.h"
#include "engine/BillGridLayout.h"
#include "engine/ColourRules.h"
#include "forms/MessageBox.h"
#include "grid/DataGrid.h"
#include "grid/GridColumns.h"
#include "windowparts/UDisplaySeting.h"
#include "protocol/SqlQuote.h"
#include "runtime/FontText.h"

#include <QPointer>

namespace {

// FromType value that marks a GridSeting row as belonging to a bill window; the delete in
// ReplaceRows and every row StoreGridSeting writes carry it, so only bill rows are ever replaced.
const QString BillFromType = QStringLiteral(u"单据Bill");
// The empty result whose shape new rows take and through which they are stored.
const QString GridSetingProbe = QStringLiteral("select * from GridSeting where 1=-1");

// Writes a value only when the dataset has a field of that name; a column the server's GridSeting
// lacks is skipped without error.
void Set(vk::DataSet &ds, const char *name, const vk::Variant &value)
{
    if (vk::Field *f = ds.findField(QString::fromLatin1(name)))
        f->setValue(value);
}

// An empty GridSeting dataset to append rows to; false when the server gave none.
bool OpenEmptyRows(TKQW &proxy, vk::DataSet &rows)
{
    const vk::Variant empty = proxy.OpenDataDB(COMPANIES, GridSetingProbe);
    if (!empty.isBytes())
        return false;
    try {
        rows.setData(empty.toBytes());
    } catch (const std::exception &) {
        return false;
    }
    // Rows are usable only if the packet opened and carries GridName, the field the dialog's
    // filter and sort depend on.
    return rows.findField(QStringLiteral("GridName")) != nullptr;
}

// Replaces the user's rows of the module by the new rows of `rows`, in one
// batch: a failed write leaves the old layout as it was.
bool ReplaceRows(TKQW &proxy, const QString &module, const vk::DataSet &rows)
{
    const QString remove = QStringLiteral("DELETE FROM GridSeting where UserID=") + QuotedSql(VkUser) +
                           QStringLiteral(" and Moduleid=") + QuotedSql(module) + QStringLiteral(" and FromType=") +
                           QuotedSql(BillFromType);
    QString error;
    // Both steps go in one UpDataBill call: ExecSQL removes the user's bill rows for the module,
    // then UpdateData applies the appended rows' delta against the probe's shape. The server's
    // error text is not passed on; callers only see false.
    return proxy.UpDataBill(
        COMPANIES,
        vk::Variant::array({vk::Variant(QStringLiteral("ExecSQL")), vk::Variant(QStringLiteral("UpdateData"))}),
        vk::Variant::array({vk::Variant(remove), vk::Variant(GridSetingProbe)}),
        vk::Variant::array({vk::Variant::null(), vk::Variant::fromBytes(rows.delta())}), error);
}

// The stored rows again, as the server holds them.
bool ReloadRows(TKQW &proxy, const QString &module, vk::DataSet &rows)
{
    // Fails when the reply is not a byte packet or the packet cannot be opened.
    const vk::Variant packet = proxy.OpenDataDB(COMPANIES, zelvo::defs::BillGridSetingQuery(VkUser, module));
    if (!packet.isBytes())
        return false;
    try {
        rows.setData(packet.toBytes());
    } catch (const std::exception &) {
        return false;
    }
    return true;
}

} // namespace

void TFBILL::BindCellColours()
{
    // Each handler captures its own grid so that the column's colorRule is read from the grid
    // being painted.
    for (vk::DataGrid *g : {FCdss, FCdss2, FCdss3, FCdss4, FCdss5, FCdss6}) {
        g->setCellColorHandler([g](const vk::CellInfo &cell) {
            vk::CellColors out;
            // Cells without a field, columns outside the grid's column list and grids without a
            // dataset get the empty colour set, that is, default painting.
            if (!cell.field || cell.column < 0 || cell.column >= g->columns().count() || !g->dataSet())
                return out;
            const QString &rule = g->columns().at(cell.column).colorRule;
            if (rule.isEmpty())
                return out;
            try {
                // RuleColor yields a colour only when the value matches the rule; no match leaves
                // the background unset.
                if (const std::optional<quint32> c = RuleColor(cell.value, rule))
                    out.background = ColorFromWindows(*c);
            } catch (const ColourRuleError &) {
                // The dialog refuses such lines; a stored one leaves the cell as it is.
            }
            return out;
        });
    }
}

vk::DataGrid *TFBILL::SettingsGrid()
{
    // The grid that holds the keyboard focus, directly or through a child editor, is preferred;
    // otherwise the last active grid, and FCdss when none was recorded.
    QWidget *focus = focusWidget();
    for (vk::DataGrid *g : {FCdss, FCdss2, FCdss3, FCdss4, FCdss5, FCdss6})
        if (focus && (focus == g || g->isAncestorOf(focus)))
            return g;
    return FActiveGrid ? FActiveGrid : FCdss;
}

bool TFBILL::StoreGridSeting()
{
    TKQW *proxy = Proxy ? Proxy : ServerProxy;
    vk::DataSet rows;
    if (!OpenEmptyRows(*proxy, rows))
        return false;
    // Grid names are ';'-separated, with empty parts skipped; a name that DetailGrid cannot
    // resolve is passed over.
    for (const QString &name : built_.FFooterGrids.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        vk::DataGrid *grid = DetailGrid(name);
        if (!grid)
            continue;
        const vk::GridColumns &columns = grid->columns();
        for (int i = 0; i < columns.count(); ++i) {
            const vk::GridColumn &c = columns.at(i);
            rows.append();
            Set(rows, "UserID", VkUser);
            Set(rows, "Moduleid", ModuleIdText);
            Set(rows, "FromType", BillFromType);
            Set(rows, "GridName", name);
            // The stored field name joins the column's field with its tag, so column FQty with tag
            // 3 becomes "FQty3"; this keeps apart two columns showing the same field.
            Set(rows, "FieldName", c.fieldName + QString::number(c.tag));
            Set(rows, "FIndex", c.tag);
            Set(rows, "FWidth", c.width);
            Set(rows, "ColIndex", i);
            Set(rows, "DisplayName", c.title);
            Set(rows, "UserRight", c.mayShow);
            // A column counts as displayed only if the user may see it and it is visible now.
            Set(rows, "FDisplay", c.mayShow && c.visible);
            Set(rows, "FSetDisplayColor", c.colorRule);
            rows.post();
        }
    }
    // With no columns collected the old rows are left untouched, and the stored layout is still
    // reloaded into GridSeting_.
    if (rows.changeCount() > 0 && !ReplaceRows(*proxy, ModuleIdText, rows))
        return false;
    return ReloadRows(*proxy, ModuleIdText, GridSeting_);
}

void TFBILL::ActSetingExecute()
{
    // A true result means another action holds the busy mark, so nothing is done.
    if (TryBeginBusy())
        return;
    const QPointer<TFBILL> alive(this);
    TKQW *proxy = Proxy ? Proxy : ServerProxy;
    bool stored = StoreGridSeting();
    // StoreGridSeting waits on the server and other handlers may run meanwhile; a window closed by
    // them is not touched again.
    if (!alive)
        return;
    // A failed store still goes on to the dialog when GridSeting_ holds an earlier layout; only a
    // missing layout stops here.
    if (!GridSeting_.active() || !GridSeting_.findField(QStringLiteral("GridName"))) {
        EndBusy();
        vk::messageBox(QStringLiteral(u"表格显示设定没有读到，请稍后再试。"), vk::CaptionHint, vk::MsgButtons::Ok,
                       vk::MsgIcon::Warning, vk::ModalResult::None, true, this);
        return;
    }
    vk::DataGrid *active = SettingsGrid();
    TFDisplaySeting dialog(this);
    dialog.setFont(SettingFont.toQFont());
    // The dialog sees only the active grid's rows the user may see, ordered by their column
    // position.
    GridSeting_.setFilter(QStringLiteral("GridName='") + active->objectName() + QStringLiteral("' and UserRight=True"));
    GridSeting_.setFiltered(true);
    GridSeting_.setIndexFieldNames(QStringLiteral("GridName;ColIndex"));
    GridSeting_.first();
    dialog.setDs(&GridSeting_);
    const bool confirmed = dialog.showModal() == vk::ModalResult::Ok;
    if (!alive)
        return;
    // A line left in edit by the dialog is kept on OK and dropped on cancel, before the filter is
    // cleared below.
    if (GridSeting_.state() != vk::DataSetState::Browse) {
        if (confirmed)
            GridSeting_.post();
        else
            GridSeting_.cancel();
    }
    dialog.setDs(nullptr);
    // Filter and order are removed first, so SetGridIndex and the copy below work over every
    // grid's rows, not just the one shown.
    GridSeting_.setFiltered(false);
    GridSeting_.setFilter(QString());
    GridSeting_.setIndexFieldNames(QString());
    if (confirmed) {
        SetGridIndex(*this);
        // What the dialog changed is written as the whole layout, again in one batch.
        vk::DataSet rows;
        // The second write is attempted only when the first store succeeded and a fresh empty row
        // set could be opened.
        stored = stored && OpenEmptyRows(*proxy, rows);
        if (stored) {
            for (const vk::Bookmark b : GridSeting_.allRows()) {
                rows.append();
                // Fields are matched by name, so a GridSeting_ field that the empty row set lacks
                // is not copied.
                for (int i = 0; i < rows.fieldCount(); ++i)
                    if (const vk::Field *from = GridSeting_.findField(rows.field(i).fieldName()))
                        rows.field(i).setValue(GridSeting_.valueAt(b, from->index()));
                rows.post();
            }
            stored = ReplaceRows(*proxy, ModuleIdText, rows) && ReloadRows(*proxy, ModuleIdText, GridSeting_);
        }
    }
    if (!alive)
        return;
    EndBusy();
    // The warning covers a failed first store as well as a failed second write, on confirm or
    // cancel alike.
    if (!stored)
        vk::messageBox(QStringLiteral(u"表格显示设定没有保存到服务器，下次打开时不再有效。"), vk::CaptionHint,
                       vk::MsgButtons::Ok, vk::MsgIcon::Warning, vk::ModalResult::None, true, this);
}
