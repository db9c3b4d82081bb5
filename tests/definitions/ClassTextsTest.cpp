// Golden texts of the definition generators over small definition tables:
// table, history and view texts, the default print text, the bill-number row
// statements, and the fixed rules of the definitions.
#include "definitions/BillNoSql.h"
#include "definitions/ClassPublisher.h"
#include "definitions/DefinitionRules.h"
#include "definitions/ReportSql.h"
#include "definitions/TableSql.h"

#include <gtest/gtest.h>

using namespace zelvo::defs;

namespace {

// Builds one field row of class 205. FIndex orders the field, FTableType names the table slot it
// belongs to (H is the header slot), FFiled is the column name and FDataType its type. The extra
// pairs are set afterwards, so they can override any of these five base keys.
DefRow Field(const QString &type, int index, const QString &name, const QString &dataType,
             std::initializer_list<QPair<QString, QVariant>> more = {})
{
    DefRow r{{QStringLiteral("FID"), 205},
             {QStringLiteral("FIndex"), index},
             {QStringLiteral("FTableType"), type},
             {QStringLiteral("FFiled"), name},
             {QStringLiteral("FDataType"), dataType}};
    // set() runs after the base keys are in place, so a pair with the same key as a base key
    // replaces its value rather than being ignored.
    for (const auto &m : more)
        r.set(m.first, m.second);
    return r;
}

// The class row that matches the fields' FID 205. Its FTableName is the table the generator
// writes; tests pass a padded or _V-suffixed name here to check how that name is trimmed.
DefRow GoodsClass(const QString &table = QStringLiteral("Goods"))
{
    return DefRow{{QStringLiteral("FID"), 205},
                  {QStringLiteral("FNumber"), QStringLiteral("Zelvo0205")},
                  {QStringLiteral("FTableName"), table}};
}

// H is both the FTableType value of header fields and the key under which GenerateTableTexts
// stores the header table text in tables.
const QString H = QStringLiteral("FTableName");

// Three header fields. VKI becomes the key column only when withKey sets FIsSetFiled. FName, with
// FLong 50, becomes nvarchar(50) NULL. FQty is a required Int formatted 0.00, so it becomes
// Decimal(18,2) NOT NULL with a zero default.
DefRows GoodsFields(bool withKey)
{
    return {Field(H, 1, QStringLiteral("VKI"), QStringLiteral("uniqueidentifier"),
                  {{QStringLiteral("FIsSetFiled"), withKey}}),
            Field(H, 2, QStringLiteral("FName"), QStringLiteral("String"), {{QStringLiteral("FLong"), 50}}),
            Field(H, 3, QStringLiteral("FQty"), QStringLiteral("Int"),
                  {{QStringLiteral("FFormatStr"), QStringLiteral("0.00")}, {QStringLiteral("FRequired"), true}})};
}

// The column part of a one-field table's text.
QString ColumnOf(const DefRow &field, const DefRows &all = {})
{
    // The class gets this one field as its field list; all stands for every class's fields, which
    // the generator searches when it resolves lookups.
    const QString text = GenerateTableTexts(GoodsClass(), {field}, all).tables.value(H);
    // Columns start after the "\r\n(" that follows CREATE TABLE, so adding 3 skips those
    // characters. For "...[Goods]\r\n([F] [int]  NULL ,", open points at "[F]".
    const qsizetype open = text.indexOf(QLatin1String("\r\n(")) + 3;
    // Cuts up to the first " NULL" after open, which also stops before " NOT NULL". Only the name
    // and type remain: from "[F] [int]  NULL" it keeps "[F] [int] ", one of the two blanks being
    // eaten by " NULL".
    return text.mid(open, text.indexOf(QLatin1String(" NULL"), open) - open);
}

} // namespace

// With VKI marked as key, the table ends with a clustered PK_<table> constraint. The history table
// copies the columns under <table>Version, puts a 12-long FVersion column first, keys on FVersion
// then VKI, renames the default constraint after itself and ends with GO.
TEST(TableTexts, KeyedTableAndItsHistoryTable)
{
    const ClassTableTexts t = GenerateTableTexts(GoodsClass(), GoodsFields(true), {});
    EXPECT_EQ(
        t.tables.value(H),
        QStringLiteral(
            "CREATE TABLE [dbo].[Goods]\r\n([VKI] [uniqueidentifier]  NOT NULL ,\r\n [FName] [nvarchar](50)  NULL ,\r\n"
            " [FQty] [Decimal](18,2)  NOT NULL CONSTRAINT DF_Goods_FQty DEFAULT ((0)),\r\n"
            "  CONSTRAINT [PK_Goods] PRIMARY KEY CLUSTERED\r\n ([VKI] ASC\r\n)WITH (IGNORE_DUP_KEY = OFF) ON [PRIMARY]\r\n"
            ") ON [PRIMARY] "));
    EXPECT_EQ(
        HistoryTexts(t.historyCollection),
        QStringLiteral("CREATE TABLE [dbo].[GoodsVersion]\r\n([FVersion] [nvarchar](12)  NOT NULL ,\r\n"
                       " [VKI] [uniqueidentifier]  NOT NULL ,\r\n [FName] [nvarchar](50)  NULL ,\r\n"
                       " [FQty] [Decimal](18,2)  NOT NULL CONSTRAINT DF_GoodsVersion_FQty DEFAULT ((0)),\r\n"
                       "  CONSTRAINT [PK_GoodsVersion] PRIMARY KEY CLUSTERED\r\n ( [FVersion] ASC,\r\n  [VKI] ASC\r\n)"
                       "WITH (IGNORE_DUP_KEY = OFF) ON [PRIMARY]\r\n) ON [PRIMARY] \r\nGO"));
    // Well-formed fields raise no warnings; compare the slot with no fields below, which raises
    // one.
    EXPECT_TRUE(t.warnings.isEmpty());
}

// Without a key there is no constraint block, so the text closes with "\r\n )" straight after the
// last column and its clause.
TEST(TableTexts, TableWithoutKeyEndsAfterItsLastColumn)
{
    DefRows fields = GoodsFields(false);
    EXPECT_TRUE(
        GenerateTableTexts(GoodsClass(), fields, {}).tables.value(H).endsWith(QStringLiteral("DEFAULT ((0))\r\n )")));
    // Dropping FQty leaves FName last, so the text now ends right after its NULL. The comma that
    // follows the other columns is not written after the last one.
    fields.removeLast();
    EXPECT_TRUE(GenerateTableTexts(GoodsClass(), fields, {}).tables.value(H).endsWith(QStringLiteral("NULL\r\n )")));
    // A slot with a table name and no fields: an empty column list, and a warning.
    const ClassTableTexts empty = GenerateTableTexts(GoodsClass(), {}, {});
    EXPECT_EQ(empty.tables.value(H), QStringLiteral("CREATE TABLE [dbo].[Goods]\r\n()"));
    EXPECT_EQ(empty.warnings.size(), 1);
}

// A number column whose definition's default is a number starts from it in the table,
// required or not; a default that is no number, or a text column, gives no clause.
TEST(TableTexts, NumberColumnsKeepTheirNumberDefault)
{
    // Each case gives a data type, the Fdefault text, the required flag and the tail expected
    // after the column's type.
    const struct {
        const char *type, *fdefault;
        bool required;
        const char *tail;
    } cases[] = {
        {"Int", "0", false, " NULL CONSTRAINT DF_Goods_F DEFAULT ((0)),"},
        {"Int", "5", true, " NOT NULL CONSTRAINT DF_Goods_F DEFAULT ((5)),"},
        {"Int", "", true, " NOT NULL CONSTRAINT DF_Goods_F DEFAULT ((0)),"},
        {"Int", "", false, " NULL ,"},
        {"Int", "Today()", false, " NULL ,"},
        {"String", "0", false, " NULL ,"},
    };
    for (const auto &c : cases) {
        const DefRow field = Field(H, 1, QStringLiteral("F"), QString::fromLatin1(c.type),
                                   {{QStringLiteral("FFormatStr"), QStringLiteral("0.00")},
                                    {QStringLiteral("FLong"), 10},
                                    {QStringLiteral("Fdefault"), QString::fromLatin1(c.fdefault)},
                                    {QStringLiteral("FRequired"), c.required}});
        // A key field comes ahead so that F is never the last column and is always followed by a
        // comma. This makes every expected tail end in "," or " ,".
        const DefRow key = Field(H, 0, QStringLiteral("VKI"), QStringLiteral("uniqueidentifier"),
                                 {{QStringLiteral("FIsSetFiled"), true}});
        const QString text = GenerateTableTexts(GoodsClass(), {key, field}, {}).tables.value(H);
        // The tail plus the line break pins the whole end of F's line, so any extra clause after
        // DEFAULT or NULL would fail the check.
        EXPECT_TRUE(text.contains(QString::fromLatin1(c.tail) + QStringLiteral("\r\n")))
            << c.type << " " << c.fdefault << ": " << text.toStdString();
    }
}

// The column type follows from the data type, the format and the combo keys. Five decimals give
// Float; two decimals, even with a negative section, give Decimal(18,2); "0" gives int; "*" on a
// String gives varbinary; True/False keys give bit. "0\r\n1" and "A\r\n1" give Int, while "1\r\nA"
// gives nvarchar.
TEST(TableTexts, ColumnTypesByFormatComboKeysAndLookups)
{
    const struct {
        const char *type, *format, *keys, *column;
    } cases[] = {
        {"Price", "#,##0.00", "", "[F] [Decimal](18,2) "}, {"Int", "0.00000", "", "[F] [Float] "},
        {"Int", "0.00;-0.00", "", "[F] [Decimal](18,2) "}, {"Int", "0", "", "[F] [int] "},
        {"String", "*", "", "[F] [varbinary](20) "},       {"ComboBox", "", "0\r\n1", "[F] [Int]"},
        {"ComboBox", "", "True\r\nFalse", "[F] [bit]"},    {"ComboBox", "", "A\r\n1", "[F] [Int]"},
        {"ComboBox", "", "1\r\nA", "[F] [nvarchar](20) "}, {"DateTime", "", "", "[F] [DateTime] "},
    };
    // FLong 20 is the length that the nvarchar(20) and varbinary(20) cases carry.
    for (const auto &c : cases)
        EXPECT_EQ(ColumnOf(Field(H, 1, QStringLiteral("F"), QString::fromUtf8(c.type),
                                 {{QStringLiteral("FFormatStr"), QString::fromUtf8(c.format)},
                                  {QStringLiteral("FComboBoxKey"), QString::fromUtf8(c.keys)},
                                  {QStringLiteral("FLong"), 20}})),
                  QString::fromUtf8(c.column))
            << c.type << " " << c.format << " " << c.keys;
}

TEST(TableTexts, LookupsStoreTheTypeOfTheKeyTheyFollow)
{
    // Class 300 keys on a price formatted 0.00;-0.00 and a "LookUP" field onto class 301.
    const DefRows all{
        DefRow{{QStringLiteral("FID"), 300},
               {QStringLiteral("FFiled"), QStringLiteral("K")},
               {QStringLiteral("FDataType"), QStringLiteral("Price")},
               {QStringLiteral("FFormatStr"), QStringLiteral("0.00;-0.00")}},
        DefRow{{QStringLiteral("FID"), 300},
               {QStringLiteral("FFiled"), QStringLiteral("L")},
               {QStringLiteral("FDataType"), QStringLiteral("LookUP")},
               {QStringLiteral("FLookUpTableID"), 301},
               {QStringLiteral("FKeyFiled"), QStringLiteral("M")}},
        // 302.A and 302.B follow each other: the chain ends without a column.
        DefRow{{QStringLiteral("FID"), 302},
               {QStringLiteral("FFiled"), QStringLiteral("A")},
               {QStringLiteral("FDataType"), QStringLiteral("LookUP")},
               {QStringLiteral("FLookUpTableID"), 302},
               {QStringLiteral("FKeyFiled"), QStringLiteral("B")}},
        DefRow{{QStringLiteral("FID"), 302},
               {QStringLiteral("FFiled"), QStringLiteral("B")},
               {QStringLiteral("FDataType"), QStringLiteral("LookUP")},
               {QStringLiteral("FLookUpTableID"), 302},
               {QStringLiteral("FKeyFiled"), QStringLiteral("A")}},
    };
    // A header field F of the given lookup type, pointing at the key field named key of class id
    // in all.
    const auto lookup = [](const char *type, int id, const char *key) {
        return Field(H, 1, QStringLiteral("F"), QString::fromUtf8(type),
                     {{QStringLiteral("FLookUpTableID"), id}, {QStringLiteral("FKeyFiled"), QString::fromUtf8(key)}});
    };
    // F follows K, the price of class 300, and is stored as numeric(18,8).
    EXPECT_EQ(ColumnOf(lookup("LookUP", 300, "K"), all), QStringLiteral("[F] [numeric](18,8) "));
    // True when the table text is just the empty column list, meaning F produced no column at all.
    const auto noColumn = [&](const DefRow &f) {
        return GenerateTableTexts(GoodsClass(), {f}, all).tables.value(H) ==
               QStringLiteral("CREATE TABLE [dbo].[Goods]\r\n()");
    };
    EXPECT_TRUE(noColumn(lookup("TreeLookUP", 300, "L"))); // the key is itself a lookup
    EXPECT_TRUE(noColumn(lookup("LookUP", 302, "A")));     // a cycle
    // StorLookUP and Select fields get no column even though no target is given.
    EXPECT_TRUE(noColumn(Field(H, 1, QStringLiteral("F"), QStringLiteral("StorLookUP"))));
    EXPECT_TRUE(noColumn(Field(H, 1, QStringLiteral("F"), QStringLiteral("Select"))));
    // A second lookup field of the same name in the same table adds nothing.
    const QString twice =
        GenerateTableTexts(GoodsClass(), {lookup("LookUP", 300, "K"), lookup("LookUP", 300, "K")}, all).tables.value(H);
    // The repeated lookup named F is dropped rather than written twice, so "[F]" occurs once.
    EXPECT_EQ(twice.count(QStringLiteral("[F]")), 1);
}

// The class's table name is trimmed, and a trailing _V is dropped for the table and history names.
// The default-constraint names, though, keep the trimmed name with _V: DF_Goods_V_FQty and
// DF_Goods_VVersion_FQty.
TEST(TableTexts, NameWithViewSuffixAndBlanks)
{
    const ClassTableTexts t = GenerateTableTexts(GoodsClass(QStringLiteral(" Goods_V ")), GoodsFields(true), {});
    EXPECT_TRUE(t.tables.value(H).startsWith(QStringLiteral("CREATE TABLE [dbo].[Goods]\r\n")));
    EXPECT_TRUE(t.tables.value(H).contains(QStringLiteral("DF_Goods_V_FQty")));
    EXPECT_TRUE(t.historyCollection.contains(QStringLiteral("[dbo].[GoodsVersion]")));
    EXPECT_TRUE(t.historyCollection.contains(QStringLiteral("DF_Goods_VVersion_FQty")));
}

// Each row is selected as table.field. A lookup with FLookUpFags adds its display field under the
// FVFieldName alias, taken from a left join on the lookup table's _V view; the view is aliased
// T<class id><field> and the raw column is kept after it. A Select row writes its FDisplayFiled as
// an expression named after FFiled, and FVFieldName renames a plain field.
TEST(ViewTexts, LookupsJoinOnceAndSelectedFieldsKeepTheirNames)
{
    const DefRows rows{
        DefRow{{QStringLiteral("FFiled"), QStringLiteral("VKI")},
               {QStringLiteral("FDataType"), QStringLiteral("uniqueidentifier")}},
        DefRow{{QStringLiteral("FFiled"), QStringLiteral("FUnit")},
               {QStringLiteral("FDataType"), QStringLiteral("LookUP")},
               {QStringLiteral("FLookUpTableID"), 12},
               {QStringLiteral("FDisplayFiled"), QStringLiteral("FName")},
               {QStringLiteral("FKeyFiled"), QStringLiteral("FNumber")},
               {QStringLiteral("FVFieldName"), QStringLiteral("FUnitName")},
               {QStringLiteral("FLookUpTableName"), QStringLiteral("Unit")},
               {QStringLiteral("FLookUpFags"), true}},
        DefRow{{QStringLiteral("FFiled"), QStringLiteral("FCalc")},
               {QStringLiteral("FDataType"), QStringLiteral("Select")},
               {QStringLiteral("FDisplayFiled"), QStringLiteral("1+1")}},
        DefRow{{QStringLiteral("FFiled"), QStringLiteral("FName")},
               {QStringLiteral("FVFieldName"), QStringLiteral("GoodsName")}},
    };
    EXPECT_EQ(
        GenerateViewText(QStringLiteral("Goods"), rows),
        QStringLiteral(
            " CREATE  VIEW [Goods_V] AS Select Goods.VKI,T12FUnit.FName AS FUnitName,Goods.FUnit,1+1 as FCalc,"
            "Goods.FName AS GoodsName From Goods Left Outer Join Unit_V T12FUnit ON Goods.FUnit = T12FUnit.FNumber"));
    // A table name with database and schema parts is used whole as the column prefix and FROM
    // source, but the view is named from its last part only: Goods_V.
    EXPECT_EQ(GenerateViewText(QStringLiteral("DB1.dbo.Goods"), {rows.first()}),
              QStringLiteral(" CREATE  VIEW [Goods_V] AS Select DB1.dbo.Goods.VKI From DB1.dbo.Goods"));
    // The view wins over the history texts; without either ViewSQL is empty.
    EXPECT_EQ(ChooseViewSql(true, QStringLiteral("V"), true, QStringLiteral("\r\nGO\r\nH")), QStringLiteral("V"));
    // Without a view, the history texts are used: the leading "\r\nGO\r\n" is gone and "\r\nGO" is
    // appended, so "\r\nGO\r\nH" becomes "H\r\nGO".
    EXPECT_EQ(ChooseViewSql(false, QString(), true, QStringLiteral("\r\nGO\r\nH")), QStringLiteral("H\r\nGO"));
    EXPECT_EQ(ChooseViewSql(false, QString(), false, QStringLiteral("\r\nGO\r\nH")), QString());
}

namespace {

// One field of the Bill class for report texts. FTableNames joins "Bill" with the slot type minus
// its first letter, so FCdss gives BillCdss, while the header slot gives plain Bill. Detail rows
// link to the header through MASVKI = VKI. The FCdss2 link keys stay empty unless overridden.
DefRow ReportRow(const QString &type, int index, const QString &field, const QString &desc,
                 std::initializer_list<QPair<QString, QVariant>> more = {})
{
    DefRow r{{QStringLiteral("FTableType"), type},
             {QStringLiteral("FTableName"), QStringLiteral("Bill")},
             {QStringLiteral("FTableNames"),
              type == QLatin1String("FTableName") ? QStringLiteral("Bill") : QStringLiteral("Bill") + type.mid(1)},
             {QStringLiteral("FCdss"), QStringLiteral("BillCdss")},
             {QStringLiteral("FCdss2"), QStringLiteral("BillCdss2")},
             {QStringLiteral("FCdssMaster"), QStringLiteral("Ds1")},
             {QStringLiteral("FCdssIndexField"), QStringLiteral("MASVKI;FEntryID")},
             {QStringLiteral("FCdssMasterField"), QStringLiteral("VKI")},
             {QStringLiteral("FCdss2Master"), QString()},
             {QStringLiteral("FCdss2IndexField"), QString()},
             {QStringLiteral("FCdss2MasterField"), QString()},
             {QStringLiteral("FIndex"), index},
             {QStringLiteral("FFiled"), field},
             {QStringLiteral("FFiledDesc"), desc},
             {QStringLiteral("FDataType"), QStringLiteral("String")},
             {QStringLiteral("FIsEditer"), true}};
    for (const auto &m : more)
        r.set(m.first, m.second);
    return r;
}

// A LookUP field onto class classId's table, showing its FName and joining on its FNumber.
DefRow LookupRow(const QString &type, int index, const QString &field, const QString &desc, int classId,
                 const QString &table)
{
    return ReportRow(type, index, field, desc,
                     {{QStringLiteral("FDataType"), QStringLiteral("LookUP")},
                      {QStringLiteral("FLookUpTableID"), classId},
                      {QStringLiteral("FLookUpTableName"), table},
                      {QStringLiteral("FDisplayFiled"), QStringLiteral("FName")},
                      {QStringLiteral("FKeyFiled"), QStringLiteral("FNumber")}});
}

// SYS is the database that lookups onto classes below 100 are read from. A filled problem fails
// the test but still returns the text.
QString Report(const DefRows &rows)
{
    QString problem;
    const QString text = BuildReportText(rows, QStringLiteral("SYS"), &problem);
    EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
    return text;
}

} // namespace

// The header is aliased FTableName, and each lookup adds a left join aliased T<class id><field>.
// Class 12 is below 100, so it is read from [SYS].dbo, while class 103 is not qualified. WHERE
// ends at the %S placeholder and the text ends in "\n".
TEST(ReportTexts, HeaderOnlyClassGivesOneStatement)
{
    EXPECT_EQ(
        Report({ReportRow(H, 1, QStringLiteral("FBillNo"), QStringLiteral("单号")),
                LookupRow(H, 2, QStringLiteral("FCust"), QStringLiteral("客户"), 103, QStringLiteral("Customer")),
                LookupRow(H, 3, QStringLiteral("FUnit"), QStringLiteral("单位"), 12, QStringLiteral("Unit"))}),
        QStringLiteral(
            " Select FTableName.FBillNo AS [单号],T103FCust.FName AS [客户],T12FUnit.FName AS [单位] FROM Bill AS FTableName"
            " Left Outer Join Customer T103FCust ON FTableName.FCust = T103FCust.FNumber"
            " Left Outer Join [SYS].dbo.Unit T12FUnit ON FTableName.FUnit = T12FUnit.FNumber WHERE FTableName.%S\n"));
}

// The header statement and the detail statement are separated by "\r\n GO \r\n". The detail joins
// Bill on the first FCdssIndexField part MASVKI = VKI and is ordered by both index fields. The two
// lookups onto class 102 get separate aliases, T102FItem and T102FItem2.
TEST(ReportTexts, DetailJoinsTheHeaderAndTwoLookupsOfOneClassGetTwoJoins)
{
    const QString text = Report({ReportRow(H, 1, QStringLiteral("FBillNo"), QStringLiteral("单号")),
                                 LookupRow(QStringLiteral("FCdss"), 1, QStringLiteral("FItem"), QStringLiteral("物料"),
                                           102, QStringLiteral("Item")),
                                 LookupRow(QStringLiteral("FCdss"), 2, QStringLiteral("FItem2"), QStringLiteral("替代"),
                                           102, QStringLiteral("Item"))});
    EXPECT_EQ(
        text,
        QStringLiteral(
            " Select FTableName.FBillNo AS [单号] FROM Bill AS FTableName WHERE FTableName.%S\r\n GO \r\n"
            " Select T102FItem.FName AS [物料],T102FItem2.FName AS [替代] FROM BillCdss AS FCdss INNER JOIN Bill AS FTableName"
            " ON FCdss.MASVKI = FTableName.VKI Left Outer Join Item T102FItem ON FCdss.FItem = T102FItem.FNumber"
            " Left Outer Join Item T102FItem2 ON FCdss.FItem2 = T102FItem2.FNumber WHERE FTableName.%S\r\n"
            " Order By FCdss.MASVKI,FCdss.FEntryID\n"));
}

// Each key is paired with the text on the same line, and the keys True and False are compared as
// '1' and '0'. Two keys with only one text make ComboMapping return false; BuildReportText then
// returns empty text and fills problem.
TEST(ReportTexts, ComboMappingReplacesTrueAndFalseAndRefusesMissingTexts)
{
    QString mapping;
    ASSERT_TRUE(ComboMapping(QStringLiteral("FCdss.FFlag"), QStringLiteral("True\r\nFalse"), QStringLiteral("是\r\n否"),
                             QStringLiteral("标志"), &mapping));
    EXPECT_EQ(mapping,
              QStringLiteral(",CASE WHEN FCdss.FFlag='1' THEN '是'WHEN FCdss.FFlag='0' THEN '否' END AS [标志]"));
    EXPECT_FALSE(ComboMapping(QStringLiteral("F"), QStringLiteral("1\r\n2"), QStringLiteral("一"), QStringLiteral("c"),
                              &mapping));
    QString problem;
    EXPECT_TRUE(BuildReportText({ReportRow(H, 1, QStringLiteral("F"), QStringLiteral("c"),
                                           {{QStringLiteral("FDataType"), QStringLiteral("ComboBox")},
                                            {QStringLiteral("FComboBoxKey"), QStringLiteral("1\r\n2")},
                                            {QStringLiteral("FComboBoxStr"), QStringLiteral("一")}})},
                                QStringLiteral("SYS"), &problem)
                    .isEmpty());
    EXPECT_FALSE(problem.isEmpty());
    // A caption holding "]" stays one bracketed name.
    ASSERT_TRUE(ComboMapping(QStringLiteral("F"), QStringLiteral("1"), QString(), QStringLiteral("a]b"), &mapping));
    EXPECT_TRUE(mapping.endsWith(QStringLiteral("[a]]b]")));
}

TEST(ReportTexts, SubDetailGivesItsOwnAndTheCombinedStatement)
{
    // A sub-detail field whose FCdss2 rows link to the FCdss detail through EntryVKI = VKI.
    auto sub = [](int index, const QString &field, const QString &desc) {
        return ReportRow(QStringLiteral("FCdss2"), index, field, desc,
                         {{QStringLiteral("FCdss2Master"), QStringLiteral("Dss")},
                          {QStringLiteral("FCdss2IndexField"), QStringLiteral("EntryVKI")},
                          {QStringLiteral("FCdss2MasterField"), QStringLiteral("VKI")}});
    };
    const QString text =
        Report({ReportRow(H, 1, QStringLiteral("FBillNo"), QStringLiteral("单号")),
                sub(1, QStringLiteral("FSize"), QStringLiteral("尺码")),
                ReportRow(QStringLiteral("FCdss"), 1, QStringLiteral("FQty"), QStringLiteral("数量"))});
    // The text holds three GO separators between its statements, one of which combines the
    // sub-detail with the detail.
    EXPECT_EQ(text.count(QStringLiteral(" GO ")), 3);
    // The combined statement right-joins the detail onto the sub-detail, then inner-joins the
    // header. Captions are prefixed with their slot name, FCdss2 or FCdss.
    EXPECT_TRUE(text.contains(
        QStringLiteral(" Select FCdss2.FSize AS [FCdss2尺码],FCdss.FQty AS [FCdss数量] FROM BillCdss2 AS FCdss2"
                       " RIGHT JOIN BillCdss as FCdss ON FCdss2.EntryVKI=FCdss.VKI INNER JOIN Bill AS FTableName"
                       " ON FCdss.MASVKI = FTableName.VKI WHERE FTableName.%S\r\n")))
        << text.toStdString();
}

TEST(DefinitionRules, LookupIdsTargetsAndNames)
{
    // Negative lookup ids name internal datasets, from Cds1 for -1 to CdssQ5 for -9; a positive id
    // names none.
    EXPECT_EQ(InternalLookupDataset(-1), QStringLiteral("Cds1"));
    EXPECT_EQ(InternalLookupDataset(-5), QStringLiteral("CdssQ"));
    EXPECT_EQ(InternalLookupDataset(-8), QStringLiteral("Cdss6"));
    EXPECT_EQ(InternalLookupDataset(-9), QStringLiteral("CdssQ5"));
    EXPECT_EQ(InternalLookupDataset(7), QString());
    // Classes below 100 go to the first database and those from 100 on go to the second.
    EXPECT_EQ(TargetDatabase(99, QStringLiteral("S"), QStringLiteral("C")), QStringLiteral("S"));
    EXPECT_EQ(TargetDatabase(100, QStringLiteral("S"), QStringLiteral("C")), QStringLiteral("C"));
    // Keeps the prefix before the first digit; a text that starts with a digit gives an empty
    // prefix.
    EXPECT_EQ(LeadingNonDigits(QStringLiteral("RILO0101")), QStringLiteral("RILO"));
    EXPECT_EQ(LeadingNonDigits(QStringLiteral("RILO")), QStringLiteral("RILO"));
    EXPECT_EQ(LeadingNonDigits(QStringLiteral("0101")), QString());
    EXPECT_TRUE(TableNameProblem(QStringLiteral("Goods_V")).isEmpty());
    EXPECT_FALSE(TableNameProblem(QStringLiteral("T_Item")).isEmpty());
    // The lowercase "lookup" maps to index 4.
    EXPECT_EQ(DataTypeIndex(QStringLiteral("lookup")), 4);
}

TEST(PublishTexts, ColumnDefinitionsAndRowStatementsAreCutAndQuoted)
{
    const QString text = GenerateTableTexts(GoodsClass(), GoodsFields(true), {}).tables.value(H);
    // ColumnDefinition cuts one column's line out of a table text without its trailing comma. With
    // true, it also drops the CONSTRAINT ... DEFAULT clause; a column not in the text gives an
    // empty string.
    EXPECT_EQ(ColumnDefinition(text, QStringLiteral("FQty"), false),
              QStringLiteral("[FQty] [Decimal](18,2)  NOT NULL CONSTRAINT DF_Goods_FQty DEFAULT ((0))"));
    EXPECT_EQ(ColumnDefinition(text, QStringLiteral("FQty"), true), QStringLiteral("[FQty] [Decimal](18,2)  NOT NULL"));
    EXPECT_EQ(ColumnDefinition(text, QStringLiteral("FName"), false), QStringLiteral("[FName] [nvarchar](50)  NULL"));
    EXPECT_EQ(ColumnDefinition(text, QStringLiteral("Missing"), false), QString());
    // The single quote in M'1 is doubled inside its SQL literal, which becomes 'M''1'.
    EXPECT_EQ(
        BillNoRowInsert(QStringLiteral("M'1"), QStringLiteral("XS"), QStringLiteral("YYYY"), QStringLiteral("0000")),
        QStringLiteral(
            "INSERT INTO t_BillNO\r\n(FModuleID, FBillName, FTYPES, FNOFormat)\r\nVALUES     ('M''1', 'XS', 'YYYY', '0000')"));
    // The name is bracketed with its "]" doubled, inside an N'' literal; isnull turns a missing
    // object into -1.
    EXPECT_EQ(ExistenceQuery(QStringLiteral("a]b")), QStringLiteral("Select isnull(OBJECT_ID(N'[a]]b]'),-1)"));
    EXPECT_TRUE(SystemTables().last().text.contains(QStringLiteral("[LookDate] [datetime] NULL")));
}
