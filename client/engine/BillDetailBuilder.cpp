// The detail tables of the bill window: which grids show, each dataset loaded
// with the open bill's rows (through the key chain up to the header, or by the
// integer key), its next entry number, its master link, and its columns.
#include "engine/BillBuilders.h"

#include "engine/BillDataSource.h"
#include "engine/BillFieldDef.h"
#include "engine/BillDetailColumns.h"
#include "engine/BillForm.h"
#include "engine/BillLookups.h"

#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "definitions/BillDataSql.h"
#include "grid/DataGrid.h"
#include "grid/GridColumns.h"
#include "grid/RecordGrid.h"

#include <QAction>
#include <QRegularExpression>
#include <QSplitter>
#include <QWidget>

#include <stdexcept>

namespace {

using zelvo::defs::DetailLoadCondition;
using zelvo::defs::DetailLoadQuery;
using zelvo::defs::ShortCondition;

QString DataSetOf(const QString &type)
{
    return type.mid(1);
}

// The data source "Dss2" belongs to the dataset "Cdss2", the grid "FCdss2".
QString TypeOfSource(const QString &source)
{
    return QStringLiteral("FC") + source.left(1).toLower() + source.mid(1);
}

void ApplyGridStyle(vk::DataGrid &grid, int billR)
{
    if (billR != 0 && billR != 1)
        return;
    grid.setEnterMovesToNextColumn(true);
    grid.setRecordNumbers(true);
    grid.setRowHighlight(billR == 1);
    grid.setHotTrack(billR == 1);
}

void LoadDetail(BillBuildContext &ctx, DetailTable &t, vk::DataSet &ds, vk::DataGrid *grid)
{
    BillForm &form = ctx.form;
    const QString master = DefText(ctx.cds, t.type + QStringLiteral("Master"));
    const QString indexFields = DefText(ctx.cds, t.type + QStringLiteral("IndexField"));
    if (DefFlag(ctx.cds, t.type + QStringLiteral("Enabled"))) {
        if (master.isEmpty()) {
            ds.setData(ctx.data.OpenDirect(QStringLiteral("select * from ") + t.table).toBytes());
        } else {
            // Walk up the master chain to the header: the first detail key
            // compares with the top level's first master field.
            QString level = t.type;
            QString levelMaster = master;
            for (int depth = 0; levelMaster != QLatin1String("Ds1"); ++depth) {
                if (depth > 6 || levelMaster.isEmpty())
                    throw std::runtime_error(QStringLiteral("broken master chain of %1").arg(t.type).toStdString());
                level = TypeOfSource(levelMaster);
                levelMaster = DefText(ctx.cds, level + QStringLiteral("Master"));
            }
            const QString masterField =
                DefText(ctx.cds, level + QStringLiteral("MasterField")).section(QLatin1Char(';'), 0, 0);
            const vk::Field &value = form.Cds1().fieldByName(masterField);
            // A new bill has no key yet: it asks for the lines of the all-zero key, as
            // its combined call does, and gets none.
            const QString key =
                value.isNull() ? QStringLiteral("{00000000-0000-0000-0000-000000000000}") : value.asString();
            t.condition = DetailLoadCondition(indexFields.section(QLatin1Char(';'), 0, 0), key, indexFields);
            if (grid)
                ApplyGridStyle(*grid, form.Built().BillR);
            ds.setData(ctx.data.Open(DetailLoadQuery(t.table, t.condition)).toBytes());
        }
        form.Built().FDetailDataSets.push_back(&ds);
    } else if (master.isEmpty()) {
        ds.setData(ctx.data.OpenDirect(QStringLiteral("select * from ") + t.table).toBytes());
    } else {
        vk::DataSet *masterSet = form.FindDataSet(QStringLiteral("C") + master.left(1).toLower() + master.mid(1));
        if (master == QLatin1String("Ds1"))
            masterSet = &form.Cds1();
        if (!masterSet)
            throw std::runtime_error(QStringLiteral("unknown master %1").arg(master).toStdString());
        const vk::Field &key = masterSet->fieldByName(DefText(ctx.cds, t.type + QStringLiteral("MasterField")));
        t.condition = QStringLiteral(" FInterID=") + QString::number(masterSet->isEmpty() ? 0 : key.asInteger());
        ds.setData(ctx.data.OpenDirect(DetailLoadQuery(t.table, t.condition)).toBytes());
    }

    // The next entry number; a whole table counts over all its rows.
    if (ds.findField(QStringLiteral("FKEntryID"))) {
        QString sql = QStringLiteral("Select isnull((select MAX(FKEntryID) from ") + t.table;
        if (!t.condition.isEmpty())
            sql += QStringLiteral(" where ") + ShortCondition(t.condition);
        sql += QStringLiteral("),-1)+1");
        ds.tag = ctx.data.Proxy().GetVarDB(UseCOMPANIES, sql).toInt();
    }

    // A red bill opens red.
    QAction *redBlue = form.Action(QStringLiteral("ActRedBlue"));
    if (redBlue && redBlue->isVisible() && t.type == QLatin1String("FCdss") && ds.findField(QStringLiteral("FQty")) &&
        !ds.isEmpty() && ds.fieldByName(QStringLiteral("FQty")).asFloat() < 0)
        redBlue->trigger();

    if (!master.isEmpty()) {
        vk::DataSet *masterSet = master == QLatin1String("Ds1")
                                     ? &form.Cds1()
                                     : form.FindDataSet(QStringLiteral("C") + master.left(1).toLower() + master.mid(1));
        if (masterSet) {
            ds.setIndexFieldNames(indexFields);
            ds.setMasterFields(DefText(ctx.cds, t.type + QStringLiteral("MasterField")));
            ds.setMasterSource(masterSet);
        }
    }
}

// A new bill starts with the table's template rows: those stored under the
// all-zero key when the table's first row asks for them ("-" key field).
void CopyTemplateRows(BillBuildContext &ctx, const DetailTable &t, const BillFieldDef &first)
{
    if (!first.FKeyFiled.startsWith(QLatin1Char('-')) || ctx.form.Mode() != QStringLiteral(u"添加"))
        return;
    vk::DataSet rows;
    rows.setData(ctx.data.OpenDirect(DetailLoadQuery(t.table, t.condition)).toBytes());
    vk::DataSet &d = *t.ds;
    for (rows.first(); !rows.eof(); rows.next()) {
        d.append();
        for (int i = 0; i < rows.fieldCount(); ++i) {
            vk::Field *f = d.findField(rows.field(i).fieldName());
            if (!f || f->fieldKind() != vk::FieldKind::Data)
                continue;
            f->setValue(f->fieldName().compare(QLatin1String("FInterID"), Qt::CaseInsensitive) == 0
                            ? vk::Variant(0)
                            : rows.field(i).value());
        }
        d.post();
    }
    d.first();
}

// The third table shown one line at a time: the vertical grid takes the columns the plain grid
// got, read-only, and the plain grid stays hidden.
void ShowVerticalGrid(BillForm &form, vk::DataGrid &grid, vk::DataSet &ds)
{
    auto *vertical = form.Window().findChild<vk::RecordGrid *>(QStringLiteral("VFCdss3"));
    if (!vertical)
        return;
    QList<vk::GridColumn> columns;
    for (int i = 0; i < grid.columns().count(); ++i)
        columns.append(grid.columns().at(i));
    vertical->columns().setAll(columns);
    vertical->setDataSet(&ds);
    vertical->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vertical->setVisible(true);
    grid.setVisible(false);
}

// The width a grid opens at beside the other grid of its row. It is no minimum: the window of a
// bill of many columns still fits its screen, and the grid scrolls its columns inside.
void OpenAtWidth(QWidget &grid, int width)
{
    auto *row = qobject_cast<QSplitter *>(grid.parentWidget());
    if (!row || row->orientation() != Qt::Horizontal)
        return;
    QList<int> sizes = row->sizes();
    const int at = row->indexOf(&grid);
    if (at < 0 || at >= sizes.size())
        return;
    sizes[at] = width;
    row->setSizes(sizes);
}

} // namespace

void BuildBillDetails(BillBuildContext &ctx)
{
    BillForm &form = ctx.form;
    ctx.cds.setFilter(QStringLiteral("FTableType Like 'FCdss%'"));
    ctx.cds.setFiltered(true);
    ctx.cds.setIndexFieldNames(QStringLiteral("FTableType;FIndex"));
    DetailTable t;
    int x = 0;
    bool gridReadOnly = false;
    bool vertical = false;
    auto finishGrid = [&](bool last) {
        if (t.grid && vertical)
            ShowVerticalGrid(form, *t.grid, *t.ds);
        vertical = false;
        if (t.grid) {
            if (gridReadOnly)
                t.grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
            const int windowWidth = form.Window().width();
            if (last)
                OpenAtWidth(*t.grid, x + 100 < windowWidth ? x + 40 : windowWidth / 2);
            else if (x > 0)
                OpenAtWidth(*t.grid, x + 40);
        }
        x = 0;
    };
    for (ctx.cds.first(); !ctx.cds.eof(); ctx.cds.next()) {
        const BillFieldDef def = ReadFieldDef(ctx.cds);
        if (def.FTableType != t.type) {
            finishGrid(false);
            t = DetailTable{def.FTableType, DataSetOf(def.FTableType), DefText(ctx.cds, def.FTableType), {}};
            const QString &current = t.type;
            t.ds = form.DetailDataSet(t.dataSet);
            t.grid = form.DetailGrid(current);
            if (!t.ds || t.table.isEmpty())
                throw std::runtime_error(QStringLiteral("no table for %1").arg(current).toStdString());
            if (QWidget *splitter = form.Window().findChild<QWidget *>(QStringLiteral("S") + current))
                splitter->setVisible(true);
            const QString tab = QStringLiteral("Tab") + current;
            if (current.size() > 5 && current != QLatin1String("FCdss2") && current != QLatin1String("FCdss3"))
                form.SetTabVisible(tab, true, DefText(ctx.cds, current + QStringLiteral("Name")));
            gridReadOnly = true;
            if (t.grid) {
                t.grid->setFooterVisible(DefFlag(ctx.cds, current + QStringLiteral("Footer")));
                t.grid->setVisible(true);
            }
            vertical = current == QLatin1String("FCdss3") && DefFlag(ctx.cds, QStringLiteral("VFCdss3"));
            LoadDetail(ctx, t, *t.ds, t.grid);
            if (t.grid) {
                t.grid->setDataSet(t.ds);
                // Only the definition's columns show, not every field of the table.
                t.grid->columns().clear();
            }
            CopyTemplateRows(ctx, t, def);
        }
        vk::DataSet *list = DetailLookupDataSet(ctx, def, t);
        if (list)
            AddDetailLookupField(ctx, def, t, *list);
        AddDetailDefaultText(ctx, def, *t.ds);
        if (t.grid && def.FIsEditer)
            x += AddDetailColumn(ctx, def, t, list, gridReadOnly);
        if (list)
            LinkStockLookup(ctx, def, *list);
    }
    finishGrid(true);
    ctx.cds.setIndexFieldNames(QString());
}
