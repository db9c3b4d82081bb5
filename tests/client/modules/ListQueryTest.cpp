// The list query built from definition rows: columns, select list and joins.
#include "modules/ListQuery.h"

#include <gtest/gtest.h>

namespace {

const char *Fields[] = {"IDStr",     "FTableName",    "FTableType", "FIndex",      "FFiled",         "FFiledDesc",
                        "FDataType", "FDataLong",     "FIsList",    "FIsSetFiled", "FLookUpTableID", "FLookUpTableName",
                        "FKeyFiled", "FDisplayFiled", "FFormatStr", "FVTableStr",  "FOrderByStr"};

// Builds a packet with one String field of width 200 per name and one row per value list, matched
// by position. Every value is text, so indexes, widths and flags reach BuildListQuery as strings.
// Nothing checks that a row has as many values as there are fields, so a short row leaves the
// later fields without values.
vk::Packet packetOf(const std::vector<const char *> &fields, const std::vector<std::vector<QString>> &rows)
{
    vk::Packet p;
    for (const char *f : fields)
        p.fields.push_back(vk::FieldDef(QString::fromLatin1(f), vk::FieldType::String, 200));
    for (const auto &r : rows) {
        vk::PacketRow row;
        for (const QString &v : r)
            row.values.push_back(vk::Variant(v));
        p.rows.push_back(row);
    }
    return p;
}

// Pairs packetOf with the full Fields list. With no rows it still yields every field, which the
// empty-definition test relies on.
vk::Packet definition(const std::vector<std::vector<QString>> &rows)
{
    return packetOf(std::vector<const char *>(std::begin(Fields), std::end(Fields)), rows);
}

} // namespace

// Eight header rows (alias FTableName, table Item) and two detail rows (alias FCdss, table
// ItemEntry). A lookup's column is named T + lookup id + field + display field, so FUser with id 5
// and display user_name_s becomes T5FUseruser_name_s. The detail FUser also carries its alias,
// giving T5FCdssFUseruser_name_s. FID (not listed), FMemo (width 0) and FHidden (not listed) get
// no column.
TEST(ListQuery, ColumnsSelectListAndJoinsFollowTheDefinition)
{
    // IDStr, table, type, index, field, title, data type, width, listed, set, lookup id, lookup table, key, shown, format
    const vk::Packet def = definition({
        {"FA", "Item", "FTableName", "1", "FNumber", "编码", "String", "100", "1", "0", "", "", "", "", "", "",
         " ORDER BY FTableName.FNumber"},
        {"FA", "Item", "FTableName", "2", "FID", "", "Int", "0", "0", "0", "", "", "", "", "", "",
         " ORDER BY FTableName.FNumber"},
        {"FA", "Item", "FTableName", "3", "FUser", "制单", "LookUP", "80", "1", "0", "5", "sysuser", "user_id_s",
         "user_name_s", "", "", ""},
        {"FA", "Item", "FTableName", "4", "FUnit", "单位", "LookUP", "60", "1", "0", "120", "Unit", "FNumber", "FName",
         "", "", ""},
        {"FA", "Item", "FTableName", "5", "FPrice", "单价", "Price", "70", "1", "0", "", "", "", "", "0.00", "", ""},
        {"FA", "Item", "FTableName", "6", "FMemo", "备注", "String", "0", "1", "0", "", "", "", "", "", "", ""},
        {"FA", "Item", "FTableName", "7", "FHidden", "", "String", "50", "0", "0", "", "", "", "", "", "", ""},
        {"FA", "Item", "FTableName", "8", "FNote", "备注", "String", "100", "1", "0", "", "", "", "", "", "", ""},
        {"FCdss", "ItemEntry", "FCdss", "1", "FUser", "经手", "LookUP", "80", "1", "0", "5", "sysuser", "user_id_s",
         "user_name_s", "", "", ""},
        {"FCdss", "ItemEntry", "FCdss", "2", "FNote", "行备注", "String", "100", "1", "0", "", "", "", "", "", "",
         " ORDER BY FTableName.FNumber"},
    });
    // The arguments are the definition, the system database name, false for the price right, and
    // 150. The FNumber row's width of 100 is expected back as 150.
    const ListQueryParts q = BuildListQuery(def, QStringLiteral("SYS"), false, 150);

    QStringList fields;
    for (const ListColumn &c : q.columns)
        fields << c.fieldName;
    // A line's field named like the header's is read under a name of its own, lookups and plain ones alike.
    EXPECT_EQ(fields, (QStringList{"FNumber", "T5FUseruser_name_s", "T120FUnitFName", "FPrice", "FNote",
                                   "T5FCdssFUseruser_name_s", "FCdssFNote"}));
    // The trailing comma shows the header's FNote is selected under its plain name, with no AS
    // after it.
    EXPECT_TRUE(q.select.contains(QStringLiteral(",FTableName.FNote,")));
    // The detail's FNote clashes with the header's, so it is selected under the alias-prefixed
    // name that appears in the columns list.
    EXPECT_TRUE(q.select.contains(QStringLiteral(",FCdss.FNote AS FCdssFNote")));
    // The detail lookup's join alias includes FCdss. It therefore differs from the header's
    // T5FUser, and both joins of sysuser can stand in one statement.
    EXPECT_TRUE(q.select.contains(
        QStringLiteral(" Left Outer Join [SYS].dbo.sysuser T5FCdssFUser ON FCdss.FUser = T5FCdssFUser.user_id_s")));
    // Index 0 is FNumber.
    EXPECT_EQ(q.columns[0].width, 150); // scaled by the font ratio
    // Index 3 is FPrice, after FNumber and the two header lookups. Its data type is Price and the
    // price right was passed as false. The column still exists and keeps its format, but mayShow
    // is false.
    EXPECT_FALSE(q.columns[3].mayShow); // a price without the price right
    EXPECT_EQ(q.columns[3].displayFormat, QStringLiteral("0.00"));

    // The key field is selected without a column; a zero-width listed field is selected only.
    EXPECT_TRUE(q.select.startsWith(QStringLiteral("Select TOP 20000 FTableName.FNumber,FTableName.FID,")));
    EXPECT_TRUE(q.select.contains(QStringLiteral(",FTableName.FMemo")));
    // FHidden is neither listed nor the key, so it is absent from both the columns and the select.
    EXPECT_FALSE(q.select.contains(QStringLiteral("FHidden")));
    // System lookups go through the system database; one join per alias.
    EXPECT_EQ(q.select.count(QStringLiteral("Left Outer Join [SYS].dbo.sysuser T5FUser ON FTableName.FUser")), 1);
    // Counting the ON fragment catches a second join under the same alias; the detail's join
    // differs by its FCdss part.
    EXPECT_EQ(q.select.count(QStringLiteral(" T5FUser ON ")), 1);
    // The Unit lookup takes no database prefix and is joined by its bare table name on its key
    // field FNumber.
    EXPECT_TRUE(
        q.select.contains(QStringLiteral(" Left Outer Join Unit T120FUnit ON FTableName.FUnit = T120FUnit.FNumber")));
    // Some rows carry this ORDER BY text and others leave it empty. The result is the text, so
    // empty rows do not clear it.
    EXPECT_EQ(q.order, QStringLiteral(" ORDER BY FTableName.FNumber"));
    // Without a FROM text of its own the last row's table is the FROM.
    EXPECT_TRUE(q.select.contains(QStringLiteral(" From ItemEntry AS FCdss Left Outer Join")));
}

TEST(ListQuery, NoDefinitionRowsGiveNoQuery)
{
    // An empty definition yields an empty select whatever the price right.
    EXPECT_TRUE(BuildListQuery(definition({}), QStringLiteral("SYS"), true).select.isEmpty());
}

TEST(ListQuery, PickersSelectLookupKeysAndSourcePicksTheirOwnFields)
{
    // This field list uses FIsSrurceList in place of FIsSetFiled and adds three FROM/ORDER pairs:
    // the list, the source pick and the red source pick.
    const std::vector<const char *> fields{"IDStr",          "FTableName",      "FTableType",      "FIndex",
                                           "FFiled",         "FFiledDesc",      "FDataType",       "FDataLong",
                                           "FIsList",        "FIsSrurceList",   "FLookUpTableID",  "FLookUpTableName",
                                           "FKeyFiled",      "FDisplayFiled",   "FVTableStr",      "FOrderByStr",
                                           "FVTableListStr", "FOrderByListStr", "FVTableRListStr", "FOrderByRListStr"};
    // The plain pick's FROM joins only the FCdss detail.
    const QString from = "POOrder AS FTableName INNER JOIN POOrderEntry AS FCdss ON FTableName.VKI = FCdss.MASVKI";
    // The red pick's FROM joins the FCdss2 detail instead, so it is the only one under which
    // FCdss2 fields count as joined.
    const QString red = "POOrder AS FTableName INNER JOIN PORedEntry AS FCdss2 ON FTableName.VKI = FCdss2.MASVKI";
    // Every row gets table T, width 80 and its field name as title. Key FNumber and display FName
    // are filled only when a lookup table is given. The orders 1, 2 and 3 reveal which FROM/ORDER
    // pair a mode used.
    auto row = [&](const char *idStr, const char *type, const char *index, const char *field, const char *dataType,
                   const char *list, const char *source, const char *lookupId = "", const char *lookup = "") {
        return std::vector<QString>{idStr,
                                    "T",
                                    type,
                                    index,
                                    field,
                                    field,
                                    dataType,
                                    "80",
                                    list,
                                    source,
                                    lookupId,
                                    lookup,
                                    *lookup ? "FNumber" : "",
                                    *lookup ? "FName" : "",
                                    from,
                                    " ORDER BY 1",
                                    from,
                                    " ORDER BY 2",
                                    red,
                                    " ORDER BY 3"};
    };
    // FBillNo is listed and picked. FSupplier (lookup 104) is listed only. FID is a header
    // integer. FItem (lookup 102) is picked only. FEntryID is an FCdss integer and FLine an FCdss2
    // integer; none of the three integers is listed or picked.
    const vk::Packet def =
        packetOf(fields, {
                             row("FA", "FTableName", "1", "FBillNo", "String", "1", "1"),
                             row("FA", "FTableName", "2", "FSupplier", "LookUP", "1", "0", "104", "Supplier"),
                             row("FA", "FTableName", "3", "FID", "Int", "0", "0"),
                             row("FCdss", "FCdss", "1", "FItem", "LookUP", "0", "1", "102", "Item"),
                             row("FCdss", "FCdss", "2", "FEntryID", "Int", "0", "0"),
                             row("FCdss2", "FCdss2", "1", "FLine", "Int", "0", "0"),
                         });

    // The list: listed fields, no lookup keys of their own.
    const ListQueryParts list = BuildListQuery(def, "SYS", true);
    // In list mode the lookup's raw key field is not selected on its own.
    EXPECT_FALSE(list.select.contains(",FTableName.FSupplier"));
    // ORDER BY 1 shows that the default list mode takes FOrderByStr.
    EXPECT_EQ(list.order, " ORDER BY 1");
    // One record: the key behind the lookup comes along.
    const ListQueryParts one = BuildListQuery(def, "SYS", true, 100, ListMode::OneRecord);
    // In one-record mode the key is selected right before the lookup's display field.
    EXPECT_TRUE(one.select.contains(",FTableName.FSupplier,T104FSupplier.FName AS T104FSupplierFName"));
    // Newid() belongs to the pick modes only.
    EXPECT_FALSE(one.select.contains("Newid()"));

    // Source rows: a fresh key per row, the fields marked for the pick, the
    // integer fields of the detail that the pick's FROM joins, the caller's filter.
    const ListQueryParts source =
        BuildListQuery(def, "SYS", true, 100, ListMode::SourceRows, " where FTableName.FStatus=1");
    QStringList columns;
    for (const ListColumn &c : source.columns)
        columns << c.fieldName;
    // Only rows with FIsSrurceList 1 become columns. FSupplier is listed but not picked, so it is
    // left out.
    EXPECT_EQ(columns, (QStringList{"FBillNo", "T102FItemFName"}));
    // Each picked row gets a fresh Newid() key, placed first in the select.
    EXPECT_TRUE(source.select.startsWith("Select TOP 20000 Newid() as Newid,FTableName.FBillNo,"));
    // FID is selected though neither listed nor picked.
    EXPECT_TRUE(source.select.contains(",FTableName.FID"));
    EXPECT_TRUE(source.select.contains(",FCdss.FItem,T102FItem.FName AS T102FItemFName"));
    // FEntryID is an integer of FCdss, the detail joined by the pick's FROM.
    EXPECT_TRUE(source.select.contains(",FCdss.FEntryID"));
    // FLine belongs to FCdss2, which this FROM never joins.
    EXPECT_FALSE(source.select.contains("FLine"));
    // The caller's filter text, leading space included, is appended at the very end of the select.
    EXPECT_TRUE(source.select.endsWith(" where FTableName.FStatus=1"));
    EXPECT_TRUE(source.select.contains(" From " + from));
    // ORDER BY 2 shows the source mode takes FOrderByListStr.
    EXPECT_EQ(source.order, " ORDER BY 2");
    // The red bill's pick: its own FROM and order.
    const ListQueryParts redRows = BuildListQuery(def, "SYS", true, 100, ListMode::RedSourceRows, " where 1=1");
    // The red mode takes FVTableRListStr as its FROM.
    EXPECT_TRUE(redRows.select.contains(" From " + red));
    // The integer fields now come from FCdss2, the detail that the red FROM joins.
    EXPECT_TRUE(redRows.select.contains(",FCdss2.FLine"));
    EXPECT_FALSE(redRows.select.contains(",FCdss.FEntryID"));
    // ORDER BY 3 comes from FOrderByRListStr.
    EXPECT_EQ(redRows.order, " ORDER BY 3");
}
