// The defaults of a new line by their default texts, with a server that
// answers, one that does not, the key pool, and the header's defaults.
#include "BillLinesFixture.h"

#include <cmath>

namespace {

// Each field takes the default text of its name's row.
const std::pair<const char *, const char *> Defaults[] = {
    {"FDate", "Today()"},
    {"FTime", "Now()"},
    {"FUser", "User()"},
    {"VKI", "Newid()"},
    {"FBillNo", "GetBillNo()"},
    {"FMain", "GetMainField(Cds1:FNote)"},
    {"FMainNum", "GetMainField(Cds1:FAmount)"},
    {"FText", "固定"},
};

} // namespace

// Fixture giving the header and the Cdss detail datasets the fields the default texts name. Each
// detail field's tag is the position of its default text in the built bill's FDefaultTexts.
class LineDefaults : public BillLines {
protected:
    void SetUp() override
    {
        BillLines::SetUp();
        // The header carries FNote and FAmount so that GetMainField(Cds1:FNote) and
        // GetMainField(Cds1:FAmount) have header values to copy. FAmount is left empty in the
        // first test.
        vk::DataSet &head = bill->Cds1();
        head.createDataSet({{QStringLiteral("VKI"), vk::FieldType::String, 38},
                            {QStringLiteral("FInterID"), vk::FieldType::Integer},
                            {QStringLiteral("FStatus"), vk::FieldType::Integer},
                            {QStringLiteral("FUser"), vk::FieldType::String, 20},
                            {QStringLiteral("FNote"), vk::FieldType::String, 20},
                            {QStringLiteral("FAmount"), vk::FieldType::Float}});
        vk::DataSet &ds = *bill->DetailDataSet(QStringLiteral("Cdss"));
        ds.createDataSet({{QStringLiteral("FEntryID"), vk::FieldType::Integer},
                          {QStringLiteral("FDate"), vk::FieldType::DateTime},
                          {QStringLiteral("FTime"), vk::FieldType::DateTime},
                          {QStringLiteral("FUser"), vk::FieldType::String, 20},
                          {QStringLiteral("VKI"), vk::FieldType::String, 38},
                          {QStringLiteral("FBillNo"), vk::FieldType::String, 30},
                          {QStringLiteral("FMain"), vk::FieldType::String, 20},
                          {QStringLiteral("FMainNum"), vk::FieldType::Float},
                          {QStringLiteral("FText"), vk::FieldType::String, 20}});
        // The first test expects FEntryID to be unassigned while a line is being inserted, and
        // numbered 1, 2 in line order once posted.
        ds.setIndexFieldNames(QStringLiteral("FEntryID"));
        QStringList &texts = bill->Built().FDefaultTexts;
        // The tag is size() - 1 taken just after the append, so it points at the text just added
        // whatever the list held before.
        for (const auto &[field, text] : Defaults) {
            texts << QString::fromUtf8(text);
            ds.fieldByName(QString::fromLatin1(field)).setTag(static_cast<int>(texts.size()) - 1);
        }
    }
    // Both helpers read the current record of Cdss.
    vk::DataSet &Detail() { return *bill->DetailDataSet(QStringLiteral("Cdss")); }
    vk::Variant Value(const char *field) { return Detail().fieldByName(QString::fromLatin1(field)).value(); }
};

TEST_F(LineDefaults, EachDefaultTextFillsItsFieldAndServerValuesAreFetchedOnce)
{
    // Appending the header row is expected to fill VKI with "{HEAD}" and FUser with the fixture's
    // user, before any detail line exists.
    bill->Cds1().append();
    EXPECT_EQ(bill->Cds1().fieldByName(QStringLiteral("VKI")).asString(), QStringLiteral("{HEAD}"));
    EXPECT_EQ(bill->Cds1().fieldByName(QStringLiteral("FInterID")).asInteger(), 0);
    EXPECT_EQ(bill->Cds1().fieldByName(QStringLiteral("FStatus")).asInteger(), 0);
    EXPECT_EQ(bill->Cds1().fieldByName(QStringLiteral("FUser")).asString(), QStringLiteral(u"张三"));
    bill->Cds1().fieldByName(QStringLiteral("FNote")).setValue(QStringLiteral(u"备注一"));

    // Over the two lines, the date, clock and key-list calls stay at one each. Each line still
    // draws its own bill number (CG0007001, then CG0007002) and the next pooled key ({KEY-1-0},
    // then {KEY-1-1}).
    for (int line = 1; line <= 2; ++line) {
        SCOPED_TRACE(line);
        Detail().append();
        EXPECT_EQ(Value("FDate").toOleDate(), 46000);
        // A tolerance of 1/1440 of a day is one minute in OLE date units, so FTime must fall
        // within a minute of noon on day 46000.
        EXPECT_LT(std::fabs(Value("FTime").toOleDate() - 46000.5), 1.0 / 1440);
        EXPECT_EQ(Value("FUser").toString(), QStringLiteral(u"张三"));
        EXPECT_EQ(Value("VKI").toString(), QStringLiteral("{KEY-1-%1}").arg(line - 1));
        EXPECT_EQ(Value("FBillNo").toString(), QStringLiteral("CG000700%1").arg(line));
        EXPECT_EQ(Value("FMain").toString(), QStringLiteral(u"备注一"));
        EXPECT_EQ(Value("FMainNum").toDouble(), 0); // an empty numeric header field gives 0
        EXPECT_EQ(Value("FText").toString(), QStringLiteral(u"固定"));
        EXPECT_EQ(Value("FEntryID").isNullOrUnassigned(), true);
        Detail().post();
        EXPECT_EQ(Detail().fieldByName(QStringLiteral("FEntryID")).asInteger(), line);
    }
    EXPECT_EQ(proxy.dateCalls, 1);
    EXPECT_EQ(proxy.clockCalls, 1);
    EXPECT_EQ(proxy.listCalls, 1);
    EXPECT_EQ(proxy.billNoCalls, 2);
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(LineDefaults, ASilentServerIsAskedThreeTimesThenTheFieldsStayEmptyWithAMessage)
{
    // With a silent server, every server-backed default is tried three times and left empty. FUser
    // still fills, and no proxy counter tracks it.
    proxy.silent = true;
    Detail().append();
    for (const char *field : {"FDate", "FTime", "VKI", "FBillNo"})
        EXPECT_TRUE(Value(field).isNullOrUnassigned()) << field;
    EXPECT_EQ(Value("FUser").toString(), QStringLiteral(u"张三"));
    EXPECT_EQ(proxy.dateCalls, 3);
    EXPECT_EQ(proxy.clockCalls, 3);
    EXPECT_EQ(proxy.listCalls, 3);
    EXPECT_EQ(proxy.billNoCalls, 3);
    // One box names all four empty fields rather than one box per field.
    ASSERT_EQ(boxes.size(), 1);
    for (const char *field : {"FDate", "FTime", "VKI", "FBillNo"})
        EXPECT_TRUE(boxes.first().contains(QString::fromLatin1(field))) << boxes.first().toStdString();
    // Cancelling drops the unfilled line so the next append starts from a fresh record.
    Detail().cancel();

    // The server is back: the next line gets its values.
    proxy.silent = false;
    // Clearing the boxes makes the final emptiness check cover only the second append.
    boxes.clear();
    Detail().append();
    EXPECT_EQ(Value("FDate").toOleDate(), 46000);
    EXPECT_FALSE(Value("VKI").isNullOrUnassigned());
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(LineDefaults, OneCallFillsAPoolOfSixtyKeysAndABulkFillTakesNone)
{
    // Index 0 is an empty text and index 1 is Newid(). Tagging every field 0 and then VKI 1 leaves
    // VKI as the only field with a default.
    bill->Built().FDefaultTexts = {QString(), QStringLiteral("Newid()")};
    vk::DataSet &ds = Detail();
    for (int i = 0; i < ds.fieldCount(); ++i)
        ds.field(i).setTag(0);
    ds.fieldByName(QStringLiteral("VKI")).setTag(1);
    QSet<QString> keys;
    for (int line = 1; line <= 61; ++line) {
        ds.append();
        keys << ds.fieldByName(QStringLiteral("VKI")).asString();
        ds.post();
        EXPECT_EQ(proxy.listCalls, line <= 60 ? 1 : 2) << line;
    }
    EXPECT_EQ(keys.size(), 61);
    // In bulk fill, append leaves VKI null and takes no key, so listCalls stays at 2.
    bill->FBulkFill = true;
    ds.append();
    EXPECT_TRUE(ds.fieldByName(QStringLiteral("VKI")).isNull());
    EXPECT_EQ(proxy.listCalls, 2);
}
