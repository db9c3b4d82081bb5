// The bar-code pull's call text and its road through the appserver, and the
// lookup-row thread on its own.
#include "SourcePickFixture.h"

#include "rules/BarCodePull.h"

#include "protocol/WireKeys.h"
#include "protocol/XorHex.h"

#include <QRegularExpression>

namespace {
// Finds the first "key:" in the call and returns the text from just after the colon up to the next
// ";;"; a key that is absent gives an empty string.
QString KeyOf(const QString &call, const QString &key)
{
    const qsizetype at = call.indexOf(key + QLatin1Char(':'));
    if (at < 0)
        return QString();
    // Skips the key and its colon: for "WhereStr" found at 0, the value starts at 9.
    const qsizetype from = at + key.size() + 1;
    return call.mid(from, call.indexOf(QStringLiteral(";;"), from) - from);
}
} // namespace

// The call text is a run of "key:value;;" pairs in a fixed order; only WhereStr and UpdateStr are
// hex-encoded with the bar-code key, the rest go as plain text.
TEST(BarCodeCall, CarriesTheKeysInOrderWithTheTextsEncoded)
{
    const QString where = QStringLiteral(" where FSupplier = 'S01' ");
    const QString call =
        BarCodeCallText(where, QStringLiteral("FItem!FItem;"), QStringLiteral("FBarCode"), QStringLiteral("6901"),
                        false, QStringLiteral("102"), QStringLiteral("AD"), QStringLiteral("{B1}"));
    const QString hex = KeyOf(call, QStringLiteral("WhereStr"));
    // Each character becomes two hex digits, so the 25-character where clause gives 50 upper-case
    // digits.
    EXPECT_EQ(hex.size(), 2 * where.size());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]+$")).match(hex).hasMatch()) << hex.toStdString();
    // Decoding with the same key gives back the where clause's Latin-1 bytes.
    EXPECT_EQ(XorHexDecode(hex.toLatin1(), WireKey::BarCode), where.toLatin1());
    EXPECT_EQ(call, QStringLiteral("WhereStr:") + hex + QStringLiteral(";;UpdateStr:") +
                        QString::fromLatin1(XorHexEncode("FItem!FItem;", WireKey::BarCode)) +
                        QStringLiteral(";;BarCodeField:FBarCode;;BarCode:6901;;SrurceList:1;;ModuleFID:102;;"
                                       "VkUser:AD;;SrurceVKI:{B1};;"));
    // The boolean argument picks the SrurceList value: false gives 1, as above, and true gives 2.
    EXPECT_EQ(KeyOf(BarCodeCallText({}, {}, {}, QStringLiteral("1"), true, QStringLiteral("1"), {}, {}),
                    QStringLiteral("SrurceList")),
              QStringLiteral("2"));
    EXPECT_TRUE(BarCodeAllowed(QStringLiteral("6901-A")));
    // A code that holds the ";;" separator could carry extra keys into the call, so it is not
    // allowed.
    EXPECT_FALSE(BarCodeAllowed(QStringLiteral("6901;;ModuleFID:1")));
}

TEST_F(SourcePicks, AScannedCodePullsItsRowsWithoutLocks)
{
    // Source kind 9902 names the table TBarSrc, so the pull for kind "9902" reads its rows from
    // there.
    Sql("DEMOSYS", "INSERT INTO TClassBill (FID, FNumber, FTableName) VALUES (9902, 'T9902', 'TBarSrc')");
    Sql("DEMODATA", "CREATE TABLE TBarSrc (VKI varchar(38) NULL, FBarCode nvarchar(20) NULL, FItem nvarchar(20) NULL,"
                    " FQty float NULL, FStock nvarchar(20) NULL)");
    // Code C2 has three rows, and only two of them are in W01; code C101 has 101 rows, all in W01.
    Sql("DEMODATA", "INSERT INTO TBarSrc VALUES (NEWID(), 'C2', 'I1', 1, 'W01')\r"
                    "INSERT INTO TBarSrc VALUES (NEWID(), 'C2', 'I2', 2, 'W01')\r"
                    "INSERT INTO TBarSrc VALUES (NEWID(), 'C2', 'I3', 3, 'W02')\r"
                    "DECLARE @i int SET @i = 1 WHILE @i <= 101 BEGIN "
                    "INSERT INTO TBarSrc VALUES (NEWID(), 'C101', 'I' + CONVERT(varchar(10), @i), @i, 'W01') "
                    "SET @i = @i + 1 END");
    VKCdssKey keys;
    keys.start();
    // The pull hands lookup keys to this thread; it is set back to null before `keys` goes out of
    // scope.
    SetCdssKeyThread(&keys);
    Desktop a = NewDesktop();
    PlainPickHost host(a.proxy);
    host.KeyColumn(120);
    host.master.edit();
    // The filter rule "FTableName.FStock!FStock;" limits the source rows to the header's
    // warehouse, so C2's W02 row (I3) is left out.
    host.master.fieldByName("FStock").setValue(QStringLiteral("W01"));
    host.master.post();
    SourcePickArgs args;
    args.sourceKind = QStringLiteral("9902");
    args.copyRules = QStringLiteral("FItem!FItem;FQty!FQty;FSrurceVKI!VKI;");
    args.filterRules = QStringLiteral("FTableName.FStock!FStock;");
    args.master = &host.master;
    args.target = &host.target;
    args.masterKey = QStringLiteral("{B1}");

    PullSourceByBarCode(host, args, QStringLiteral("C2"));
    EXPECT_EQ(Column(host.target, QStringLiteral("FItem")), (QStringList{"I1", "I2"}));
    EXPECT_EQ(host.target.fieldByName("FSrurceT").value().toInt(), 9902);
    EXPECT_FALSE(host.target.fieldByName("VKI").asString().isEmpty());
    // Two rows are added line by line, with no bulk fill.
    EXPECT_EQ(host.bulkFills, 0);
    // A code that matches nothing adds nothing.
    PullSourceByBarCode(host, args, QStringLiteral("NONE"));
    EXPECT_EQ(host.target.recordCount(), 2);

    // 101 rows: a bulk fill whose lookup rows the thread gathers.
    PullSourceByBarCode(host, args, QStringLiteral("C101"));
    // The 2 earlier lines plus 101 new ones.
    EXPECT_EQ(host.target.recordCount(), 103);
    EXPECT_EQ(host.bulkFills, 1);
    EXPECT_FALSE(host.bulk);
    EXPECT_EQ(host.lookup.recordCount(), 101);
    EXPECT_EQ(host.locks, 0);
    EXPECT_EQ(Scalar("DEMODATA", "SELECT COUNT(*) FROM VKILock"), 0);

    // A code holding ";" could add keys to the call: refused with a word, nothing asked.
    const auto asked = a.proxy->RequestCount();
    PullSourceByBarCode(host, args, QStringLiteral("C2;;ModuleFID:1"));
    // The request count is unchanged, so the code was refused before any call went to the server.
    EXPECT_EQ(a.proxy->RequestCount(), asked);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("C2;;ModuleFID:1")));
    EXPECT_EQ(host.target.recordCount(), 103);
    SetCdssKeyThread(nullptr);
}

// The lookup-row thread on plain datasets.
class LookupRows : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // QApplication keeps references to argc and argv, so they are static and outlive it; the
        // application is made only if none exists yet.
        static int argc = 1;
        static char arg0[] = "test_source_picks";
        static char *argv[] = {arg0, nullptr};
        if (!QCoreApplication::instance())
            new QApplication(argc, argv);
    }
    // Fills the dataset with rows I1..Icount in FNumber and N1..Ncount in FName.
    static void Items(vk::DataSet &ds, int count)
    {
        ds.createDataSet({{QStringLiteral("FNumber"), vk::FieldType::String, 20, true},
                          {QStringLiteral("FName"), vk::FieldType::String, 20}});
        for (int i = 1; i <= count; ++i)
            ds.appendRecord({QStringLiteral("I%1").arg(i), QStringLiteral("N%1").arg(i)});
    }
};

TEST_F(LookupRows, KeysTwiceForeignOwnersAndMissingKeysAddOnlyWhatIsNeeded)
{
    VKCdssKey thread;
    thread.start();
    vk::DataSet keyList, owner, other;
    Items(keyList, 5);
    Items(owner, 1); // I1 is there already
    Items(other, 0);
    // The owner is closed while its fill runs; a second registration for another owner is refused
    // while this one is active.
    ASSERT_TRUE(thread.Register(keyList, owner));
    EXPECT_FALSE(owner.active()); // closed during the fill
    EXPECT_FALSE(thread.Register(keyList, other));
    const QString keys = QStringLiteral("FNumber");
    // I2 comes twice, I1 is already in the owner and I99 is not in the key list, so only I2 and I3
    // are added.
    for (const char *k : {"I2", "I2", "I1", "I99", "I3"})
        thread.PostKey(CdssKey{&owner, vk::Variant(QString::fromLatin1(k)), keys, {}});
    thread.PostKey(CdssKey{&other, vk::Variant(QStringLiteral("I4")), keys, {}});
    thread.Lock();
    thread.HandOver();
    thread.Unlock();
    // All six posted keys are counted, including the one for the other owner, which adds nothing.
    EXPECT_EQ(thread.KeysDone(), 6u); // every record before the hand-over was worked off
    ASSERT_TRUE(owner.active());
    QStringList got;
    for (owner.first(); !owner.eof(); owner.next())
        got << owner.fieldByName("FNumber").asString();
    got.sort();
    EXPECT_EQ(got, (QStringList{"I1", "I2", "I3"}));
    EXPECT_FALSE(thread.HasRegistration());
    // A key posted while no fill runs changes nothing; the wake at the end stops the thread.
    thread.PostKey(CdssKey{&owner, vk::Variant(QStringLiteral("I5")), keys, {}});
    EXPECT_TRUE(thread.Stop(5000));
    EXPECT_EQ(owner.recordCount(), 3);
}

TEST_F(LookupRows, TheHandOverSeesEveryRecordPostedBeforeIt)
{
    VKCdssKey thread;
    thread.start();
    vk::DataSet keyList, owner;
    Items(keyList, 2000);
    Items(owner, 0);
    // The lock is taken before registering, so every key is posted before HandOver runs; all 2000
    // must reach the owner.
    thread.Lock();
    ASSERT_TRUE(thread.Register(keyList, owner));
    for (int i = 1; i <= 2000; ++i)
        thread.PostKey(CdssKey{&owner, vk::Variant(QStringLiteral("I%1").arg(i)), QStringLiteral("FNumber"), {}});
    thread.HandOver();
    thread.Unlock();
    EXPECT_EQ(owner.recordCount(), 2000);
}
