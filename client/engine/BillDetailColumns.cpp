// Detail columns of the bill window (see BillDetailColumns.h).
#include "engine/BillDetailColumns.h"

#include "engine/BillBuilders.h"
#include "engine/BillFieldDef.h"
#include "engine/BillForm.h"
#include "engine/BillLookups.h"
#include "engine/FieldKinds.h"

#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "grid/DataGrid.h"
#include "grid/GridColumns.h"

#include <QAction>
#include <QRegularExpression>

namespace {

// The user's width of a column from the grid settings, or -1.
int UserWidth(BillForm &form, const QString &gridName, int fieldIndex)
{
    // Gives -1 unless GridSeting is open and has all three of GridName, FIndex and FWidth, so a
    // missing settings table leaves the designed width in place.
    vk::DataSet &rows = form.GridSeting();
    if (!rows.active() || !rows.findField(QStringLiteral("GridName")) || !rows.findField(QStringLiteral("FIndex")) ||
        !rows.findField(QStringLiteral("FWidth")))
        return -1;
    // Scans every settings row in turn. The first row that matches both the grid name and the
    // field index decides the result, and any later duplicate is ignored.
    for (const vk::Bookmark b : rows.allRows()) {
        if (rows.valueAt(b, rows.fieldByName(QStringLiteral("GridName")).index()).toString() == gridName &&
            rows.valueAt(b, rows.fieldByName(QStringLiteral("FIndex")).index()).toInt() == fieldIndex) {
            const vk::Variant w = rows.valueAt(b, rows.fieldByName(QStringLiteral("FWidth")).index());
            // A null stored width counts as no setting, the same as no matching row.
            return w.isNullOrUnassigned() ? -1 : w.toInt();
        }
    }
    return -1;
}

// Points the column at the lookup list, with its key and display fields. Drop-down columns are
// built only when FLookUpFileds has text.
void SetLookup(BillBuildContext &ctx, vk::GridColumn &c, const BillFieldDef &def, vk::DataSet *list)
{
    c.lookup.list = list;
    c.lookup.keyField = def.FKeyFiled;
    c.lookup.resultField = def.FDisplayFiled;
    if (def.FLookUpFileds.isEmpty())
        return;
    AddDropDownColumns(c.lookup.dropDownColumns, def.FLookUpFileds, c.width);
    // Prices stay out of drop-downs for users without the price right.
    if (!ctx.priceRight)
        c.lookup.dropDownColumns.removeIf(
            [&](const vk::DropDownColumn &d) { return ctx.priceFields.contains(d.field, Qt::CaseInsensitive); });
    // c.width is still the designed width here, because the user's width is applied later. For
    // example, a 90-pixel column gets a 450-pixel drop-down.
    c.lookup.dropDownWidth = 5 * c.width;
}

} // namespace

// Builds one GridColumn from the definition row, adds it to the table's grid, binds the collected
// window handlers by name, and records the grid once in FFooterGrids.
int AddDetailColumn(BillBuildContext &ctx, const BillFieldDef &def, const DetailTable &t, vk::DataSet *list,
                    bool &gridReadOnly)
{
    BillForm &form = ctx.form;
    vk::DataGrid &grid = *t.grid;
    vk::DataSet &d = *t.ds;
    const int R = form.FFontRatio();
    if (def.FRequired)
        if (vk::Field *f = d.findField(def.FFiled))
            f->setRequired(true);

    // The designed width is scaled by the font ratio in percent. For example, FDataLong 80 at a
    // ratio of 125 gives 100 pixels.
    vk::GridColumn c(def.FFiled, QString(), def.FDataLong * R / 100);
    c.mayShow = true;
    // A script that marks a file path makes the column clickable through the grid's click handler.
    c.filePath = def.Script.contains(QLatin1String("IsFileText()"));
    QStringList handlers;
    if (c.filePath)
        handlers << QStringLiteral("FCdssCellClick");
    const FieldType type = FieldTypeOf(def.FDataType);
    // A plain column has neither a lookup table name nor a lookup table id.
    const bool plain = def.FLookUpTableName.isEmpty() && def.FLookUpTableID == 0;
    const bool keyLookup = type->keyLookup;
    if (plain) {
        if (!def.Script.isEmpty())
            c.script = def.Script;
    } else if (!keyLookup) {
        const QString lookupField = DetailLookupFieldName(def);
        // When the detail dataset already holds a lookup field for this row, the column shows that
        // field and gets no lookup list of its own.
        if (d.findField(lookupField))
            c.fieldName = lookupField;
        else if (list)
            SetLookup(ctx, c, def, list);
    } else {
        vk::DataSet *source = KeyLookupListSource(ctx, def, list);
        // KeyLookupListSource may give nothing, and then the caller's list is used.
        SetLookup(ctx, c, def, source ? source : list);
        // A null source with a non-null list also counts as a different source, so the update
        // handler is bound in that case too.
        if (!def.Script.isEmpty() || source != list) {
            c.script = def.Script;
            handlers << QStringLiteral("ColumnUpdateData");
        }
    }

    const bool price = type->priceRight;
    if (price) {
        c.visible = ctx.priceRight;
        // A price column without the right is hidden and cannot be shown. SetGridIndex later
        // respects mayShow when it applies the user's layout.
        c.mayShow = ctx.priceRight;
    }
    // Only the amount fields, or a row whose lookup text asks for SumList(, get a total, and only
    // on grids whose footer is shown.
    if (grid.footerVisible() &&
        (def.FFiled == QLatin1String("FAllAmount") || def.FFiled == QLatin1String("FTaxAmt") ||
         def.FFiled == QLatin1String("FAmount") || def.FLookUpFileds.contains(QLatin1String("SumList(")))) {
        // A price total would tell the price; without the right there is no footer.
        if (!price || ctx.priceRight) {
            c.footer = vk::FooterKind::Sum;
            c.footerFormat = def.FFormatStr;
        }
        // The master/grid!field entry is appended even when the sum was withheld for lack of the
        // price right.
        if (vk::DataSet *master = d.masterSource())
            form.Built().FConditionalColumns +=
                master->name + QLatin1Char('/') + grid.objectName() + QLatin1Char('!') + c.fieldName + QLatin1Char(';');
    }
    // Splitting on CRLF, CR or LF lets definition text saved with any line ending produce the same
    // key and pick lists, which stay paired by position.
    const QRegularExpression lines(QStringLiteral("\r\n|\r|\n"));
    if (!def.FComboBoxKey.isEmpty())
        c.keyList = def.FComboBoxKey.split(lines);
    if (!def.FComboBoxStr.isEmpty())
        c.pickList = def.FComboBoxStr.split(lines);
    c.title = def.FRequired ? def.FFiledDesc + QLatin1Char('*') : def.FFiledDesc;
    if (!def.FFormatStr.isEmpty())
        c.displayFormat = def.FFormatStr;
    // gridReadOnly stays true only while every column so far is disabled. The first enabled column
    // turns it false for good.
    gridReadOnly = gridReadOnly && !def.FEnabled;
    QAction *save = form.Action(QStringLiteral("ActSave"));
    // A missing save action locks the column, the same as a disabled one.
    c.readOnly = !(def.FEnabled && save && save->isEnabled());
    // A formula column replaces any script chosen above with the row's own script.
    if (type.billFormula() && def.FLookUpFileds.contains(QLatin1Char('='))) {
        c.formula = def.FLookUpFileds;
        c.script = def.Script;
        handlers << QStringLiteral("FAmountChange");
    }
    // The chain handlers depend on the "<table type>Enabled" flag of the current CDS row.
    const bool keyChain = DefFlag(ctx.cds, t.type + QStringLiteral("Enabled"));
    const bool text = type->billDetail == DetailColumn::Text;
    if (text && keyChain && def.FLookUpFileds.contains(QLatin1String("SDataChange")))
        handlers << QStringLiteral("SDataChange");
    if (type->billDetail == DetailColumn::Choice)
        handlers << QStringLiteral("ColumnComboBoxUpdateData");
    if (text && keyChain && (def.FFiled == QLatin1String("FSetSize") || def.FFiled == QLatin1String("FSetSizeID")))
        handlers << QStringLiteral("FSetSizeChange");
    // A date column with no script of its own gets the "DateTime" script.
    if (type->billDetail == DetailColumn::Date && c.script.isEmpty())
        c.script = QStringLiteral("DateTime");
    // The tag holds FIndex, which is how SetGridIndex finds this column again.
    c.tag = def.FIndex;
    if (const int w = UserWidth(form, grid.objectName(), def.FIndex); w >= 0)
        c.width = w;

    grid.columns().add(c);
    for (const QString &h : handlers)
        form.BindDetailHandler(grid, c.fieldName, h);
    QString &footerGrids = form.Built().FFooterGrids;
    if (!footerGrids.contains(grid.objectName() + QLatin1Char(';')))
        footerGrids += grid.objectName() + QLatin1Char(';');
    // The width returned is the user's saved width when there is one, otherwise the scaled
    // designed width.
    return c.width;
}
