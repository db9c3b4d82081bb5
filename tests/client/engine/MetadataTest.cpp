// Parameter texts, replace-all, stored-field lists, and the module lookups
// with the proxy's table-name cache, against the demo account.
#include "DemoFixture.h"

#include "dataset/DataSet.h"
#include "dataset/Packet.h"
#include "engine/DefinitionMemo.h"
#include "engine/MetadataLookups.h"
#include "engine/RequiredFieldMessage.h"

// The value runs from just after "Key:" to the next comma: with no comma after it the result is
// empty, the match is case-sensitive ("qty" does not match "Qty"), it may contain colons, and
// "SumField" is first found inside "USumField".
TEST(ParameterTexts, FirstOccurrenceUpToItsComma)
{
    const struct {
        const char *text, *key, *value;
    } cases[] = {
        {"Qty:5,Price:3,", "Price", "3"},
        {"Qty:5", "Qty", ""},
        {"Qty:5,", "Missing", ""},
        {"USumField:a,SumField:b,", "SumField", "a"},
        {"Filter:a:b,", "Filter", "a:b"},
        {"Key:,", "Key", ""},
        {"qty:5,", "Qty", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GetParamValue(QString::fromUtf8(c.text), QString::fromUtf8(c.key)), QString::fromUtf8(c.value))
            << c.text;
}

// The colon-led search against the plain search for "Key:", over every text made of up to
// four pieces: keys inside longer keys, keys without a colon or a comma, empty values.
TEST(ParameterTexts, ValuesAreThoseOfThePlainSearch)
{
    // Reference search: the first "Key:", then up to the next comma, and empty when either the key
    // or that comma is missing.
    const auto plain = [](const QString &text, const QString &key) {
        const qsizetype at = text.indexOf(key + QLatin1Char(':'));
        if (at < 0)
            return QString();
        const qsizetype from = at + key.size() + 1;
        const qsizetype comma = text.indexOf(QLatin1Char(','), from);
        return comma < 0 ? QString() : text.mid(from, comma - from);
    };
    // The pieces combine into keys nested in longer keys ("SQty:" holds "Qty:"), bare colons and
    // commas, and values that are empty or end without a comma.
    const QStringList pieces = {QStringLiteral("Qty"), QStringLiteral(":"),     QStringLiteral(","),
                                QStringLiteral("5"),   QStringLiteral("SQty:"), QStringLiteral("Qty:")};
    // Each round appends every piece to each text added in the round before ([from, to)), so the
    // list holds every concatenation of up to four pieces: 1 + 6 + 36 + 216 + 1296 = 1555 texts.
    QStringList texts = {QString()};
    for (int length = 0, from = 0; length < 4; ++length) {
        const qsizetype to = texts.size();
        for (qsizetype i = from; i < to; ++i)
            for (const QString &piece : pieces)
                texts.append(texts[i] + piece);
        from = to;
    }
    for (const QString &text : texts)
        for (const char *latin1 : {"Qty", "SQty", "Q:", ""}) {
            const QString key = QString::fromLatin1(latin1);
            EXPECT_EQ(GetParamValue(text, key), plain(text, key)) << text.toStdString() << " / " << latin1;
            // The QLatin1StringView overload must give exactly the same answers as the QString
            // one.
            EXPECT_EQ(GetParamValue(text, QLatin1StringView(latin1)), plain(text, key))
                << text.toStdString() << " / " << latin1;
        }
}

// Replacement repeats until Old no longer occurs: ",,," becomes ",," after one pass and "," after
// the next; an Old that does not occur, or an empty Old, leaves the text unchanged.
TEST(ParameterTexts, ReplaceAllRescansAndEnds)
{
    EXPECT_EQ(ReplaceAllStr(QStringLiteral("a/b/c"), QStringLiteral("/"), QStringLiteral(",")),
              QStringLiteral("a,b,c"));
    EXPECT_EQ(ReplaceAllStr(QStringLiteral(",,,"), QStringLiteral(",,"), QStringLiteral(",")), QStringLiteral(","));
    EXPECT_EQ(ReplaceAllStr(QStringLiteral("abc"), QStringLiteral("x"), QStringLiteral("y")), QStringLiteral("abc"));
    EXPECT_EQ(ReplaceAllStr(QStringLiteral("abc"), QString(), QStringLiteral("y")), QStringLiteral("abc"));
    // New containing Old would never end when searched again: one pass.
    EXPECT_EQ(ReplaceAllStr(QStringLiteral("a-a"), QStringLiteral("a"), QStringLiteral("aa")), QStringLiteral("aa-aa"));
}

// Expected ",A,B": each name is led by a comma, the second A adds nothing, the Select row is left
// out, and H belongs to another table type; a type with no rows gives an empty text.
TEST(ParameterTexts, StoredFieldsOfATableTypeOnceEach)
{
    vk::Packet cds;
    cds.fields = {vk::FieldDef(QStringLiteral("FTableType"), vk::FieldType::WideString, 20),
                  vk::FieldDef(QStringLiteral("FFiled"), vk::FieldType::WideString, 20),
                  vk::FieldDef(QStringLiteral("FDataType"), vk::FieldType::WideString, 20)};
    for (const auto &r : {std::array<const char *, 3>{"FCdss", "A", "Int"},
                          {"FCdss", "B", "String"},
                          {"FCdss", "A", "Int"},
                          {"FCdss", "S", "Select"},
                          {"FTableName", "H", "Int"}})
        cds.rows.append(
            {vk::RowState::Unmodified, {QString::fromUtf8(r[0]), QString::fromUtf8(r[1]), QString::fromUtf8(r[2])}});
    // The definitions travel as a binary packet wrapped in a byte Variant, the form
    // GetTableFieldList reads.
    const vk::Variant packet = vk::Variant::fromBytes(vk::writeBinaryPacket(cds));
    EXPECT_EQ(GetTableFieldList(QStringLiteral("FCdss"), packet), QStringLiteral(",A,B"));
    EXPECT_EQ(GetTableFieldList(QStringLiteral("FCdss3"), packet), QString());
}

// The one walk over the open definitions gives every asked type the list the packet gives it:
// fields once each (a comma in a name included), choosers left out, Nulls, types asked but absent,
// and nothing at all when a column is missing or the dataset is closed.
TEST(ParameterTexts, StoredFieldListsOfSeveralTypesAreThoseOfEachType)
{
    // Builds the same definition rows with or without the FDataType column, so both the normal
    // case and the missing-column case come from one table.
    const auto packetOf = [](bool withDataType) {
        vk::Packet cds;
        cds.fields = {vk::FieldDef(QStringLiteral("FTableType"), vk::FieldType::WideString, 20),
                      vk::FieldDef(QStringLiteral("FFiled"), vk::FieldType::WideString, 20)};
        if (withDataType)
            cds.fields.append(vk::FieldDef(QStringLiteral("FDataType"), vk::FieldType::WideString, 20));
        const char *rows[][3] = {{"FCdss", "A", "Int"},
                                 {"FTableName", "H", "Int"},
                                 {"FCdss", "B", "String"},
                                 {"FCdss", "A", "Int"},
                                 {"FCdss", "S", "Select"},
                                 {"FCdss", "P", "SelectPrice"},
                                 {"FCdss2", "A,B", "String"},
                                 {"FCdss2", "A", "Int"},
                                 {"FCdss2", "B", "Int"},
                                 {"FCdss2", "A,B", "Int"},
                                 {"FCdss2", "", "Int"},
                                 {"FCdss2", nullptr, "Int"},
                                 {nullptr, "N", "Int"},
                                 {"FCdss4", "Z", nullptr},
                                 {"FTableName", "H2", "String"},
                                 {"fcdss", "a", "Int"},
                                 // A name holding a comma after names without: the list stands for both from there.
                                 {"FCdss3", "A", "Int"},
                                 {"FCdss3", "B", "Int"},
                                 {"FCdss3", "A,B", "Int"},
                                 {"FCdss3", "B,C", "Int"},
                                 {"FCdss3", "C", "Int"},
                                 {"FCdss3", "", "Int"},
                                 {"FCdss3", "D", "Int"},
                                 {"FCdss3", "D", "Int"}};
        // A nullptr cell becomes a Null Variant, giving rows with a Null type name, a Null field
        // name or a Null data type.
        for (const auto &r : rows) {
            vk::VariantList values;
            for (int i = 0; i < (withDataType ? 3 : 2); ++i)
                values.append(r[i] ? vk::Variant(QString::fromUtf8(r[i])) : vk::Variant::null());
            cds.rows.append({vk::RowState::Unmodified, values});
        }
        return vk::writeBinaryPacket(cds);
    };
    const QStringList types = {QStringLiteral("FCdss"), QStringLiteral("FCdss2"), QStringLiteral("FCdss3"),
                               QStringLiteral("FCdss4"), QStringLiteral("FTableName")};
    for (bool withDataType : {true, false}) {
        const QByteArray bytes = packetOf(withDataType);
        vk::DataSet definition;
        definition.setData(bytes);
        const QHash<QString, QString> lists = GetTableFieldLists(types, definition);
        // Every asked type gets an entry, including FCdss4, whose only row has a Null data type.
        EXPECT_EQ(lists.size(), types.size());
        EXPECT_EQ(lists.value(QStringLiteral("FCdss")), withDataType ? QStringLiteral(",A,B") : QString());
        // Read in order, A and B enter; "A,B" adds nothing because the list already reads ",A,B";
        // "B,C" is added, after which "C" is already covered; the empty name adds an empty entry;
        // and D enters once.
        EXPECT_EQ(lists.value(QStringLiteral("FCdss3")), withDataType ? QStringLiteral(",A,B,B,C,,D") : QString());
        // Each entry of the combined walk must equal what the single-type lookup gives for the
        // same bytes, with and without the data-type column.
        for (const QString &type : types)
            EXPECT_EQ(lists.value(type), GetTableFieldList(type, vk::Variant::fromBytes(bytes)))
                << type.toStdString() << withDataType;
    }
    // A closed, never-loaded DataSet yields empty lists instead of failing.
    EXPECT_EQ(GetTableFieldLists({QStringLiteral("FCdss")}, vk::DataSet()).value(QStringLiteral("FCdss")), QString());
}

// Both occurrences are replaced in the caller's own string; an empty Old leaves it as it was.
TEST(ParameterTexts, ReplaceAllInPlaceChangesTheCallersText)
{
    QString text = QStringLiteral("x=:A and y=:A");
    ReplaceAllInPlace(text, QStringLiteral(":A"), QStringLiteral("'1'"));
    EXPECT_EQ(text, QStringLiteral("x='1' and y='1'"));
    ReplaceAllInPlace(text, QString(), QStringLiteral("z"));
    EXPECT_EQ(text, QStringLiteral("x='1' and y='1'"));
}

// FFiledDesc supplies the captions used in the translated messages.
TEST(ParameterTexts, RequiredFieldErrorsNameTheFieldByItsCaption)
{
    vk::Packet cds;
    cds.fields = {vk::FieldDef(QStringLiteral("FTableType"), vk::FieldType::WideString, 20),
                  vk::FieldDef(QStringLiteral("FFiled"), vk::FieldType::WideString, 20),
                  vk::FieldDef(QStringLiteral("FFiledDesc"), vk::FieldType::WideString, 20)};
    for (const auto &r : {std::array<const char *, 3>{"FTableName", "NAME", "名称"},
                          {"FCdss", "FItem", "物料"},
                          {"FCdss2", "FItem", "子物料"}})
        cds.rows.append(
            {vk::RowState::Unmodified, {QString::fromUtf8(r[0]), QString::fromUtf8(r[1]), QString::fromUtf8(r[2])}});
    const QByteArray packet = vk::writeBinaryPacket(cds);
    // FCds1 and FMT1 have no rows of their own yet still get captions (the FTableName one and the
    // FCdss one), while FCdss2 gets its own; a field with no definition row, an unrelated error,
    // and an empty field name all pass through unchanged.
    const struct {
        const char *error, *type, *message;
    } cases[] = {
        {"Field 'NAME' must have a value", "FCds1", "\"名称\" 不可以为空值!"},
        {"Field 'FItem' must have a value", "FCdss", "\"物料\" 不可以为空值!"},
        {"Field 'FItem' must have a value", "FMT1", "\"物料\" 不可以为空值!"},
        {"Field 'FItem' must have a value", "FCdss2", "\"子物料\" 不可以为空值!"},
        {"Field 'FQty' must have a value", "FCdss", "Field 'FQty' must have a value"},
        {"Field value required.", "FCdss", "有必录字段值为空!"},
        {"Key violation.", "FCdss", "Key violation."},
        {"Field '' must have a value", "FCdss", "Field '' must have a value"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TranslateRequiredError(QString::fromUtf8(c.error), packet, QString::fromLatin1(c.type)),
                  QString::fromUtf8(c.message))
            << c.error << " " << c.type;
}

using ModuleLookups = DemoFixture;

// Each module's table names are loaded with a single query, so after the first lookup the other
// table types and the FID of the same module come from the proxy's cache.
TEST_F(ModuleLookups, TableNamesComeFromTheCacheAfterOneQueryPerModule)
{
    EXPECT_EQ(GetModuleTableName(*proxy_, QStringLiteral("Zelvo0201"), QStringLiteral("FCdss")),
              QStringLiteral("POOrderEntry"));
    // The request count is taken after the first lookup, so any later query made for module
    // Zelvo0201 would show up as a difference.
    const auto sent = proxy_->RequestCount();
    EXPECT_EQ(GetModuleTableName(*proxy_, QStringLiteral("Zelvo0201"), QStringLiteral("FTableName")),
              QStringLiteral("POOrder"));
    EXPECT_EQ(GetModuleTableFID(*proxy_, QStringLiteral("Zelvo0201"), QStringLiteral("FCdss")), 201);
    // A NULL table column is an empty name, not the master table.
    EXPECT_EQ(GetModuleTableName(*proxy_, QStringLiteral("Zelvo0201"), QStringLiteral("FCdss3")), QString());
    EXPECT_EQ(proxy_->RequestCount(), sent);
    // FID 203 is not yet cached, so this lookup costs exactly one request.
    EXPECT_EQ(GetModuleTableNameByFID(*proxy_, 203, QStringLiteral("FCdss")), QStringLiteral("SOOrderEntry"));
    EXPECT_EQ(proxy_->RequestCount(), sent + 1);
    EXPECT_EQ(GetModuleTableName(*proxy_, QStringLiteral("Zelvo0201"), QStringLiteral("FCdss")),
              QStringLiteral("POOrderEntry"));
    // A table type that is none of the seven answers the master table and does not grow the cache.
    EXPECT_EQ(GetModuleTableNameByFID(*proxy_, 203, QStringLiteral("Other")), QStringLiteral("SOOrder"));
    // The cache size is taken after "Other" has already been asked once; asking again must not add
    // an entry.
    const auto size = proxy_->TableNameCache->size();
    EXPECT_EQ(GetModuleTableNameByFID(*proxy_, 203, QStringLiteral("Other")), QStringLiteral("SOOrder"));
    EXPECT_EQ(proxy_->TableNameCache->size(), size);
    // An unknown module gives an empty name and an FID of 0 rather than throwing.
    EXPECT_EQ(GetModuleTableName(*proxy_, QStringLiteral("Nope"), QStringLiteral("FTableName")), QString());
    EXPECT_EQ(GetModuleTableFID(*proxy_, QStringLiteral("Nope"), QStringLiteral("FTableName")), 0);
}

TEST_F(ModuleLookups, UncachedLookupsAndTheActionLog)
{
    // These lookups read the database on each call; an unknown FID makes GetModuleNumber throw,
    // while GetBeforeSave returns an empty text.
    EXPECT_EQ(GetModuleNumber(203), QStringLiteral("Zelvo0301"));
    EXPECT_EQ(GetBillType(QStringLiteral("Zelvo0301")), QStringLiteral("标准单据"));
    EXPECT_TRUE(GetAfterSave(202).startsWith(QStringLiteral("UpdateSrurce(")));
    EXPECT_EQ(GetBeforeSave(999), QString());
    EXPECT_THROW(GetModuleNumber(999), std::runtime_error);
    // The remark contains an apostrophe, and it must come back unchanged from sysLog, read here
    // for the demo administrator user.
    EXPECT_TRUE(WriteSysLog(QStringLiteral("Zelvo0201"), QStringLiteral("审核"), 0, QStringLiteral("it's ok")));
    EXPECT_EQ(proxy_->GetVarDB(DBNAME, QStringLiteral("select FRemark from sysLog where FUserName = N'系统管理员'"))
                  .toString(),
              QStringLiteral("it's ok"));
}

TEST_F(ModuleLookups, KeptDefinitionAnswersArePerProxyAndForgottenOnPublish)
{
    const QString sql = QStringLiteral("select FFiled from TClassBillEntry");
    // The memo is fetched per proxy and database; list answers are kept by SQL text, and row
    // answers by database name as well.
    const std::shared_ptr<DefinitionMemo> memo = DefinitionMemo::Of(*proxy_, DBNAME);
    memo->keepList(sql, QStringLiteral("String FBillNo"));
    memo->keepRows(QStringLiteral("DEMOSYS"), sql, {{QStringLiteral("FBillNo")}});
    EXPECT_EQ(DefinitionMemo::Of(*proxy_, DBNAME)->list(sql), QStringLiteral("String FBillNo"));
    EXPECT_TRUE(DefinitionMemo::Of(*proxy_, DBNAME)->rows(QStringLiteral("DEMOSYS"), sql));
    EXPECT_FALSE(memo->rows(QStringLiteral("DEMODATA"), sql)) << "another database's answer";
    // Another connection (a new login, another server) asks again.
    const TKQWRef other(new TKQW);
    other.get()->Address = proxy_->Address;
    EXPECT_FALSE(DefinitionMemo::Of(*other.get(), DBNAME)->list(sql)) << "another proxy";
    // Publishing forgets them with the table names: the next save reads the definitions again.
    ClearModuleTableCache(*proxy_);
    EXPECT_FALSE(DefinitionMemo::Of(*proxy_, DBNAME)->list(sql));
    EXPECT_FALSE(DefinitionMemo::Of(*proxy_, DBNAME)->rows(QStringLiteral("DEMOSYS"), sql));
    // Another account's system database on the same proxy starts empty.
    DefinitionMemo::Of(*proxy_, DBNAME)->keepList(sql, QStringLiteral("String FBillNo"));
    EXPECT_FALSE(DefinitionMemo::Of(*proxy_, QStringLiteral("OTHERSYS"))->list(sql)) << "another account";
}
