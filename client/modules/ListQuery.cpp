// The list query of a module list window, built from its definition rows.
#include "modules/ListQuery.h"

#include "engine/FieldKinds.h"
#include "protocol/CallText.h"
#include "protocol/SqlQuote.h"

#include <QSet>

#include <algorithm>

namespace {

// A by-name view of one definition row; it holds references, so it must not outlive the packet or
// the row. Each read looks the field up again, and a field missing from the packet reads as an
// empty string.
struct Def {
    const vk::Packet &p;
    const vk::PacketRow &r;
    // Names and flags trimmed; SQL fragments as stored, for their leading blanks.
    QString operator[](const char *field) const { return raw(field).trimmed(); }
    QString raw(const char *field) const
    {
        const int i = p.fieldIndex(QString::fromLatin1(field));
        return i < 0 ? QString() : r.values.value(i).toString();
    }
    bool flag(const char *field) const
    {
        // Only "1" or "true" in any case count as set; empty or any other text is false.
        const QString v = (*this)[field];
        return v == QLatin1String("1") || v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    }
    // Empty or non-numeric text gives 0.
    int number(const char *field) const { return (*this)[field].toInt(); }
};

// The text after "DblClickStr(" up to the ")" that opens its first "));", ended by ";".
QString clickScriptOf(const QString &script)
{
    const QString key = QStringLiteral("DblClickStr(");
    const qsizetype at = script.indexOf(key);
    if (at < 0)
        return {};
    // Only the first 1000 characters after the key are searched; with no "));" the whole remainder
    // is kept and ";" appended.
    const QString rest = script.mid(at + key.size(), 1000);
    // Example: "x DblClickStr(a(b));y" leaves rest "a(b));y", "));" is found at 3, left(4) is
    // "a(b)", and the result is "a(b);".
    const qsizetype end = rest.indexOf(QLatin1String("));"));
    return (end < 0 ? rest : rest.left(end + 1)) + QLatin1Char(';');
}

// The database prefix of a lookup table: system tables are numbered below 100.
QString lookupTable(const QString &table, int id, const QString &sysDb)
{
    // Example: id 7, sysDb "Sys" and table "T" give "[Sys].dbo.T"; id 0 or 100 leaves "T".
    return id >= 1 && id <= 99 ? QStringLiteral("[%1].dbo.%2").arg(sysDb, table) : table;
}

} // namespace

// Header rows ('FTableName') come back as IDStr 'FA' and sort first, types not starting with "FCd"
// as 'FF', the rest by their own type text, each group by FIndex; FTableName is the table of the
// row's own type.
QString ListDefinitionSql(const QString &moduleNumber)
{
    return QStringLiteral(
               " SELECT CASE WHEN c.FTableType='FTableName' THEN 'FA' ELSE c.FTableType END AS IDStr, t.FNumber, "
               "t.FName, CASE WHEN c.FTableType='FCdss' THEN t.FCdss WHEN c.FTableType='FCdss2' THEN t.FCdss2 "
               "WHEN c.FTableType='FCdss4' THEN t.FCdss4  WHEN c.FTableType='FTableName' THEN t.FTableName "
               "WHEN c.FTableType='FCdss5' THEN t.FCdss5 WHEN c.FTableType='FCdss6' THEN t.FCdss6 ELSE t.FCdss3 END "
               "as FTableName, c.FID, c.FIndex, c.FFiled, c.FFiledDesc, c.FDataType, c.FFormatStr, c.FDisplayFiled, "
               "c.FLookUpFileds, c.FDataLong, c.FIsList, c.FKeyFiled, c.FIsSetFiled, c.FIsSrurceList, "
               "c.FLookUpTableID, CASE WHEN T2.FLookUpFags=1 THEN T2.FTableName+'_V' ELSE T2.FTableName END AS "
               "FLookUpTableName, c.FComboBoxKey, c.FComboBoxStr, t.FVTableStr, t.FOrderByStr, t.FVTableListStr, "
               "t.FOrderByListStr, t.FVTableRListStr, t.FOrderByRListStr, c.FTableType, "
               "t.FCdssFooter, t.FCdss2Footer, t.FCdss3Footer, t.FCdss4Footer, t.FCdss5Footer, t.FCdss6Footer, "
               "t.FFunction, c.DBLookupComboboxEhUpdateData, c.Fdefault, "
               // the rule texts and the custom operations the list's executors run
               "t.BeforeSave, t.AfterSave, t.MRPFID, t.MRPSQL FROM TClassBill AS t INNER JOIN TClassBillEntry AS c ON "
               "t.FID = c.FID LEFT OUTER JOIN TClassBill AS T2 ON c.FLookUpTableID = T2.FID  where t.FNumber= ") +
           QuotedSql(moduleNumber) +
           QStringLiteral(" ORDER BY CASE WHEN c.FTableType='FTableName' THEN 'FA' WHEN left(c.FTableType,3)<>'FCd' "
                          "THEN 'FF' ELSE c.FTableType END ASC, FIndex");
}

ListQueryParts BuildListQuery(const vk::Packet &definition, const QString &sysDb, bool priceRight, int fontRatio,
                              ListMode mode, const QString &sourceWhere)
{
    ListQueryParts out;
    // Header rows first, then the detail table types in text order, each by index.
    std::vector<const vk::PacketRow *> rows;
    for (const vk::PacketRow &r : definition.rows)
        rows.push_back(&r);
    // The stable sort re-applies the SQL order on the IDStr text and FIndex, keeping rows with
    // equal keys in packet order.
    std::stable_sort(rows.begin(), rows.end(), [&](const vk::PacketRow *a, const vk::PacketRow *b) {
        const Def da{definition, *a}, db{definition, *b};
        if (da["IDStr"] != db["IDStr"])
            return da["IDStr"] < db["IDStr"];
        return da.number("FIndex") < db.number("FIndex");
    });

    const bool picker = mode != ListMode::List;
    const bool sourceRows = mode == ListMode::SourceRows || mode == ListMode::RedSourceRows;
    const bool red = mode == ListMode::RedSourceRows;
    const char *fromField = red ? "FVTableRListStr" : "FVTableListStr";
    // FROM, ORDER and function texts are read from the last row after sorting.
    const QString sourceFrom = rows.empty() ? QString() : Def{definition, *rows.back()}.raw(fromField);
    // Every item is added with a leading comma; mid(1) strips the first one when the query is
    // assembled.
    QString selectList = sourceRows ? QStringLiteral(",Newid() as Newid") : QString(), joins;
    QSet<QString> takenNames; // the bare names of the plain columns selected so far
    for (const vk::PacketRow *row : rows) {
        const Def d{definition, *row};
        const QString type = d["FTableType"], field = d["FFiled"];
        const FieldType kind = FieldTypeOf(d["FDataType"]);
        // A select column reads its own text, not a table column.
        const bool selected = kind.is(FieldKind::Select) || kind.is(FieldKind::SelectPrice);
        const bool listed = d.flag(sourceRows ? "FIsSrurceList" : "FIsList");
        // Header fields not listed but still selected: the set field outside source picks, FID and
        // FInterID.
        const bool selectedOnly = !listed && type == QLatin1String("FTableName") &&
                                  ((!sourceRows && d.flag("FIsSetFiled")) || field == QLatin1String("FID") ||
                                   field == QLatin1String("FInterID"));
        if (!listed && !selectedOnly) {
            // A source pick carries the detail's integer fields its FROM text joins.
            if (sourceRows && kind.is(FieldKind::Int) && type != QLatin1String("FTableName") &&
                sourceFrom.contains(type + QLatin1Char(' ')))
                selectList += QLatin1Char(',') + type + QLatin1Char('.') + field;
            continue;
        }
        const QString lookup = d["FLookUpTableName"];
        const int id = d.number("FLookUpTableID");
        const QString shown = d["FDisplayFiled"];
        const QString key = type + QLatin1Char('.') + field;
        // A column of another table by a name already taken (a line's 备注 beside the
        // header's) is read under a name of its own, or it would show the first one's value.
        QString alias = QStringLiteral("T%1%2").arg(id).arg(field);
        if (!lookup.isEmpty() && joins.contains(QLatin1Char(' ') + alias + QLatin1String(" ON ")) &&
            !joins.contains(QLatin1Char(' ') + alias + QLatin1String(" ON ") + key + QLatin1String(" = ")))
            alias = QStringLiteral("T%1%2%3").arg(id).arg(type, field);
        // A plain column whose bare name an earlier column took is selected under type plus field,
        // e.g. "FCdssFNote", unless this exact column is already in the list.
        const bool taken =
            lookup.isEmpty() && !selected && takenNames.contains(field) && !selectList.contains(QLatin1Char(',') + key);
        const QString own = taken ? type + field : field;
        // Only listed fields with a positive width become columns; the selected-only header fields
        // are queried but not shown.
        if (listed && d.number("FDataLong") > 0) {
            ListColumn c;
            c.fieldName = lookup.isEmpty() ? own : alias + shown;
            c.title = d["FFiledDesc"];
            // Example: width 80 at fontRatio 125 gives 80 * 125 / 100 = 100.
            c.width = d.number("FDataLong") * fontRatio / 100;
            c.keyList = d["FComboBoxKey"].split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            c.pickList = d["FComboBoxStr"].split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            for (QStringList *l : {&c.keyList, &c.pickList})
                for (QString &s : *l)
                    s = s.trimmed();
            // The footer sum needs an FCdss type, that type's own footer flag (e.g.
            // "FCdss2Footer") and "SumList(" in its lookup fields.
            if (type.startsWith(QLatin1String("FCdss")) &&
                d.flag((type + QLatin1String("Footer")).toLatin1().constData()) &&
                d["FLookUpFileds"].contains(QLatin1String("SumList("))) {
                c.sumFooter = true;
                out.hasFooter = true;
            }
            c.clickScript = clickScriptOf(d["DBLookupComboboxEhUpdateData"]);
            // The list hides a selected price too; the windows' price rule knows "Price" only.
            if (kind->priceRight || kind.is(FieldKind::SelectPrice))
                c.mayShow = priceRight;
            if (!kind.is(FieldKind::TreeLookUp))
                c.displayFormat = d["FFormatStr"];
            out.columns.push_back(c);
        }
        if (selected) {
            selectList += QLatin1Char(',') + shown + QLatin1String(" AS ") + field;
        } else if (lookup.isEmpty()) {
            selectList += QLatin1Char(',') + key + (taken ? QLatin1String(" AS ") + own : QString());
            takenNames.insert(own);
        } else {
            // Pickers also carry the raw key behind the lookup, added once even if several lookups
            // share it.
            if (picker && !selectList.contains(key)) {
                selectList += QLatin1Char(',') + key;
                takenNames.insert(field);
            }
            // The shown value is read under alias plus display field, the name the column's
            // fieldName uses.
            selectList += QLatin1Char(',') + alias + QLatin1Char('.') + shown + QLatin1String(" AS ") + alias + shown;
            if (kind.is(FieldKind::TreeLookUp))
                selectList += QLatin1Char(',') + type + QLatin1Char('.') + field;
            // A second field using the same alias reuses the existing join and skips the tree
            // assignment, so only a join-adding tree lookup sets out.tree.
            if (joins.contains(QLatin1Char(' ') + alias + QLatin1String(" ON ")))
                continue;
            joins += QLatin1String(" Left Outer Join ") + lookupTable(lookup, id, sysDb) + QLatin1Char(' ') + alias +
                     QLatin1String(" ON ") + type + QLatin1Char('.') + field + QLatin1String(" = ") + alias +
                     QLatin1Char('.') + d["FKeyFiled"];
            if (kind.is(FieldKind::TreeLookUp))
                out.tree = {id, field, d["FKeyFiled"], shown, d["FFormatStr"], d["FLookUpFileds"]};
        }
    }
    // Without definition rows the parts stay empty: no columns and an empty select.
    if (rows.empty())
        return out;
    const Def last{definition, *rows.back()};
    // Source picks use their own FROM text even when empty; the list falls back to "table AS type"
    // when FVTableStr is empty.
    QString from = sourceRows ? sourceFrom : last.raw("FVTableStr");
    if (from.isEmpty() && !sourceRows)
        from = last["FTableName"] + QLatin1String(" AS ") + last["FTableType"];
    // Example: items ",a,b" with FROM "X" give "Select TOP 20000 a,b From X" followed by the joins
    // and, for source picks, sourceWhere.
    out.select = QStringLiteral("Select TOP %1 ").arg(ListRowLimit) + selectList.mid(1) + QLatin1String(" From ") +
                 from + joins + (sourceRows ? sourceWhere : QString());
    // The red source pick takes the red ORDER text, the other source pick the list one, and the
    // module list FOrderByStr.
    out.order = last.raw(sourceRows ? (red ? "FOrderByRListStr" : "FOrderByListStr") : "FOrderByStr");
    out.function = last["FFunction"];
    return out;
}
