// The MRP window builder (see InitMRPForm.h).
#include "engine/InitMRPForm.h"

#include "engine/BillFieldDef.h"
#include "engine/BillLookups.h"
#include "engine/FieldKinds.h"
#include "engine/MetadataLookups.h"
#include "engine/MrpForm.h"

#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "definitions/BillDataSql.h"
#include "grid/DataGrid.h"
#include "grid/GridColumns.h"
#include "grid/editors/ChoiceEditors.h"
#include "grid/editors/DateEditors.h"
#include "grid/editors/LookupTreeEditor.h"
#include "grid/editors/TextEditors.h"
#include "protocol/SqlQuote.h"
#include "runtime/ShellCaches.h"
#include "text/Gb18030.h"

#include <QGroupBox>
#include <QLabel>

#include <QRegularExpression>

#include <map>

namespace {

// Per-call state of one InitMRPForm build. cds is the definition dataset; loadedTables holds every
// packet this build read, keyed by lookup table name, including packets that are not bytes;
// fidCache is null without shell caches.
struct Build {
    MrpForm &form;
    TKQW &proxy;
    vk::DataSet &cds;
    int R = 100;
    bool inserting = false;
    std::map<QString, vk::Variant> loadedTables{}; // lookup tables this build loaded
    TFidCache *fidCache = nullptr;
};

// Example: FMasterFilter "FStop=0" and FLookUpFileds "FNumber;FName" give " WHERE FStop=0 Order By
// FNumber,FName"; both empty give an empty tail.
QString LookupTail(const BillFieldDef &d)
{
    QString tail;
    if (!d.FMasterFilter.isEmpty())
        tail += QStringLiteral(" WHERE ") + d.FMasterFilter;
    if (!d.FLookUpFileds.isEmpty())
        tail += QStringLiteral(" Order By ") + QString(d.FLookUpFileds).replace(QLatin1Char(';'), QLatin1Char(','));
    return tail;
}

// "TC" + id of a header lookup or a "KeyLookUp" column: reused, else from this build's tables,
// the lookup cache or the server.
vk::DataSet &CachedLookup(Build &b, const BillFieldDef &d)
{
    // A list already made for this id is returned as it is, with its filter and rows.
    const QString name = QStringLiteral("TC") + QString::number(d.FLookUpTableID);
    if (vk::DataSet *have = b.form.FindDataSet(name))
        return *have;
    vk::DataSet &list = b.form.AddDataSet(name);
    const QString sql = zelvo::defs::LookupTableQuery(DBNAME, d.FLookUpTableID, d.FLookUpTableName, LookupTail(d));
    // One read per table and build: two ids over one table share its rows.
    vk::Variant packet = vk::Variant::null();
    // Keyed by table name, so a second id naming a table already read takes its packet without
    // another read.
    if (const auto it = b.loadedTables.find(d.FLookUpTableName); it != b.loadedTables.end()) {
        packet = it->second;
    } else {
        // The cache holds a class's rows unfiltered: a filtered read neither comes from it nor goes to it.
        const bool cacheable = b.fidCache && d.FMasterFilter.isEmpty();
        QString cachedSql;
        if (cacheable)
            b.fidCache->GetFidData(d.FLookUpTableID, cachedSql, packet);
        // Only a byte packet counts as a hit; a miss reads from the server and only a byte answer
        // goes into the cache.
        if (!packet.isBytes()) {
            packet = b.proxy.OpenData(sql);
            if (cacheable && packet.isBytes())
                b.fidCache->PutFidData(d.FLookUpTableID, packet, sql);
        }
    }
    // Anything but bytes leaves the list inactive.
    if (packet.isBytes())
        list.setData(packet.toBytes());
    // emplace keeps an existing entry, so the first packet read for a table name stays.
    b.loadedTables.emplace(d.FLookUpTableName, packet);
    list.setFilter(d.FMasterFilter);
    return list;
}

// Acts only on a new record whose field exists. A memo takes its default even when it is empty;
// every other kind skips an empty default.
void HeaderDefault(Build &b, const BillFieldDef &d, const QString &moduleNumber)
{
    vk::Field *f = b.form.Cds1().findField(d.FFiled);
    if (!f || !b.inserting)
        return;
    const QString &t = d.Fdefault;
    const FieldType type = FieldTypeOf(d.FDataType);
    if (type->mrpHeader == FieldEditor::Memo) {
        f->setAsString(t);
        return;
    }
    if (t.isEmpty())
        return;
    // Only a "String" field numbers the bill, not every field with a text editor.
    if (type.is(FieldKind::String) && t == QLatin1String("GetBillNo()"))
        f->setAsString(b.proxy.GetBillNo(moduleNumber, VkUser));
    else if (type->mrpHeader == FieldEditor::Date && t.startsWith(QLatin1String("Today()"))) {
        // No answer leaves the field empty rather than 1899-12-30.
        if (const double today = b.form.ServerDateDefault(false); today != 0)
            f->setValue(vk::Variant::fromOleDate(today));
    } else if (type->mrpHeader == FieldEditor::Choice && ChecksTrue(d.FComboBoxKey))
        f->setValue(vk::Variant(t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || t == QLatin1String("1")));
    else
        f->setAsString(t);
}

// Builds the header editor for one definition row, binds it to Cds1 and applies its default after
// binding. Locked means an existing record's field is not editable, or the field is disabled;
// trees and lookups turn it into read-only, the other editors into disabled.
QWidget *HeaderEditor(Build &b, const BillFieldDef &d, QWidget *parent, const QString &moduleNumber)
{
    vk::DataSet &cds1 = b.form.Cds1();
    const bool locked = (!b.inserting && !d.FIsEdit) || !d.FEnabled;
    QWidget *e = nullptr;
    const FieldEditor editor = FieldTypeOf(d.FDataType)->mrpHeader;
    if (editor == FieldEditor::Number) {
        auto *n = new vk::DbNumberEdit(parent);
        n->setDisplayFormat(d.FFormatStr);
        n->setDataField(&cds1, d.FFiled);
        n->setEnabled(!locked);
        e = n;
    } else if (editor == FieldEditor::Memo) {
        auto *m = new vk::DbMemo(parent);
        m->setFixedHeight(std::max(d.FHeight * b.R / 100 - 4, 10));
        m->setDataField(&cds1, d.FFiled);
        m->setEnabled(!locked);
        e = m;
    } else if (editor == FieldEditor::Date) {
        auto *t = new vk::DbDateTimeEdit(parent);
        t->setDataField(&cds1, d.FFiled);
        t->setEnabled(!locked);
        e = t;
    } else if (editor == FieldEditor::Choice && ChecksTrue(d.FComboBoxKey)) {
        auto *c = new vk::DbCheckBox(parent);
        c->setDataField(&cds1, d.FFiled);
        // A check box is enabled only while the window also allows saving.
        c->setEnabled(!locked && b.form.SaveEnabled());
        e = c;
    } else if (editor == FieldEditor::Choice) {
        auto *c = new vk::DbComboBox(parent);
        // Splitting on "\r?\n" leaves a lone carriage return inside a text.
        c->setItems(d.FComboBoxStr.split(QRegularExpression(QStringLiteral("\r?\n"))),
                    d.FComboBoxKey.split(QRegularExpression(QStringLiteral("\r?\n"))));
        c->setDataField(&cds1, d.FFiled);
        c->setEnabled(!locked);
        e = c;
    } else if (editor == FieldEditor::Tree) {
        // Rows name their parent by the field FLookUpFileds.
        auto *t = new vk::DbLookupTree(parent);
        vk::DataSet &list = CachedLookup(b, d);
        t->setDataField(&cds1, d.FFiled);
        if (list.active()) {
            // The tree gets no format string here, unlike the record-edit window's.
            t->setLookup(&list, d.FKeyFiled, d.FDisplayFiled, QString(), d.FLookUpFileds);
            t->refresh();
        }
        t->setReadOnly(locked);
        e = t;
    } else if (editor == FieldEditor::Lookup) {
        auto *c = new vk::DbLookupCombo(parent);
        vk::ColumnLookup lookup;
        lookup.list = &CachedLookup(b, d);
        lookup.keyField = d.FKeyFiled;
        lookup.resultField = d.FDisplayFiled;
        if (!d.FLookUpFileds.isEmpty())
            AddDropDownColumns(lookup.dropDownColumns, d.FLookUpFileds, d.FDataLong * b.R / 100);
        c->setLookup(lookup);
        c->setDataField(&cds1, d.FFiled);
        c->setReadOnly(locked);
        e = c;
    } else {
        auto *t = new vk::DbTextEdit(parent);
        t->setDataField(&cds1, d.FFiled);
        t->setEnabled(!locked);
        e = t;
    }
    HeaderDefault(b, d, moduleNumber);
    e->setObjectName(QStringLiteral("TE") + QString::number(d.FIndex));
    e->setFixedWidth(d.FDataLong * b.R / 100);
    return e;
}

// Lays out the header as flowing lines: a centered title, then label and editor pairs left to
// right, wrapping when a pair no longer fits the group box's width, and growing the box's minimum
// height with each line.
void BuildHeader(Build &b, const QString &moduleName, const QString &moduleNumber)
{
    QGroupBox &P = b.form.P();
    const int R = b.R;
    auto *title = new QLabel(moduleName, &P);
    title->setObjectName(QStringLiteral("LBillName"));
    title->setAlignment(Qt::AlignCenter);
    QFont font = title->font();
    // 14 pt at R 100; never below 1.
    font.setPointSize(std::max(R * 14 / 100, 1));
    title->setFont(font);
    title->setGeometry(0, 16, P.width(), title->sizeHint().height());
    // At R 100 the first line is at y 50 and its height is 23.
    int row = R * 7 / 100 + 43;
    int x = 18;
    int lineHeight = R * 7 / 100 + 16;
    for (b.cds.first(); !b.cds.eof(); b.cds.next()) {
        const BillFieldDef d = ReadFieldDef(b.cds);
        // A field without an editor gets its default only when its type asks for hidden defaults,
        // and then even an empty one.
        if (!d.FIsEditer) {
            if (FieldTypeOf(d.FDataType)->mrpHiddenDefault && b.inserting)
                if (vk::Field *f = b.form.Cds1().findField(d.FFiled))
                    f->setAsString(d.Fdefault);
            continue;
        }
        if (d.FRequired)
            if (vk::Field *f = b.form.Cds1().findField(d.FFiled))
                f->setRequired(true);
        const QString caption = d.FFiledDesc + (d.FRequired ? QStringLiteral("*") : QString());
        auto *label = new QLabel(caption, &P);
        label->setObjectName(QStringLiteral("L") + QString::number(d.FIndex));
        // Byte length × 7 px, scaled: 9 bytes at R 100 give 63.
        const int labelWidth = vk::gbByteLength(caption) * R * 7 / 100;
        label->setFixedWidth(labelWidth);
        const int width = d.FDataLong * R / 100;
        // When the pair would cross the right margin of 18 px, the next line starts lower by the
        // current line's height, and the new line's height resets to an unscaled 23.
        if (P.width() - 18 < width + labelWidth + x + 4) {
            row += lineHeight;
            lineHeight = 23;
            P.setMinimumHeight(row + 30);
            x = 18;
        }
        label->move(x, row);
        // The editor starts after the label plus a scaled 4 px gap.
        x += R * 4 / 100 + labelWidth;
        // A field taller than the line raises the line height and the box's minimum height.
        if (d.FHeight * R / 100 > lineHeight) {
            lineHeight = d.FHeight * R / 100;
            P.setMinimumHeight(R * 7 / 100 + row + lineHeight);
        }
        QWidget *e = HeaderEditor(b, d, &P, moduleNumber);
        // Known by its caption to assistive tools; a drop-down list, whose own name on Linux is its
        // value, through the label whose buddy it is.
        e->setAccessibleName(d.FFiledDesc);
        label->setBuddy(e);
        e->move(x, row - 3);
        // The next pair starts after the editor plus a scaled 16 px gap.
        x += width + R * 16 / 100;
    }
    // Covers the last line plus 8 px; the minimum height never shrinks here.
    P.setMinimumHeight(std::max(P.minimumHeight(), row + lineHeight + 8));
}

// The lookup list of a detail column by id: the window's own datasets for -1 … -4. Every other
// list is read as the header's are: a system table (an id below 100) lives in the system database,
// which the company database's bare table name does not reach.
vk::DataSet *ColumnLookupList(Build &b, const BillFieldDef &d)
{
    // Ids −1 to −4 name the window's datasets: −3 gives index 2, "Cdss2"; a dataset the window
    // lacks gives null and the column gets no list.
    static const char *const own[] = {"Cds1", "Cdss", "Cdss2", "Cdss3"};
    if (d.FLookUpTableID <= -1 && d.FLookUpTableID >= -4)
        return b.form.FindDataSet(QString::fromLatin1(own[-d.FLookUpTableID - 1]));
    return &CachedLookup(b, d);
}

// Scans every row of the grid settings, not only the current one, for the first row of this grid
// and column index; −1 when the settings are inactive, lack a column or hold no match.
int UserWidth(vk::DataSet &rows, const QString &grid, int index)
{
    const vk::Field *g = rows.findField(QStringLiteral("GridName"));
    const vk::Field *i = rows.findField(QStringLiteral("FIndex"));
    const vk::Field *w = rows.findField(QStringLiteral("FWidth"));
    if (!rows.active() || !g || !i || !w)
        return -1;
    for (const vk::Bookmark r : rows.allRows())
        if (rows.valueAt(r, g->index()).toString() == grid && rows.valueAt(r, i->index()).toInt() == index)
            return rows.valueAt(r, w->index()).toInt();
    return -1;
}

// Adds one detail column and returns its final width, which the caller sums into the grid's
// minimum width.
int AddColumn(Build &b, vk::DataGrid &grid, const BillFieldDef &d)
{
    vk::DataSet &ds = *grid.dataSet();
    if (d.FRequired)
        if (vk::Field *f = ds.findField(d.FFiled))
            f->setRequired(true);
    vk::GridColumn c(d.FFiled, QString(), d.FDataLong * b.R / 100);
    // Plain means no lookup table at all: no table name and id 0.
    const bool plain = d.FLookUpTableName.isEmpty() && d.FLookUpTableID == 0;
    const FieldType type = FieldTypeOf(d.FDataType);
    // A type that allows a column lookup gets a drop-down three times the column's width; a list
    // that is not found leaves the column without one.
    if (!plain && type->mrpColumnLookup) {
        if (vk::DataSet *list = ColumnLookupList(b, d)) {
            c.lookup.list = list;
            c.lookup.keyField = d.FKeyFiled;
            c.lookup.resultField = d.FDisplayFiled;
            if (!d.FLookUpFileds.isEmpty())
                AddDropDownColumns(c.lookup.dropDownColumns, d.FLookUpFileds, c.width);
            c.lookup.dropDownWidth = 3 * c.width;
        }
    } else if (!plain) {
        // Otherwise the column shows the field "T" + id + display field, e.g. id 12 and FName give
        // "T12FName".
        c.fieldName = QStringLiteral("T") + QString::number(d.FLookUpTableID) + d.FDisplayFiled;
    }
    c.keyList =
        d.FComboBoxKey.isEmpty() ? QStringList() : d.FComboBoxKey.split(QRegularExpression(QStringLiteral("\r?\n")));
    c.pickList =
        d.FComboBoxStr.isEmpty() ? QStringList() : d.FComboBoxStr.split(QRegularExpression(QStringLiteral("\r?\n")));
    c.title = d.FFiledDesc + (d.FRequired ? QStringLiteral("*") : QString());
    if (!d.FFormatStr.isEmpty())
        c.displayFormat = d.FFormatStr;
    c.readOnly = !d.FEnabled;
    c.tag = d.FIndex;
    // Only these three amount fields get a footer sum, and only when the grid shows its footer.
    if (grid.footerVisible() && (d.FFiled == QLatin1String("FAllAmount") || d.FFiled == QLatin1String("FTaxAmt") ||
                                 d.FFiled == QLatin1String("FAmount"))) {
        c.footer = vk::FooterKind::Sum;
        c.footerFormat = d.FFormatStr;
    }
    // A formula column needs a type that allows it and lookup fields holding an "=".
    const bool formula = type.mrpFormula() && d.FLookUpFileds.contains(QLatin1Char('='));
    if (formula)
        c.formula = d.FLookUpFileds;
    // A positive width the user saved replaces the scaled one, and that is the width returned.
    if (const int w = UserWidth(b.form.GridSeting(), grid.objectName(), d.FIndex); w > 0)
        c.width = w;
    const int column = grid.columns().add(c);
    // When the added column's index is 2, one column is frozen.
    if (column == 2)
        grid.setFrozenColumns(1);
    // E.g. column 5 of field FQty gives "Column_5_FQty".
    if (type->mrpStock && d.FDisplayFiled == QLatin1String("KQTY"))
        b.form.SetStockField(QStringLiteral("Column_") + QString::number(column) + QLatin1Char('_') + d.FFiled);
    if (formula)
        b.form.BindFormulaColumn(grid, column);
    b.form.AddGridName(grid.objectName());
    return grid.columns().at(column).width;
}

// Walks the detail definition rows ordered by table type and index. The first row of each type
// sets up its grid and dataset: load by the link condition, next entry id, optional copied rows,
// then the master link; every editable row adds a column.
void BuildDetails(Build &b, const QString &moduleNumber)
{
    b.cds.setFilter(QStringLiteral("FTableType<>'FTableName'"));
    b.cds.setFiltered(true);
    b.cds.setIndexFieldNames(QStringLiteral("FTableType;FIndex"));
    QString type;
    vk::DataGrid *grid = nullptr;
    int x = 0;
    for (b.cds.first(); !b.cds.eof(); b.cds.next()) {
        const BillFieldDef d = ReadFieldDef(b.cds);
        if (d.FTableType != type) {
            // The previous type's grid gets its columns' total width plus 40.
            if (grid && x > 0)
                grid->setMinimumWidth(x + 40);
            x = 0;
            type = d.FTableType;
            grid = b.form.DetailGrid(type);
            // The type minus its first character names the dataset, e.g. "FCdss2" gives "Cdss2".
            vk::DataSet *ds = b.form.DetailDataSet(type.mid(1));
            if (!ds)
                continue; // a table type the window has no dataset for stays unloaded
            if (grid) {
                grid->setFooterVisible(DefFlag(b.cds, type + QStringLiteral("Footer")));
                grid->setVisible(true);
            }
            // "Ds1" means Cds1; any other name becomes "C" + its first letter lowered + the rest,
            // e.g. "Dss" gives "Cdss"; an unknown master falls back to Cds1.
            const QString masterName = DefText(b.cds, type + QStringLiteral("Master"));
            vk::DataSet *master =
                masterName == QLatin1String("Ds1")
                    ? &b.form.Cds1()
                    : b.form.FindDataSet(QStringLiteral("C") + masterName.left(1).toLower() + masterName.mid(1));
            if (!master)
                master = &b.form.Cds1();
            const QString table = GetModuleTableName(b.proxy, moduleNumber, type);
            const QString indexFields = DefText(b.cds, type + QStringLiteral("IndexField"));
            const QString masterFields = DefText(b.cds, type + QStringLiteral("MasterField"));
            QString condition;
            // An enabled link builds a multi-field condition; otherwise rows match the master's
            // key field as FInterID, 0 when the master is empty or lacks the field.
            if (DefFlag(b.cds, type + QStringLiteral("Enabled"))) {
                condition = MrpLinkCondition(indexFields, masterFields, *master, b.cds);
            } else {
                const vk::Field *key = master->findField(masterFields);
                condition =
                    QStringLiteral(" FInterID=") + QString::number(key && !master->isEmpty() ? key->asInteger() : 0);
            }
            ds->setData(
                b.proxy.OpenData(QStringLiteral("select * from ") + table + QStringLiteral(" where ") + condition)
                    .toBytes());
            // The next entry id is the table's largest FKEntryID for the link plus one, 0 when
            // there are none.
            if (ds->findField(QStringLiteral("FKEntryID")))
                ds->tag =
                    b.proxy
                        .GetVarDB(UseCOMPANIES, QStringLiteral("Select isnull((select MAX(FKEntryID) from ") + table +
                                                    QStringLiteral(" where ") + condition + QStringLiteral("),-1)+1"))
                        .toInt();
            if (grid) {
                grid->setDataSet(ds);
                grid->columns().clear();
            }
            // A new record starts with the rows the table keeps for its link.
            if (d.FKeyFiled.startsWith(QLatin1Char('-')) && b.form.Mode() == QStringLiteral(u"添加")) {
                vk::DataSet rows;
                rows.setData(
                    b.proxy.OpenData(QStringLiteral("select * from ") + table + QStringLiteral(" where ") + condition)
                        .toBytes());
                for (rows.first(); !rows.eof(); rows.next()) {
                    ds->append();
                    for (int i = 0; i < rows.fieldCount(); ++i)
                        if (vk::Field *f = ds->findField(rows.field(i).fieldName()))
                            f->setValue(f->fieldName().compare(QLatin1String("FInterID"), Qt::CaseInsensitive) == 0
                                            ? vk::Variant(0)
                                            : rows.field(i).value());
                    ds->post();
                }
                ds->first();
            }
            // The master link is set after the load and the copies.
            ds->setIndexFieldNames(indexFields);
            ds->setMasterFields(masterFields);
            ds->setMasterSource(master);
        }
        // Editable rows of a table type without a grid get no column.
        if (grid && d.FIsEditer && grid->dataSet())
            x += AddColumn(b, *grid, d);
    }
    if (grid && x > 0)
        grid->setMinimumWidth(x + 40);
    // The index is cleared here; InitMRPForm clears the filter.
    b.cds.setIndexFieldNames(QString());
}

// A size row of Cdss2 names the field of a column (FSetSizeID) and the size it stands for
// (FSetSize): the column's title keeps its group before "|" and shows the size, and the
// column takes entries.
void SizeCaptions(Build &b)
{
    // For each size row, every definition row whose field matches names a column in its type's
    // grid; definition rows whose grid lacks the column are skipped.
    vk::DataSet *sizes = b.form.DetailDataSet(QStringLiteral("Cdss2"));
    if (!sizes || !sizes->active() || !sizes->findField(QStringLiteral("FSetSizeID")))
        return;
    const vk::Field *filed = b.cds.findField(QStringLiteral("FFiled"));
    const vk::Field *type = b.cds.findField(QStringLiteral("FTableType"));
    const vk::Field *sizeText = sizes->findField(QStringLiteral("FSetSize"));
    if (!filed || !type)
        return;
    for (sizes->first(); !sizes->eof(); sizes->next()) {
        const QString field = sizes->fieldByName(QStringLiteral("FSetSizeID")).asString();
        const QString size = sizeText ? sizeText->asString() : QString();
        for (const vk::Bookmark r : b.cds.allRows()) {
            if (b.cds.valueAt(r, filed->index()).toString() != field)
                continue;
            vk::DataGrid *grid = b.form.DetailGrid(b.cds.valueAt(r, type->index()).toString());
            const int at = grid ? grid->columns().indexOfField(field) : -1;
            if (at < 0)
                continue;
            vk::GridColumn c = grid->columns().at(at);
            const qsizetype bar = c.title.indexOf(QLatin1Char('|'));
            // Example: "Size|S1" with size "XL" gives "Size|XL"; a title without "|" becomes the
            // size alone.
            c.title = c.title.left(bar + 1) + size;
            c.readOnly = false;
            grid->columns().set(at, c);
        }
    }
    // The size rows' cursor is returned to the first row.
    sizes->first();
}

} // namespace

// Header rows ("FTableName") sort as "FA", before the detail types, then by FIndex; a lookup table
// whose flag is 1 is named with "_V" appended. The id is joined into the text unquoted.
QString MrpDefinitionSql(const QString &mrpModuleFid)
{
    return QStringLiteral(
               " SELECT t.FNumber, t.FName, t.FTableName, t.FBillType, t.FFunction, t.FRedBlue, c.FHeight, c.FID, c.FIndex, "
               "c.FFiled, c.FFiledDesc, c.FDataType, c.FFormatStr, c.FDisplayFiled, c.FLookUpFileds, c.FDataLong, "
               "c.FEnabled, c.FIsEditer, c.FIsEdit, c.FKeyFiled,  c.FRequired,c.FIsSetFiled, c.Fdefault, "
               "c.FLookUpTableID, CASE WHEN T2.FLookUpFags=1 THEN T2.FTableName+'_V' ELSE T2.FTableName END AS "
               "FLookUpTableName, T2.FNumber AS FLookUpFNumber, c.FComboBoxKey, c.FComboBoxStr, c.FTableType,  "
               "t.FCdssMaster, t.FCdss2Master, t.FCdss3Master, t.FCdssIndexField, t.FCdss2IndexField, "
               "t.FCdss3IndexField, t.FCdssMasterField, t.FCdss2MasterField, t.FCdss3MasterField, c.FMaster, "
               "c.FIndexField, c.FMasterField, c.FMasterFilter, t.FCdssEnabled, t.FCdss2Enabled, t.FCdss3Enabled, "
               "t.FCdssFooter, t.FCdss2Footer, t.FCdss3Footer ,c.DBLookupComboboxEhUpdateData, "
               "t.VFCdss3,t.BeforeSave,t.AfterSave,t.MRPFID,t.MRPSQL FROM TClassBill AS t INNER JOIN "
               "TClassBillEntry AS c ON t.FID = c.FID LEFT OUTER JOIN TClassBill AS T2 ON c.FLookUpTableID = T2.FID  "
               "where t.FID= ") +
           mrpModuleFid +
           QStringLiteral(" ORDER BY CASE WHEN c.FTableType = 'FTableName' THEN 'FA' ELSE c.FTableType END, FIndex");
}

// Pairs detail and master fields by position until the shorter list ends. Example:
// "FInterID;FType" with "FID;FKind" give " FInterID = 5 and FType = " then the quoted kind, when
// only FType's data type is quoted; an empty unquoted value becomes NULL.
QString MrpLinkCondition(const QString &indexFields, const QString &masterFields, const vk::DataSet &master,
                         const vk::DataSet &definitions)
{
    const QStringList details = indexFields.split(QLatin1Char(';'));
    const QStringList masters = masterFields.split(QLatin1Char(';'));
    const vk::Field *filed = definitions.findField(QStringLiteral("FFiled"));
    const vk::Field *type = definitions.findField(QStringLiteral("FDataType"));
    const vk::Field *table = definitions.findField(QStringLiteral("FTableType"));
    QString condition;
    for (qsizetype i = 0; i < details.size() && i < masters.size(); ++i) {
        const vk::Field *m = master.findField(masters[i]);
        const QString value = m && !master.isEmpty() ? m->asString() : QString();
        QString dataType;
        // The data type comes from the first detail definition row of that field; header rows are
        // skipped.
        if (filed && type && table)
            for (const vk::Bookmark r : definitions.allRows())
                if (definitions.valueAt(r, filed->index()).toString() == details[i] &&
                    definitions.valueAt(r, table->index()).toString() != QLatin1String("FTableName")) {
                    dataType = definitions.valueAt(r, type->index()).toString();
                    break;
                }
        const bool quoted = FieldTypeOf(dataType)->quotedKey;
        condition += QStringLiteral(" and ") + details[i] + QStringLiteral(" = ") +
                     (quoted ? QuotedSql(value) : (value.isEmpty() ? QStringLiteral("NULL") : value));
    }
    // mid(4) drops the leading " and".
    return condition.mid(4);
}

// Builds the MRP window: definition rows, the header read with only header rows shown, Cds1 edited
// or made new with VKI set to billKey, the user's grid settings, header, details, size captions,
// then the handlers. R is the font ratio as given, with no fallback.
void InitMRPForm(MrpForm &form, TKQW &proxy, const QString &mrpModuleFid, const QString &billKey)
{
    vk::DataSet &cds = form.AddDataSet(QStringLiteral("CDS"));
    cds.setData(proxy.OpenDataDB(DBNAME, MrpDefinitionSql(mrpModuleFid)).toBytes());
    Build b{form, proxy, cds, form.FFontRatio()};
    if (ShellCaches *caches = Caches.get())
        b.fidCache = &caches->FidCache;
    // Header rows only, while the module's number and name are read and the header is built;
    // BuildDetails replaces this filter.
    cds.setFilter(QStringLiteral("FTableType='FTableName'"));
    cds.setFiltered(true);
    cds.first();
    const QString moduleNumber = DefText(cds, QStringLiteral("FNumber"));
    const QString moduleName = DefText(cds, QStringLiteral("FName"));
    form.SetModuleID(moduleNumber);
    vk::DataSet &cds1 = form.Cds1();
    if (!cds1.isEmpty()) {
        cds1.edit();
    } else {
        cds1.append();
        cds1.fieldByName(QStringLiteral("VKI")).setAsString(billKey);
    }
    b.inserting = cds1.state() == vk::DataSetState::Insert;
    // The grid settings UserWidth reads column widths from.
    form.GridSeting().setData(
        proxy
            .OpenDataDB(COMPANIES, QStringLiteral("select * from GridSeting where UserID=") + QuotedSql(VkUser) +
                                       QStringLiteral(" and Moduleid=") + QuotedSql(moduleNumber) +
                                       QStringLiteral(" and FromType=") + QuotedSql(QStringLiteral("MRPBill")))
            .toBytes());
    BuildHeader(b, moduleName, moduleNumber);
    BuildDetails(b, moduleNumber);
    // The definition rows are left unfiltered once the build is done.
    cds.setFiltered(false);
    cds.setFilter(QString());
    SizeCaptions(b);
    form.BindDataSetHandlers();
    form.SetGridIndex();
}
