// The list window's layout: reading and applying the user's layout rows, the
// display settings action that stores and edits them, and the cell colours.
#include "modules/ListLayout.h"
#include "modules/UChild.h"
#include "windowparts/UDisplaySeting.h"

#include "engine/ColourRules.h"

#include "common/Captions.h"
#include "connection/LoginContext.h"
#include "dataset/DataSet.h"
#include "dataset/FieldType.h"
#include "forms/MessageBox.h"
#include "grid/DataGrid.h"
#include "grid/GridColumn.h"
#include "grid/GridColumns.h"
#include "grid/TreeList.h"
#include "protocol/CallText.h"
#include "serverapi/IKQW.h"
#include "shell/UMain.h"
#include "protocol/SqlQuote.h"

#include <QAction>

#include <algorithm>

QString GridSetingFromType(const QString &moduleClass, int pickMode)
{
    return pickMode == 0 || pickMode == 5 ? moduleClass : moduleClass + QString::number(pickMode);
}

namespace {

QString rowsCondition(const QString &user, const QString &module, const QString &fromType)
{
    return QStringLiteral(" where UserID=") + QuotedSql(user) + QStringLiteral(" and Moduleid=") + QuotedSql(module) +
           QStringLiteral(" and FromType=") + QuotedSql(fromType);
}

// One layout row as the window applies it.
struct LayoutRow {
    QString gridName, fieldName, rule;
    int colIndex = 0;
    int width = 0;
    bool display = true;
};

QString textAt(const vk::DataSet &ds, vk::Bookmark row, const char *name)
{
    const vk::Field *f = ds.findField(QLatin1String(name));
    return f ? ds.valueAt(row, f->index()).toString() : QString();
}

int numberAt(const vk::DataSet &ds, vk::Bookmark row, const char *name)
{
    const vk::Field *f = ds.findField(QLatin1String(name));
    const vk::Variant v = f ? ds.valueAt(row, f->index()) : vk::Variant();
    try {
        return v.isNullOrUnassigned() ? 0 : v.toInt();
    } catch (const std::exception &) {
        return 0;
    }
}

// Bit columns default to set.
bool flagAt(const vk::DataSet &ds, vk::Bookmark row, const char *name)
{
    const vk::Field *f = ds.findField(QLatin1String(name));
    const vk::Variant v = f ? ds.valueAt(row, f->index()) : vk::Variant();
    try {
        return v.isNullOrUnassigned() || v.toBool();
    } catch (const std::exception &) {
        return true;
    }
}

// The shown rows in layout order: by grid name, then position.
std::vector<LayoutRow> layoutRows(const vk::DataSet &ds)
{
    std::vector<LayoutRow> rows;
    if (!ds.active())
        return rows;
    for (int i = 0; i < ds.recordCount(); ++i) {
        const vk::Bookmark b = ds.rowAt(i);
        rows.push_back({textAt(ds, b, "GridName"), textAt(ds, b, "FieldName"), textAt(ds, b, "FSetDisplayColor"),
                        numberAt(ds, b, "ColIndex"), numberAt(ds, b, "FWidth"), flagAt(ds, b, "FDisplay")});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const LayoutRow &a, const LayoutRow &b) {
        return a.gridName != b.gridName ? a.gridName < b.gridName : a.colIndex < b.colIndex;
    });
    return rows;
}

void setField(vk::DataSet &ds, const char *name, const vk::Variant &value)
{
    if (vk::Field *f = ds.findField(QLatin1String(name)))
        f->setValue(value);
}

} // namespace

QString GridSetingSelectSql(const QString &user, const QString &module, const QString &fromType)
{
    return QStringLiteral("select * from GridSeting") + rowsCondition(user, module, fromType);
}

QString GridSetingDeleteSql(const QString &user, const QString &module, const QString &fromType)
{
    return QStringLiteral("delete from GridSeting") + rowsCondition(user, module, fromType);
}

vk::CellColors ListCellColors(const vk::DataGrid &grid, const vk::CellInfo &cell)
{
    vk::CellColors out;
    const vk::DataSet *ds = grid.dataSet();
    if (!ds || !cell.field || cell.column < 0 || cell.column >= grid.columns().count())
        return out;
    if (const vk::Field *rowColor = ds->findField(QStringLiteral("FRowColor")); rowColor && cell.record.isValid()) {
        const vk::Variant v = ds->valueAt(cell.record, rowColor->index());
        try {
            if (!v.isNullOrUnassigned())
                out.foreground = ColorFromWindows(static_cast<quint32>(v.toInt64()));
        } catch (const std::exception &) {
        }
    }
    if (vk::isNumericFieldType(cell.field->dataType()) && cell.value.isNumeric() && cell.value.toDouble() < 0)
        out.foreground = Qt::red;
    const QString &rule = grid.columns().at(cell.column).colorRule;
    if (!rule.isEmpty()) {
        try {
            if (const std::optional<quint32> c = RuleColor(cell.value, rule))
                out.background = ColorFromWindows(*c);
        } catch (const ColourRuleError &) {
            // Reported when the rule was applied; the cell keeps its colour.
        }
    }
    return out;
}

QString TFChild::GridSetingKey() const
{
    return GridSetingFromType(FModuleClass, FPickMode);
}

void TFChild::GridSetingAfterInsert(vk::DataSet &rows)
{
    setField(rows, "UserID", VkUser);
    setField(rows, "Moduleid", FModuleID);
    setField(rows, "FromType", GridSetingKey());
}

void TFChild::LoadGridSeting()
{
    const vk::Variant rows = proxy_.OpenDataDB(COMPANIES, GridSetingSelectSql(VkUser, FModuleID, GridSetingKey()));
    if (!rows.isBytes())
        return;
    try {
        GridSeting.setData(rows.toBytes());
    } catch (const std::exception &) {
        // Unreadable rows: the grid keeps the layout of the definition.
    }
}

void TFChild::SetGridIndex()
{
    QList<vk::GridColumn> columns = DBGridEh1->columns().all();
    if (columns.isEmpty())
        return;
    QString locked;
    QStringList problems;
    for (const LayoutRow &row : layoutRows(GridSeting)) {
        if (row.gridName != ListGridName)
            continue;
        int at = -1;
        for (int i = 0; i < columns.size() && at < 0; ++i)
            if (columns[i].fieldName.compare(row.fieldName, Qt::CaseInsensitive) == 0)
                at = i;
        if (at < 0)
            continue;
        const int to = std::clamp(row.colIndex, 0, static_cast<int>(columns.size()) - 1);
        columns.move(at, to);
        vk::GridColumn &c = columns[to];
        // A column the user may not see stays hidden whatever the row says.
        c.visible = row.display && c.mayShow;
        c.colorRule = row.rule;
        if (LocksColumn(row.rule))
            locked = c.fieldName;
        if (c.visible && row.width > 0)
            c.width = row.width;
        if (const QString bad = BadColourLine(row.rule); !bad.isEmpty())
            problems << QStringLiteral(u"“%1”列：%2").arg(c.title.isEmpty() ? c.fieldName : c.title, bad);
    }
    // Counted once every row is placed: a later row's move can shift the locked column.
    int frozen = 0;
    for (int i = 0; i < columns.size() && !locked.isEmpty(); ++i)
        if (columns[i].fieldName == locked)
            frozen = i;
    DBGridEh1->columns().setAll(columns);
    DBGridEh1->setFrozenColumns(frozen);
    if (!problems.isEmpty())
        vk::messageBox(QStringLiteral(u"下面的颜色条件中的颜色无法识别，这些单元格按原来的颜色显示：\r") +
                           problems.join(QLatin1Char('\r')),
                       vk::CaptionHint, vk::MsgButtons::Ok, vk::MsgIcon::Warning, vk::ModalResult::None, true, this);
}

int TFChild::StoredTreeWidth() const
{
    if (FTreeField.isEmpty() || !GridSeting.active())
        return 0;
    for (int i = 0; i < GridSeting.recordCount(); ++i) {
        const vk::Bookmark b = GridSeting.rowAt(i);
        if (textAt(GridSeting, b, "GridName") == ListTreeName &&
            textAt(GridSeting, b, "FieldName").compare(FTreeField, Qt::CaseInsensitive) == 0)
            return std::max(numberAt(GridSeting, b, "FWidth"), 0);
    }
    return 0;
}

void TFChild::AppendLayoutRows()
{
    const vk::GridColumns &columns = DBGridEh1->columns();
    for (int i = 0; i < columns.count(); ++i) {
        const vk::GridColumn &c = columns.at(i);
        GridSeting.append();
        setField(GridSeting, "GridName", ListGridName);
        setField(GridSeting, "FieldName", c.fieldName);
        setField(GridSeting, "FIndex", i);
        setField(GridSeting, "FWidth", c.width);
        setField(GridSeting, "ColIndex", i);
        setField(GridSeting, "DisplayName", c.title.isEmpty() ? c.fieldName : c.title);
        setField(GridSeting, "UserRight", c.mayShow);
        setField(GridSeting, "FDisplay", c.mayShow && c.visible);
        setField(GridSeting, "FSetDisplayColor", c.colorRule);
        GridSeting.post();
    }
}

bool TFChild::StoreGridLayout()
{
    const QString key = GridSetingKey();
    const vk::Variant empty = proxy_.OpenDataDB(COMPANIES, GridSetingProbeSql);
    if (!empty.isBytes())
        return false;
    try {
        GridSeting.setData(empty.toBytes());
    } catch (const std::exception &) {
        return false;
    }
    AppendLayoutRows();
    // The tree's width is kept under the field it filters.
    if (!FTreeField.isEmpty()) {
        GridSeting.append();
        setField(GridSeting, "GridName", ListTreeName);
        setField(GridSeting, "FieldName", FTreeField);
        setField(GridSeting, "FIndex", 0);
        setField(GridSeting, "FWidth", dxDBTreeView1->width());
        setField(GridSeting, "ColIndex", 0);
        GridSeting.post();
    }
    // The old rows go and the new come in one batch: a failed write keeps the old layout, and
    // another desktop of the user storing meanwhile is replaced whole, never added to.
    QString error;
    if (!proxy_.UpDataBill(
            COMPANIES,
            vk::Variant::array({vk::Variant(QStringLiteral("ExecSQL")), vk::Variant(QStringLiteral("UpdateData"))}),
            vk::Variant::array(
                {vk::Variant(GridSetingDeleteSql(VkUser, FModuleID, key)), vk::Variant(GridSetingProbeSql)}),
            vk::Variant::array({vk::Variant::null(), vk::Variant::fromBytes(GridSeting.delta())}), error))
        return false;
    GridSeting.mergeChangeLog();
    return true;
}

void TFChild::ActSetingExecute()
{
    if (BeginBusy())
        return;
    // A query list keeps its layout under the query module, whatever module a row named.
    if (!FReportModule.isEmpty())
        FModuleID = FReportModule;
    if (GridSeting.active() && DBGridEh1->columns().count() > 1)
        StoreGridLayout();
    if (!GridSeting.active()) {
        // No rows could be read: the dialog still shows the grid as it is.
        const vk::Variant empty = proxy_.OpenDataDB(COMPANIES, GridSetingProbeSql);
        try {
            if (empty.isBytes())
                GridSeting.setData(empty.toBytes());
        } catch (const std::exception &) {
        }
    }
    if (!GridSeting.active()) {
        EndBusy();
        return;
    }
    // The rows as the dialog finds them: a cancelled dialog leaves them so, since a query whose
    // columns follow its fields applies them again after every run.
    const QByteArray shown = GridSeting.data();
    TFDisplaySeting dialog(this);
    dialog.setFont(SettingFont.toQFont());
    GridSeting.setFilter(QStringLiteral("GridName='") + ListGridName + QStringLiteral("' and UserRight=True"));
    GridSeting.setFiltered(true);
    if (GridSeting.isEmpty())
        AppendLayoutRows();
    GridSeting.setIndexFieldNames(QStringLiteral("GridName;ColIndex"));
    GridSeting.first();
    dialog.setDs(&GridSeting);
    EndBusy();
    const bool confirmed = dialog.showModal() == vk::ModalResult::Ok;
    if (GridSeting.state() != vk::DataSetState::Browse) {
        if (confirmed)
            GridSeting.post();
        else
            GridSeting.cancel();
    }
    if (confirmed)
        SetGridIndex();
    dialog.setDs(nullptr);
    GridSeting.setFiltered(false);
    GridSeting.setFilter(QString());
    GridSeting.setIndexFieldNames(QString());
    if (!confirmed)
        GridSeting.setData(shown);
    // What the user confirmed is kept at once, so that it is there at the next login.
    if (confirmed && !StoreGridLayout())
        vk::messageBox(QStringLiteral(u"表格显示设定没有保存到服务器，下次打开时不再有效。"), vk::CaptionHint,
                       vk::MsgButtons::Ok, vk::MsgIcon::Warning, vk::ModalResult::None, true, this);
}
