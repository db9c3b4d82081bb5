// Identity cards read through the reader library: the stand-in library,
// published as Termb.so with a manifest signed by a key made for the test,
// walks every outcome; a library that does not verify is never loaded.
#include "TestKeys.h"

#include "edit/UEdit.h"
#include "engine/CvrLibrary.h"
#include "engine/IdCardRead.h"
#include "protocol/UpdateManifest.h"

#include "dataset/DataSet.h"
#include "dataset/Field.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// Each test gets a fresh program folder holding a signed Termb.so, its manifest, the public key
// and ICINIT.INI, plus an empty card folder and a one-row record with every field the maps name.
class IdCard : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The QApplication is made once per process and never deleted. The last test opens a
        // window, so a GUI application is needed, not only a core one.
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "test_record_edit";
            static char *argv[] = {name, nullptr};
            new QApplication(argc, argv);
        }
        // Both folders are created with the fixture; if either failed, every path below would
        // point nowhere.
        ASSERT_TRUE(program.isValid() && cards.isValid());
        QFile library(QStringLiteral(STANDIN_FILE));
        ASSERT_TRUE(library.open(QIODevice::ReadOnly));
        const QByteArray bytes = library.readAll();
        // The written and hashed bytes are the same here, so the library verifies and may be
        // loaded.
        Publish(bytes, bytes);
        // ReadIDCard looks for the library in this folder, and TearDown sets it back to empty.
        SetCvrLibraryFolder(program.path());
        // TERMB_STANDIN selects how the library behaves; a value left by an earlier test would
        // change this test's outcome, so it is cleared on both ends.
        qunsetenv("TERMB_STANDIN");
        record.createDataSet({{"FName", vk::FieldType::String, 40},
                              {"FSex", vk::FieldType::String, 2},
                              {"FNation", vk::FieldType::String, 40},
                              {"FBirthday", vk::FieldType::DateTime},
                              {"FAddress", vk::FieldType::String, 80},
                              {"FNewAddr", vk::FieldType::String, 80},
                              {"FIDNo", vk::FieldType::String, 20},
                              {"FIssuer", vk::FieldType::String, 40},
                              {"FValid", vk::FieldType::String, 40},
                              {"FPhoto", vk::FieldType::Blob}});
        record.append();
        // The copied INI file is handed to each read, and it is where nation codes such as 01 get
        // their names.
        QFile::copy(QStringLiteral(INI_FILE), QDir(program.path()).filePath(QStringLiteral("ICINIT.INI")));
    }
    void TearDown() override
    {
        SetCvrLibraryFolder(QString());
        qunsetenv("TERMB_STANDIN");
    }

    // Termb.so, its manifest over `signedBytes` and the publisher's key in the program folder.
    void Publish(const QByteArray &bytes, const QByteArray &signedBytes)
    {
        // Each call makes a new key pair and overwrites update-key.pem, so the manifest and key on
        // disk always come from the same call.
        const auto [priv, pub] = newKeyPair();
        const QDir dir(program.path());
        QFile::remove(dir.filePath(QStringLiteral("Termb.so")));
        QFile so(dir.filePath(QStringLiteral("Termb.so")));
        ASSERT_TRUE(so.open(QIODevice::WriteOnly));
        so.write(bytes);
        so.close();
        QString error;
        // The manifest names Termb.so with version 1 and the SHA-256 of signedBytes, not of the
        // bytes written. Passing two different arrays publishes a library whose hash does not
        // match.
        const QByteArray manifest = SignManifest(
            {QStringLiteral("Termb.so"), 1, QCryptographicHash::hash(signedBytes, QCryptographicHash::Sha256)}, priv,
            &error);
        ASSERT_FALSE(manifest.isEmpty()) << error.toStdString();
        QFile m(dir.filePath(QStringLiteral("Termb.so.manifest")));
        ASSERT_TRUE(m.open(QIODevice::WriteOnly));
        m.write(manifest);
        QFile k(dir.filePath(QStringLiteral("update-key.pem")));
        ASSERT_TRUE(k.open(QIODevice::WriteOnly));
        k.write(pub);
    }

    // Both status panels are cleared so each check sees only this read's messages. The mode
    // applies only when given; otherwise the env value set in SetUp or the test stays.
    CardOutcome Read(const QString &map, const QByteArray &mode = {})
    {
        status[0].clear();
        status[1].clear();
        if (!mode.isEmpty())
            qputenv("TERMB_STANDIN", mode);
        CardReadOptions o;
        o.folder = cards.path();
        o.iniFile = QDir(program.path()).filePath(QStringLiteral("ICINIT.INI"));
        // With a 300 ms timeout and a 20 ms poll, a missing card ends after about 15 polls.
        o.timeoutMs = 300;
        o.pollMs = 20;
        // The lambda reads the member on each poll, so setting stop before Read turns the wait
        // into a cancellation.
        o.stop = [this] { return stop; };
        return ReadIDCard(
            record, [this](int panel, const QString &text) { status[panel] = text; }, map, o);
    }

    // Every outcome must leave this list empty, including a throw.
    QStringList CardFilesLeft() const { return QDir(cards.path()).entryList(QDir::Files); }

    QString Text(const char *field) const { return record.fieldByName(QString::fromLatin1(field)).asString(); }

    QTemporaryDir program, cards;
    vk::DataSet record;
    QString status[2];
    bool stop = false;
};

// The map is comma-ended key:field pairs. ToDataSet names the target data set and each other key
// names a card item.
const QString FullMap = QStringLiteral(
    "ToDataSet:Cds1,Name:FName,Sex:FSex,MZ:FNation,Bday:FBirthday,Addr:FAddress,ID:FIDNo,Dep:FIssuer,Vld:FValid,zp:FPhoto,");

} // namespace

TEST_F(IdCard, ACardIsReadIntoTheNamedFieldsAndItsFilesAreDeleted)
{
    // Files a former reading left behind are not taken for this card's.
    QFile stale(QDir(cards.path()).filePath(QStringLiteral("wz.txt")));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("stale");
    stale.close();
    EXPECT_EQ(Read(FullMap), CardOutcome::Read);
    EXPECT_EQ(status[0], QStringLiteral(u"身份信息显示完毕"));
    EXPECT_EQ(Text("FName"), QStringLiteral(u"张小明"));
    EXPECT_EQ(Text("FSex"), QStringLiteral("B"));
    EXPECT_EQ(Text("FNation"), QStringLiteral(u"汉族"));
    // The birth date is stored as a date-time; only its date part is compared.
    EXPECT_EQ(record.fieldByName("FBirthday").value().toDateTime().date(), QDate(1990, 1, 1));
    EXPECT_EQ(Text("FAddress"), QStringLiteral(u"北京市东城区示例路1号"));
    EXPECT_EQ(Text("FIDNo"), QStringLiteral("110101199001010000"));
    EXPECT_EQ(Text("FIssuer"), QStringLiteral(u"北京市公安局东城分局"));
    EXPECT_EQ(Text("FValid"), QStringLiteral("2015.01.01-2035.01.01"));
    // The photo field holds JPEG bytes, which start with FF D8 FF.
    EXPECT_EQ(record.fieldByName("FPhoto").asBytes().left(3), QByteArray("\xFF\xD8\xFF"));
    EXPECT_TRUE(CardFilesLeft().isEmpty()) << CardFilesLeft().join(',').toStdString();
    // The library is loaded only for the read and unloaded before ReadIDCard returns.
    EXPECT_FALSE(CVRLoaded());
}

TEST_F(IdCard, EveryFailureIsToldAndLeavesNothingBehind)
{
    struct Case {
        QByteArray mode;
        CardOutcome outcome;
        int panel;
        const char16_t *text;
    } cases[] = {
        {"noport", CardOutcome::PortFailed, 1, u"打开串口出错"},
        {"nocard", CardOutcome::TimedOut, 0, u"放卡超时"},
        {"noread", CardOutcome::ReadFailed, 0, u"读基本信息出错"},
    };
    // Each mode fails the library at a different step: opening the port, waiting for a card, or
    // reading the basic record.
    for (const Case &c : cases) {
        EXPECT_EQ(Read(FullMap, c.mode), c.outcome) << c.mode.constData();
        EXPECT_EQ(status[c.panel], QString::fromUtf16(c.text)) << c.mode.constData();
        EXPECT_TRUE(CardFilesLeft().isEmpty()) << c.mode.constData();
        EXPECT_FALSE(CVRLoaded()) << c.mode.constData();
        // A failed read writes nothing into the record, so the name field stays null after each
        // case.
        EXPECT_TRUE(record.fieldByName("FName").isNull());
    }
    // Esc ends the wait for a card.
    stop = true;
    // With stop set, the same no-card wait ends as Cancelled instead of TimedOut.
    EXPECT_EQ(Read(FullMap, "nocard"), CardOutcome::Cancelled);
    EXPECT_FALSE(CVRLoaded());
}

TEST_F(IdCard, ADamagedCardRaisesAfterItsFilesAreGone)
{
    // A record that stops after the name: the birth date is no date.
    EXPECT_THROW(Read(FullMap, "damaged"), std::exception);
    // Fields are written in map order and are not rolled back, so the name read before the bad
    // date stays.
    EXPECT_EQ(Text("FName"), QStringLiteral(u"张小明"));
    EXPECT_TRUE(record.fieldByName("FBirthday").isNull());
    EXPECT_TRUE(CardFilesLeft().isEmpty()) << CardFilesLeft().join(',').toStdString();
    EXPECT_FALSE(CVRLoaded());
    // A photo that is no picture stores nothing.
    EXPECT_THROW(Read(QStringLiteral("Name:FName,zp:FPhoto,"), "damaged"), std::exception);
    // A photo that fails to decode as a picture stores nothing.
    EXPECT_TRUE(record.fieldByName("FPhoto").isNull());
    EXPECT_TRUE(CardFilesLeft().isEmpty()) << CardFilesLeft().join(',').toStdString();
    EXPECT_FALSE(CVRLoaded());
}

TEST_F(IdCard, NoReaderLibraryOrOneThatDoesNotVerifyIsNotLoaded)
{
    QFile library(QStringLiteral(STANDIN_FILE));
    ASSERT_TRUE(library.open(QIODevice::ReadOnly));
    const QByteArray bytes = library.readAll();
    // Bytes other than the signed ones.
    Publish(bytes + QByteArray("x"), bytes);
    EXPECT_EQ(Read(FullMap), CardOutcome::NoLibrary);
    EXPECT_EQ(status[0], QStringLiteral(u"未找到身份证阅读器"));
    QTemporaryDir empty;
    // A folder with no library at all gives the same outcome and leaves the record untouched.
    SetCvrLibraryFolder(empty.path());
    EXPECT_EQ(Read(FullMap), CardOutcome::NoLibrary);
    EXPECT_TRUE(record.fieldByName("FName").isNull());
}

TEST_F(IdCard, KeysAreFoundAnywhereInTheMap)
{
    // Only two items named: the widths between them are still skipped.
    EXPECT_EQ(Read(QStringLiteral("Name:FName,ID:FIDNo,")), CardOutcome::Read);
    EXPECT_EQ(Text("FName"), QStringLiteral(u"张小明"));
    EXPECT_EQ(Text("FIDNo"), QStringLiteral("110101199001010000"));
    EXPECT_TRUE(record.fieldByName("FAddress").isNull());
    // "Addr:" is found inside "NewAddr:" first: both values go to the new address's field.
    EXPECT_EQ(Read(QStringLiteral("NewAddr:FNewAddr,Addr:FAddress,")), CardOutcome::Read);
    EXPECT_EQ(Text("FNewAddr"), QStringLiteral(u"北京市西城区新址路2号"));
    EXPECT_TRUE(record.fieldByName("FAddress").isNull());
    // A field the record lacks raises, and the card files are gone all the same.
    EXPECT_THROW(Read(QStringLiteral("Name:FMissing,")), std::exception);
    EXPECT_TRUE(CardFilesLeft().isEmpty());
}

TEST(IdCardText, NationsDatesAndValidityPeriods)
{
    EXPECT_EQ(YmdToDate(QStringLiteral("19900101")), QDate(1990, 1, 1));
    EXPECT_THROW(YmdToDate(QStringLiteral("1990x101")), std::exception);
    // The 16 digits split into two yyyymmdd dates, written with dots and joined by "-".
    EXPECT_EQ(FormatValidPeriod(QStringLiteral("2015010120350101")), QStringLiteral("2015.01.01-2035.01.01"));
    // A card valid for life carries "长期" (four bytes) in place of the end date.
    EXPECT_EQ(FormatValidPeriod(QStringLiteral(u"20150101长期    ")), QStringLiteral(u"2015.01.01-长期.  .  "));
    // The code is looked up in the INI file; an unknown code gives an empty name rather than an
    // error.
    EXPECT_EQ(NationName(QStringLiteral(INI_FILE), QStringLiteral("01")), QStringLiteral(u"汉族"));
    EXPECT_EQ(NationName(QStringLiteral(INI_FILE), QStringLiteral("99")), QString());
}

TEST_F(IdCard, TheWindowStaysOpenWhileItWaitsForACardAndEscEndsTheWait)
{
    // The window's read action takes its map from the action's tooltip, in the OnGetCVR(...) form.
    TFEdit edit;
    edit.Cds1().createDataSet({{"FName", vk::FieldType::String, 40}});
    edit.Cds1().append();
    edit.ActReadIDCard().setToolTip(QStringLiteral("OnGetCVR(ToDataSet:Cds1,Name:FName);"));
    edit.CardFolder = cards.path();
    // The nocard mode keeps the read waiting, so the timer below fires while ActReadIDCardExecute
    // is still inside its wait.
    qputenv("TERMB_STANDIN", "nocard");
    bool readingSeen = false;
    // The timer only fires if the window keeps processing events while it reads.
    QTimer::singleShot(100, &edit, [&] {
        readingSeen = edit.Reading();
        edit.reject(); // closing waits for the reading: it only ends the wait
    });
    QElapsedTimer clock;
    clock.start();
    edit.ActReadIDCardExecute();
    EXPECT_TRUE(readingSeen);
    // The elapsed bound shows the wait ended at the close request rather than running on.
    EXPECT_LT(clock.elapsed(), 5000);
    // The window stays open: its modal result is still None after the wait ends.
    EXPECT_EQ(edit.modalResult(), vk::ModalResult::None);
    EXPECT_FALSE(edit.Reading());
    EXPECT_FALSE(CVRLoaded());
    // Esc in the window does the same.
    QTimer::singleShot(100, &edit, [&] { edit.ActClose->trigger(); });
    clock.restart();
    edit.ActReadIDCardExecute();
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(edit.modalResult(), vk::ModalResult::None);
    // With a card: the record gets the name.
    qunsetenv("TERMB_STANDIN");
    // With the mode cleared, the same action reads a card into Cds1 and reports on status panel 0.
    edit.ActReadIDCardExecute();
    EXPECT_EQ(edit.Cds1().fieldByName("FName").asString(), QStringLiteral(u"张小明"));
    EXPECT_EQ(edit.StatusPanel[0]->text(), QStringLiteral(u"身份信息显示完毕"));
}
