// Lookups of the bill window's detail rows (see BillLookups.h).
#include "engine/BillLookups.h"

#include "engine/BillBuilders.h"
#include "engine/BillDataSource.h"
#include "engine/BillFieldDef.h"
#include "engine/BillForm.h"
#include "engine/BillQuery.h"
#include "engine/BillStockLookups.h"
#include "engine/FieldKinds.h"
#include "engine/MetadataLookups.h"

#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "definitions/BillDataSql.h"
#include "grid/DataGrid.h"

#include <stdexcept>

namespace {

using zelvo::defs::ShortCondition;

const QRgb MoneyGreen = 0xFFC0DCC0;

// The detail datasets that internal ids name, in id order -1 … -8 (-5 is the stored query).
const char *const InternalIds[] = {"Cds1", "Cdss", "Cdss2", "Cdss3", nullptr, "Cdss4", "Cdss5", "Cdss6"};

// -5 gives "CdssQ"; other ids are numbered from -6 upward, so -6 gives "CdssQ2" and -10 gives
// "CdssQ6".
QString StoredQueryName(int id)
{
    return id == -5 ? QStringLiteral("CdssQ") : QStringLiteral("CdssQ") + QString::number(-id - 4);
}

// The rows a detail's bill uses; a whole-table detail uses all of its rows.
QString UsedRows(const BillFieldDef &def, const DetailTable &t)
{
    // The subquery is left open: its closing parenthesis is added by the caller, e.g. "FKey IN
    // (SELECT FItem FROM T where 1=1 " plus " )".
    const QString shortCondition = t.condition.isEmpty() ? QStringLiteral("1=1 ") : ShortCondition(t.condition);
    return def.FKeyFiled + QStringLiteral(" IN (SELECT ") + def.FFiled + QStringLiteral(" FROM ") + t.table +
           QStringLiteral(" where ") + shortCondition;
}

QString UsedRowsQuery(const BillFieldDef &def, const DetailTable &t, const QString &more)
{
    // The more text goes inside the subquery, before its closing parenthesis, so it narrows the
    // rows the subquery selects.
    return QStringLiteral("select * from ") + def.FLookUpTableName + QStringLiteral(" WHERE ") + UsedRows(def, t) +
           more + QStringLiteral(" )");
}

void FillStoredQuery(BillBuildContext &ctx, const BillFieldDef &def, vk::DataSet &target)
{
    // 13 is the length of "GetQueryFrom("; the arguments run up to ");" or, when that is absent,
    // over at most 1000 characters.
    const qsizetype at = def.Script.indexOf(QLatin1String("GetQueryFrom("));
    if (at < 0)
        throw std::runtime_error(QStringLiteral("field %1 has no stored query").arg(def.FFiled).toStdString());
    QString args = def.Script.mid(at + 13, 1000);
    if (const qsizetype end = args.indexOf(QLatin1String(");")); end >= 0)
        args = args.left(end);
    // After this, every argument, the last included, is followed by a comma.
    args += QLatin1Char(',');
    // The DSName argument names the data source whose dataset is passed to the query as its
    // header; an empty or unknown name passes null.
    vk::DataSet *header = DataSetOfSource(ctx.form, GetParamValue(args, QStringLiteral("DSName")));
    target.setData(RunQueryBill(*ctx.proxy, args, header, nullptr).toBytes());
}

// Appends the rows of a packet to a lookup dataset, field by field.
void AppendRows(vk::DataSet &target, const vk::Variant &packet)
{
    vk::DataSet rows;
    rows.setData(packet.toBytes());
    for (rows.first(); !rows.eof(); rows.next()) {
        target.append();
        // Only columns the target has, and only its data fields, are copied; lookup and other
        // non-data fields of the same name stay untouched.
        for (int i = 0; i < rows.fieldCount(); ++i)
            if (vk::Field *f = target.findField(rows.field(i).fieldName()); f && f->fieldKind() == vk::FieldKind::Data)
                f->setValue(rows.field(i).value());
        target.post();
    }
    target.mergeChangeLog();
}

// Names use field plus id: FItemID with id 12 gives "TC" + "FItemID12". Key lookups keep the whole
// table as "KeyTC…" and the list shown as "TC…".
vk::DataSet *PositiveLookup(BillBuildContext &ctx, const BillFieldDef &def, const DetailTable &t)
{
    BillForm &form = ctx.form;
    const QString id = def.FFiled + QString::number(def.FLookUpTableID);
    const QString name = QStringLiteral("TC") + id;
    const bool keyLookup = FieldTypeOf(def.FDataType)->keyLookup;
    if (vk::DataSet *existing = form.FindDataSet(name)) {
        if (keyLookup && form.FindDataSet(QStringLiteral("KeyTC") + id)) {
            // The same key lookup in another table: add the rows this table uses.
            try {
                // A filter holding an empty where before Order By is dropped rather than passed
                // into the query text.
                if (existing->filter().contains(QLatin1String(" where  Order By ")))
                    existing->setFilter(QString());
                // The kept filter is a chain of " and not …" exclusions from earlier tables, so
                // the query skips rows already appended.
                AppendRows(*existing, ctx.data.Open(UsedRowsQuery(def, t, existing->filter())));
                // Each table that adds its rows extends the exclusion chain by one more "and not"
                // subquery.
                existing->setFilter(existing->filter() + QStringLiteral(" and not ") + UsedRows(def, t) +
                                    QStringLiteral(" )"));
            } catch (const std::exception &) {
            }
        }
        // Any failure while adding rows is swallowed, and the existing dataset is returned as it
        // stands.
        return existing;
    }
    if (def.FLookUpTableName.isEmpty())
        throw std::runtime_error(QStringLiteral("lookup %1 has no table").arg(def.FFiled).toStdString());
    // For example, FLookUpFileds "FNumber;FName" gives " Order By FNumber,FName".
    const QString tail =
        def.FLookUpFileds.isEmpty()
            ? QString()
            : QStringLiteral(" Order By ") + QString(def.FLookUpFileds).replace(QLatin1Char(';'), QLatin1Char(','));
    vk::DataSet &full = form.AddDataSet(keyLookup ? QStringLiteral("KeyTC") + id : name);
    const bool fetched = ctx.data.LookupTableData(full, def.FLookUpTableID, def.FLookUpTableName, tail);
    // The index is added only when the load reported success and order fields exist; it is
    // case-insensitive and named name + "Index".
    if (fetched && !def.FLookUpFileds.isEmpty()) {
        vk::IndexDef index;
        index.name = name + QStringLiteral("Index");
        index.fields = def.FLookUpFileds;
        index.caseInsensitive = true;
        full.addIndex(index);
        full.setIndexName(index.name);
    }
    if (!keyLookup)
        return &full;
    vk::DataSet &list = form.AddDataSet(name);
    // A table of 1000 rows is copied whole into the list; one of 1001 rows loads only the rows
    // this detail table's bill uses.
    if (full.recordCount() <= kFullKeyLookupRows)
        list.setData(full.data());
    else
        list.setData(ctx.data.Open(UsedRowsQuery(def, t, QString())).toBytes());
    // Kept, never switched on: which rows are loaded, so the rest can follow later.
    list.setFilter(QStringLiteral(" and not ") + UsedRows(def, t) + QStringLiteral(" )"));
    return &list;
}

// These are the numeric field types for which AddDetailLookupField adds a lookup field even
// without a key lookup.
bool NumericForLookupField(vk::FieldType type)
{
    using vk::FieldType;
    return type == FieldType::SmallInt || type == FieldType::Integer || type == FieldType::Float ||
           type == FieldType::Bcd || type == FieldType::FmtBcd;
}

} // namespace

QString SourceOfDataSet(const QString &dataSet)
{
    if (dataSet == QLatin1String("Cds1"))
        return QStringLiteral("Ds1");
    // Any other name loses its first two characters and gains "D": "Cdss2" gives "Dss2", and
    // "CdssQ" gives "DssQ".
    return QStringLiteral("D") + dataSet.mid(2);
}

// Sources the builder registered win over the fixed names, so a name in DataSources is never
// resolved as a detail dataset.
vk::DataSet *DataSetOfSource(BillForm &form, const QString &source)
{
    if (source.isEmpty())
        return nullptr;
    const auto &made = form.Built().DataSources;
    if (const auto it = made.find(source); it != made.end())
        return it->second;
    if (source == QLatin1String("Ds1"))
        return &form.Cds1();
    // "Dss2" resolves to the detail dataset "Cdss2", and "Dss" to "Cdss".
    if (source.startsWith(QLatin1String("Dss")))
        return form.DetailDataSet(QStringLiteral("Cd") + source.mid(1));
    return nullptr;
}

QString DetailLookupFieldName(const BillFieldDef &def)
{
    // Example: FItemID, id -3 and display FName give "FItemID3FName"; the ids 3 and -3 therefore
    // give the same name.
    return def.FFiled + QString::number(std::abs(def.FLookUpTableID)) + def.FDisplayFiled;
}

vk::DataSet *DetailLookupDataSet(BillBuildContext &ctx, const BillFieldDef &def, const DetailTable &t)
{
    if (!FieldTypeOf(def.FDataType)->detailLookup)
        return nullptr;
    const int id = def.FLookUpTableID;
    BillForm &form = ctx.form;
    if (id >= 0)
        return PositiveLookup(ctx, def, t);
    // Ids -1 to -8, apart from -5, index InternalIds: -1 gives "Cds1" and -6 gives "Cdss4". An
    // inactive one is opened empty ("where 1=2") with its table's columns.
    if (id >= -8 && id != -5) {
        const QString name = QString::fromLatin1(InternalIds[-id - 1]);
        vk::DataSet *ds = form.FindDataSet(name);
        if (ds && !ds->active()) {
            const QString table = DefText(ctx.cds, QStringLiteral("F") + name);
            ds->setData(
                ctx.data.OpenDirect(QStringLiteral("select * from ") + table + QStringLiteral(" where 1=2")).toBytes());
        }
        return ds;
    }
    // -5 and ids below -8 are stored queries, made and filled once per name and then reused.
    const QString name = StoredQueryName(id);
    if (vk::DataSet *ds = form.FindDataSet(name))
        return ds;
    vk::DataSet &ds = form.AddDataSet(name);
    FillStoredQuery(ctx, def, ds);
    return &ds;
}

void AddDetailLookupField(BillBuildContext &ctx, const BillFieldDef &def, const DetailTable &t, vk::DataSet &list)
{
    vk::DataSet &d = *t.ds;
    const bool keyLookup = FieldTypeOf(def.FDataType)->keyLookup;
    const vk::Field *shown = list.findField(def.FDisplayFiled);
    const bool numeric = shown && NumericForLookupField(shown->dataType());
    // A plain lookup gets a field only when its display column is numeric, is "GMS", or starts
    // with Z; key lookups always get one.
    if (!keyLookup && !numeric && def.FDisplayFiled.compare(QLatin1String("GMS"), Qt::CaseInsensitive) != 0 &&
        !def.FDisplayFiled.startsWith(QLatin1Char('Z'), Qt::CaseInsensitive))
        return;
    const QString name = keyLookup ? QStringLiteral("Lookup") + def.FFiled : DetailLookupFieldName(def);
    // A second row naming the same lookup field adds nothing.
    if (d.findField(name))
        return;
    const QString gridSource = SourceOfDataSet(t.dataSet);
    const bool sameSource = gridSource == def.FMaster;
    // The list follows its master dataset only when all three linking names are set, and never for
    // a numeric display column from the detail's own source.
    if (!(sameSource && numeric) && !def.FMaster.isEmpty() && !def.FIndexField.isEmpty() &&
        !def.FMasterField.isEmpty()) {
        if (vk::DataSet *master = DataSetOfSource(ctx.form, def.FMaster)) {
            list.setIndexFieldNames(def.FIndexField);
            list.setMasterFields(def.FMasterField);
            list.setMasterSource(master);
        }
    }
    // From the same source the match uses two fields, e.g. "FItemID;FUnit" against "FKey;FIndex";
    // otherwise it uses the single key.
    const QString keys = sameSource ? def.FFiled + QLatin1Char(';') + def.FMasterField : def.FFiled;
    const QString lookupKeys = sameSource ? def.FKeyFiled + QLatin1Char(';') + def.FIndexField : def.FKeyFiled;
    // The size is 20 unless the detail has a field of the display column's name, in which case it
    // is that field's size plus 6.
    int size = 20;
    if (const vk::Field *same = d.findField(def.FDisplayFiled))
        size = same->size() + 6;
    d.addLookupField(name, vk::FieldType::String, size, keys, &list, lookupKeys, def.FDisplayFiled);
    if (!keyLookup)
        RunStockCommands(ctx, def, t, list);
}

// The field's tag holds its index in FDefaultTexts: the third default text added gives tag 2. Rows
// without a default, or whose field is missing, keep their tag.
void AddDetailDefaultText(BillBuildContext &ctx, const BillFieldDef &def, vk::DataSet &ds)
{
    if (def.Fdefault.isEmpty())
        return;
    vk::Field *f = ds.findField(def.FFiled);
    if (!f)
        return;
    QStringList &texts = ctx.form.Built().FDefaultTexts;
    texts.append(def.Fdefault);
    f->setTag(static_cast<int>(texts.size()) - 1);
}

void LinkStockLookup(BillBuildContext &ctx, const BillFieldDef &def, vk::DataSet &list)
{
    if (def.FDataType != QLatin1String("StorLookUP"))
        return;
    // The master may be null for an unknown source; it is still set as the list's master source.
    vk::DataSet *master = DataSetOfSource(ctx.form, def.FMaster);
    list.setIndexFieldNames(def.FIndexField);
    list.setMasterFields(def.FMasterField);
    list.setMasterSource(master);
}

vk::DataSet *KeyLookupListSource(BillBuildContext &ctx, const BillFieldDef &def, vk::DataSet *list)
{
    BillForm &form = ctx.form;
    const int id = def.FLookUpTableID;
    auto &sources = form.Built().DataSources;
    // emplace keeps the first dataset stored under a name, and every later call returns that first
    // one.
    auto made = [&](const QString &name, vk::DataSet *ds) {
        // A second list over the same stored query reuses the first source.
        const auto [it, added] = sources.emplace(name, ds);
        return it->second;
    };
    if (id == -5)
        return made(QStringLiteral("DssQ"), form.FindDataSet(QStringLiteral("CdssQ")));
    // -1 gives Ds1, -2 gives Dss, -3 gives Dss2 and -4 gives Dss3.
    if (id >= -4 && id <= -1)
        return DataSetOfSource(form, id == -1
                                         ? QStringLiteral("Ds1")
                                         : QStringLiteral("Dss") + (id == -2 ? QString() : QString::number(-id - 1)));
    // Ids below -5 use their stored query: -6 gives "DssQ2" over "CdssQ2", falling back to list
    // when that dataset is missing.
    if (id < 0) {
        const QString number = QString::number(-id - 4);
        vk::DataSet *ds = form.FindDataSet(QStringLiteral("CdssQ") + number);
        return made(QStringLiteral("DssQ") + number, ds ? ds : list);
    }
    // Positive ids prefer the full "KeyTC" dataset, falling back to the partial list.
    const QString key = def.FFiled + QString::number(id);
    vk::DataSet *full = form.FindDataSet(QStringLiteral("KeyTC") + key);
    return made(QStringLiteral("TD") + key, full ? full : list);
}

void AddDropDownColumns(QList<vk::DropDownColumn> &columns, const QString &fieldList, int width)
{
    // The appended ';' ends the last field like the others; empty pieces such as those from ";;"
    // are skipped.
    const QString list = fieldList + QLatin1Char(';');
    qsizetype start = 0;
    for (qsizetype at = list.indexOf(QLatin1Char(';')); at >= 0; at = list.indexOf(QLatin1Char(';'), start)) {
        const QString field = list.mid(start, at - start);
        start = at + 1;
        if (field.isEmpty())
            continue;
        columns.append({field, 0, MoneyGreen});
        // Width w goes only to a column appended to an empty list, and 2w to every other column:
        // "A;B" into an empty list gives A w and B 2w.
        columns.last().width = columns.size() == 1 ? width : 2 * width;
    }
}
