// The detail tables of the bill window: which grids show, each dataset loaded
// with the open bill's rows (through the key chain up to the header, or by the
// integer key), its next entry number, its master link, and its columns.
#include "engine/BillBuilders.h"

#include "engine/BillDataSource.h"
#include "engine/BillFieldDef.h"
#include "engine/BillForm.h"

#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "definitions/BillDataSql.h"
#include "grid/DataGrid.h"
#include "grid/GridColumns.h"

#include <QAction>
#include <QRegularExpression>
#include <QWidget>

#include <stdexcept>

namespace {

using zelvo::defs::DetailLoadCondition;
using zelvo::defs::DetailLoadQuery;
using zelvo::defs::ShortCondition;

struct TableType {
    QString type;      // "FCdss" …
    QString dataSet;   // "Cdss" …
    QString table;
    QString condition; // the load condition, empty for a whole table
};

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

void LoadDetail(BillBuildContext &ctx, TableType &t, vk::DataSet &ds, vk::DataGrid *grid)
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
            const QString key = value.isNull() ? QStringLiteral("{00000000-0000-0000-0000-000000000000}")
                                               : value.asString();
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

vk::GridColumn ColumnOf(BillBuildContext &ctx, const BillFieldDef &def, int R)
{
    vk::GridColumn c(def.FFiled, def.FFiledDesc, def.FDataLong * R / 100);
    c.readOnly = !def.FEnabled;
    c.script = def.Script;
    c.tag = def.FIndex;
    c.filePath = def.Script.contains(QLatin1String("IsFileText()"));
    if (def.FDataType == QLatin1String("Int") || def.FDataType == QLatin1String("Price")) {
        c.displayFormat = def.FFormatStr;
        if (def.FLookUpFileds.contains(QLatin1String("=")))
            c.formula = def.FLookUpFileds;
        if (def.FLookUpFileds.contains(QLatin1String("SumList(")))
            c.footer = vk::FooterKind::Sum;
    }
    if (def.FDataType == QLatin1String("Price") && !ctx.priceRight) {
        c.mayShow = false;
        c.visible = false;
        c.footer = vk::FooterKind::None;
    }
    if (def.FDataType == QLatin1String("DateTime"))
        c.script = def.Script.isEmpty() ? QStringLiteral("DateTime") : def.Script;
    if (def.FDataType == QLatin1String("ComboBox")) {
        const QRegularExpression lines(QStringLiteral("\r\n|\r|\n"));
        c.keyList = def.FComboBoxKey.split(lines);
        c.pickList = def.FComboBoxStr.split(lines);
    }
    if ((def.FDataType == QLatin1String("LookUP") || def.FDataType == QLatin1String("KeyLookUp")) &&
        def.FLookUpTableID > 0 && !def.FLookUpTableName.isEmpty()) {
        const QString name = QStringLiteral("TC") + def.FFiled + QString::number(def.FLookUpTableID);
        vk::DataSet *list = ctx.form.FindDataSet(name);
        if (!list) {
            list = &ctx.form.AddDataSet(name);
            ctx.data.LookupTableData(*list, def.FLookUpTableID, def.FLookUpTableName, QString());
        }
        c.lookup.list = list;
        c.lookup.keyField = def.FKeyFiled;
        c.lookup.resultField = def.FDisplayFiled;
        c.lookup.listFields = def.FLookUpFileds;
    }
    return c;
}

} // namespace

void BuildBillDetails(BillBuildContext &ctx)
{
    BillForm &form = ctx.form;
    const int R = form.FFontRatio();
    ctx.cds.setFilter(QStringLiteral("FTableType Like 'FCdss%'"));
    ctx.cds.setFiltered(true);
    ctx.cds.setIndexFieldNames(QStringLiteral("FTableType;FIndex"));
    QString current;
    vk::DataGrid *grid = nullptr;
    int x = 0;
    auto finishGrid = [&] {
        if (grid && x > 0)
            grid->setMinimumWidth(x + 40);
        x = 0;
    };
    for (ctx.cds.first(); !ctx.cds.eof(); ctx.cds.next()) {
        const BillFieldDef def = ReadFieldDef(ctx.cds);
        if (def.FTableType != current) {
            finishGrid();
            current = def.FTableType;
            TableType t{current, DataSetOf(current), DefText(ctx.cds, current), {}};
            vk::DataSet *ds = form.DetailDataSet(t.dataSet);
            grid = form.DetailGrid(current);
            if (!ds || t.table.isEmpty())
                throw std::runtime_error(QStringLiteral("no table for %1").arg(current).toStdString());
            if (QWidget *splitter = form.Window().findChild<QWidget *>(QStringLiteral("S") + current))
                splitter->setVisible(true);
            const QString tab = QStringLiteral("Tab") + current;
            if (current.size() > 5 && current != QLatin1String("FCdss2") && current != QLatin1String("FCdss3"))
                form.SetTabVisible(tab, true, DefText(ctx.cds, current + QStringLiteral("Name")));
            if (grid) {
                grid->setFooterVisible(DefFlag(ctx.cds, current + QStringLiteral("Footer")));
                grid->setVisible(true);
            }
            LoadDetail(ctx, t, *ds, grid);
            if (grid)
                grid->setDataSet(ds);
        }
        if (!grid || !def.FIsEditer)
            continue;
        grid->columns().add(ColumnOf(ctx, def, R));
        x += def.FDataLong * R / 100;
    }
    finishGrid();
    ctx.cds.setIndexFieldNames(QString());
}
