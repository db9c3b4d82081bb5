// The change log: a mixed series of edits gives the right delta, in both packet forms, and
// cancel, revert and merge undo or keep them.
#include "DataSetFixture.h"

#include <limits>

using namespace vk;
using namespace vk::test;

namespace {
// Insert 6, modify 2, delete 3, modify an inserted row (7), delete an inserted row (8),
// modify 4 twice, modify 5 and back to its original value.
void mixedEdits(DataSet &ds)
{
    ds.appendRecord({6, "six"});
    ds.appendRecord({7, "seven"});
    ds.appendRecord({8, "eight"});
    ASSERT_TRUE(ds.locate("ID", 2));
    ds.edit();
    ds.fieldByName("NAME").setValue("two");
    ds.fieldByName("CODE").setValue(Variant::null());
    ds.post();
    ASSERT_TRUE(ds.locate("ID", 3));
    ds.deleteRecord();
    ASSERT_TRUE(ds.locate("ID", 7));
    ds.edit();
    ds.fieldByName("QTY").setValue(7.5);
    ds.post();
    ASSERT_TRUE(ds.locate("ID", 8));
    ds.deleteRecord();
    ASSERT_TRUE(ds.locate("ID", 4));
    ds.edit();
    ds.fieldByName("QTY").setValue(1);
    ds.post();
    ds.edit();
    ds.fieldByName("QTY").setValue(2);
    ds.post();
    ASSERT_TRUE(ds.locate("ID", 5));
    ds.edit();
    ds.fieldByName("NAME").setValue("x");
    ds.post();
    ds.edit();
    ds.fieldByName("NAME").setValue("O'Neil");
    ds.post();
}

void checkChanges(const QList<DeltaChange> &changes)
{
    ASSERT_EQ(changes.size(), 5);
    // Modified 2: original values, NAME and CODE changed, the rest unchanged.
    EXPECT_EQ(changes[0].kind, RowState::Modified);
    EXPECT_EQ(changes[0].oldValues[1].toString(), "Banana");
    EXPECT_EQ(changes[0].newValues[1].toString(), "two");
    EXPECT_TRUE(changes[0].isChanged(3));
    EXPECT_TRUE(changes[0].newValues[3].isNull());
    EXPECT_FALSE(changes[0].isChanged(0));
    EXPECT_EQ(changes[0].value(0).toInt(), 2);
    // Deleted 3 with its values.
    EXPECT_EQ(changes[1].kind, RowState::Deleted);
    EXPECT_EQ(changes[1].oldValues[1].toString(), "cherry");
    // Modified 4: from Null to 2.
    EXPECT_EQ(changes[2].kind, RowState::Modified);
    EXPECT_TRUE(changes[2].oldValues[2].isNull());
    EXPECT_EQ(changes[2].newValues[2].toDouble(), 2.0);
    // Inserted 6 and 7 (7 with its later edit); 8 never reaches the server; 5 is back as it was.
    EXPECT_EQ(changes[3].kind, RowState::Inserted);
    EXPECT_EQ(changes[3].newValues[0].toInt(), 6);
    EXPECT_EQ(changes[4].kind, RowState::Inserted);
    EXPECT_EQ(changes[4].newValues[2].toDouble(), 7.5);
}

// Every field type, with values at the edges of their stored forms: texts across the length
// prefix's sizes (0, 127, 128, 16383, 16384 bytes), two-, three- and four-byte characters,
// integers at their ranges' ends, negative zero and infinity, decimals, dates, GUIDs and blobs.
// One row of nulls.
void makeEveryType(DataSet &ds)
{
    ds.createDataSet({{"ID", FieldType::AutoInc},          {"NAME", FieldType::String, 20000},
                      {"WIDE", FieldType::WideString, 20}, {"FIXED", FieldType::FixedChar, 4},
                      {"SMALL", FieldType::SmallInt},      {"INT", FieldType::Integer},
                      {"WORD", FieldType::Word},           {"BIG", FieldType::LargeInt},
                      {"REAL", FieldType::Float},          {"MONEY", FieldType::Currency},
                      {"DEC", FieldType::Bcd, 4},          {"FMT", FieldType::FmtBcd, 2},
                      {"ON", FieldType::Boolean},          {"DAY", FieldType::Date},
                      {"HOUR", FieldType::Time},           {"AT", FieldType::DateTime},
                      {"NOTE", FieldType::Memo},           {"DATA", FieldType::Blob},
                      {"PIC", FieldType::Graphic},         {"KEY", FieldType::Guid}});
    const QString texts[] = {QString(),
                             QStringLiteral("a"),
                             QString(127, u'x'),
                             QString(128, u'y'),
                             QString(16383, u'z'),
                             QString(16384, u'w'),
                             QStringLiteral(u"é中😀"),
                             QString(60, QChar(u'中')) /* 180 bytes of 60 characters */};
    const struct {
        qint64 small, integer, word, big;
        double real;
        qint64 money; // scaled
        const char *dec;
        bool on;
    } numbers[] = {{-32768, std::numeric_limits<qint32>::min(), 65535, std::numeric_limits<qint64>::min(), -0.0,
                    std::numeric_limits<qint64>::min(), "-99999999.9999", false},
                   {32767, std::numeric_limits<qint32>::max(), 0, std::numeric_limits<qint64>::max(),
                    std::numeric_limits<double>::infinity(), 1, "0.0001", true},
                   {0, 0, 1, 0, 1e-300, 125000, "0", true}};
    int i = 0;
    for (const QString &text : texts) {
        const auto &n = numbers[i % 3];
        const QDateTime at(QDate(1899 + i * 20, 12, 30), QTime(i, 59, 59, 999));
        ds.appendRecord({Variant::null(),
                         text,
                         text.left(20),
                         text.left(4),
                         n.small,
                         n.integer,
                         n.word,
                         n.big,
                         n.real,
                         Currency::fromScaled(n.money),
                         QString::fromLatin1(n.dec),
                         QString::fromLatin1(n.dec).left(6),
                         n.on,
                         at.date(),
                         QDateTime(QDate(1899, 12, 30), at.time()),
                         at,
                         text,
                         Variant::fromBytes(text.toUtf8() + QByteArray(3, '\0')),
                         Variant::fromBytes(QByteArray()),
                         QStringLiteral("{%1-0000-0000-0000-00000000000A}").arg(i, 8, 10, QChar(u'0'))});
        ++i;
    }
    VariantList nulls(ds.fieldCount(), Variant::null());
    ds.appendRecord(nulls);
}
} // namespace

TEST(Delta, MixedEditsInBothForms)
{
    DataSet ds;
    makeItems(ds);
    EXPECT_EQ(ds.changeCount(), 0);
    mixedEdits(ds);
    EXPECT_EQ(ds.changeCount(), 6); // 5 is logged as modified though it is back
    Packet delta = ds.deltaPacket();
    EXPECT_TRUE(delta.isDelta);
    checkChanges(deltaChanges(delta));
    checkChanges(deltaChanges(readPacket(ds.delta())));
    Packet viaXml = readPacket(writeXmlPacket(delta));
    EXPECT_TRUE(viaXml.isDelta);
    checkChanges(deltaChanges(viaXml));
}

TEST(Delta, CancelRevertAndMerge)
{
    DataSet ds;
    makeItems(ds);
    const QStringList before = column(ds, "NAME");
    mixedEdits(ds);
    ds.cancelUpdates();
    EXPECT_EQ(ds.changeCount(), 0);
    EXPECT_EQ(column(ds, "NAME"), before);

    mixedEdits(ds);
    ASSERT_TRUE(ds.locate("ID", 2));
    EXPECT_EQ(ds.updateStatus(), UpdateStatus::Modified);
    EXPECT_EQ(ds.fieldByName("NAME").oldValue().toString(), "Banana");
    EXPECT_TRUE(ds.revertRecord());
    EXPECT_EQ(ds.fieldByName("NAME").asString(), "Banana");
    ASSERT_TRUE(ds.locate("ID", 6));
    EXPECT_TRUE(ds.revertRecord());
    EXPECT_FALSE(ds.locate("ID", 6));
    EXPECT_EQ(ds.changeCount(), 4);

    ds.mergeChangeLog();
    EXPECT_EQ(ds.changeCount(), 0);
    EXPECT_TRUE(deltaChanges(ds.deltaPacket()).isEmpty());
    EXPECT_FALSE(ds.locate("ID", 3));
    ds.cancelUpdates(); // nothing left to undo
    EXPECT_EQ(column(ds, "ID"), QStringList({"1", "2", "4", "5", "7"}));
}

// The rows as last stored, whatever was edited, deleted or added since and whatever the view
// hides; a merge makes the current rows the stored ones.
TEST(Delta, StoredValuesAreTheRowsAsLastStored)
{
    DataSet ds;
    makeItems(ds);
    ASSERT_TRUE(ds.locate("ID", 2));
    ds.edit();
    ds.fieldByName("QTY").setValue(9);
    ds.post();
    EXPECT_FALSE(ds.rowsAddedOrDeleted()); // an edit alone
    ds.cancelUpdates();
    mixedEdits(ds);
    EXPECT_TRUE(ds.rowsAddedOrDeleted());
    ds.setFilter(QStringLiteral("ID > 4"));
    ds.setFiltered(true);
    const auto texts = [&](const char *field) {
        QStringList out;
        for (const Variant &v : ds.storedValues(ds.fieldByName(field)))
            out << v.toString();
        return out;
    };
    EXPECT_EQ(texts("ID"), QStringList({"1", "2", "3", "4", "5"}));
    EXPECT_EQ(texts("NAME"), QStringList({"apple", "Banana", "cherry", "date", "O'Neil"}));
    ds.setFiltered(false);
    ds.mergeChangeLog();
    EXPECT_FALSE(ds.rowsAddedOrDeleted());
    EXPECT_EQ(texts("ID"), QStringList({"1", "2", "4", "5", "6", "7"}));
    EXPECT_EQ(texts("NAME"), QStringList({"apple", "two", "date", "O'Neil", "six", "seven"}));
}

TEST(Delta, ModifiedThenDeletedSendsOriginalValues)
{
    DataSet ds;
    makeItems(ds);
    ds.first();
    ds.edit();
    ds.fieldByName("NAME").setValue("changed");
    ds.post();
    ds.deleteRecord();
    QList<DeltaChange> changes = deltaChanges(ds.deltaPacket());
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0].kind, RowState::Deleted);
    EXPECT_EQ(changes[0].oldValues[1].toString(), "apple");
    ds.cancelUpdates();
    ds.first();
    EXPECT_EQ(ds.fieldByName("NAME").asString(), "apple");
}

TEST(Delta, DataHoldsCurrentRowsWithoutTheLog)
{
    DataSet ds;
    makeItems(ds);
    mixedEdits(ds);
    DataSet copy;
    copy.setData(ds.data());
    EXPECT_EQ(copy.changeCount(), 0);
    EXPECT_EQ(column(copy, "ID"), QStringList({"1", "2", "4", "5", "6", "7"}));
    EXPECT_EQ(column(copy, "NAME"), column(ds, "NAME"));
    // A delta read as data shows the changed and inserted rows as they now are.
    DataSet changes;
    changes.setData(ds.delta());
    EXPECT_EQ(column(changes, "ID"), QStringList({"2", "4", "6", "7"}));
    EXPECT_EQ(column(changes, "NAME"), QStringList({"two", "date", "six", "seven"}));
}

// The delta is written straight from the rows: it must be the very bytes of the change packet,
// whatever the rows' kinds and the field types (a null bitmap over two bytes, decimals, texts,
// an edited row that came back before one that did not).
TEST(Delta, SentBytesAreThoseOfTheChangePacket)
{
    DataSet items;
    makeItems(items);
    mixedEdits(items);

    DataSet wide;
    wide.createDataSet({{"ID", FieldType::Integer, 0, true},
                        {"NAME", FieldType::WideString, 20},
                        {"SMALL", FieldType::SmallInt},
                        {"BIG", FieldType::LargeInt},
                        {"MONEY", FieldType::Currency},
                        {"AMOUNT", FieldType::Bcd, 4},
                        {"AT", FieldType::DateTime},
                        {"NOTE", FieldType::Memo},
                        {"ON", FieldType::Boolean},
                        {"LAST", FieldType::String, 10}});
    wide.appendRecord({1, QStringLiteral(u"一"), 1, 10, 1.5, QStringLiteral("1.2500"),
                       QDateTime(QDate(2024, 1, 1), QTime(8, 0)), "long note", true, "a"});
    wide.appendRecord({2, QStringLiteral(u"二"), 2, 20, 2.5, QStringLiteral("-3.1000"), Variant::null(),
                       Variant::null(), false, "b"});
    wide.appendRecord(
        {3, QStringLiteral(u"三"), 3, 30, 3.5, QStringLiteral("0.0001"), Variant::null(), "x", true, Variant::null()});
    wide.mergeChangeLog();
    ASSERT_TRUE(wide.locate("ID", 1)); // edited and back
    wide.edit();
    wide.fieldByName("NOTE").setValue("other");
    wide.post();
    wide.edit();
    wide.fieldByName("NOTE").setValue("long note");
    wide.post();
    ASSERT_TRUE(wide.locate("ID", 2)); // only the last field, past the first bitmap byte
    wide.edit();
    wide.fieldByName("LAST").setValue(Variant::null());
    wide.fieldByName("AT").setValue(QDateTime(QDate(2025, 5, 5), QTime(9, 30)));
    wide.post();
    ASSERT_TRUE(wide.locate("ID", 3));
    wide.deleteRecord();
    wide.appendRecord({4, QStringLiteral(u"四"), Variant::null(), Variant::null(), Variant::null(),
                       QStringLiteral("12.3400"), Variant::null(), QStringLiteral(u"备注"), Variant::null(), "d"});

    DataSet untouched;
    makeItems(untouched);

    DataSet added;
    makeEveryType(added);
    // The same rows as a packet loads them, then deleted, edited back and forth and edited.
    DataSet loaded;
    loaded.setData(added.data());
    // By row: floats kept (-0.0 over 0.0 is no change), changed, or set over a null.
    const double reals[] = {0.0, 0, 1e-300, -0.0, 0, 2.5, 1.0, 0, -0.0};
    loaded.first();
    for (int r = 0; !loaded.eof(); ++r) {
        if (r % 3 == 1) {
            loaded.deleteRecord();
            continue;
        }
        loaded.edit();
        loaded.fieldByName("NOTE").setValue(r % 2 ? Variant(QStringLiteral(u"改")) : Variant::null());
        loaded.fieldByName("REAL").setValue(reals[r]);
        loaded.fieldByName("DEC").setValue(QStringLiteral("1.5"));
        loaded.fieldByName("WORD").setValue(1); // kept where it was 1
        loaded.fieldByName("ON").setValue(r % 2 == 0);
        loaded.post();
        loaded.next();
    }

    // Texts read past: a text nulled between two that are sent, rows holding only their first
    // texts, a text set past them, and a row's texts edited away and back.
    DataSet texts;
    texts.createDataSet({{"ID", FieldType::Integer},
                         {"A", FieldType::String, 200},
                         {"B", FieldType::WideString, 20},
                         {"N", FieldType::Integer},
                         {"C", FieldType::String, 20},
                         {"D", FieldType::Memo}});
    texts.appendRecord({1, QString(150, u'a'), QStringLiteral(u"乙"), 1, "c", QStringLiteral(u"丁")});
    texts.appendRecord({2, "a", Variant::null(), Variant::null(), Variant::null(), Variant::null()});
    texts.appendRecord({3, "a3", "b3", 3, "c3", "d3"});
    texts.appendRecord({4, "only", Variant::null(), 4, Variant::null(), Variant::null()});
    texts.mergeChangeLog();
    ASSERT_TRUE(texts.locate("ID", 1));
    texts.edit();
    texts.fieldByName("B").setValue(Variant::null());
    texts.fieldByName("D").setValue(QStringLiteral(u"新的备注"));
    texts.post();
    ASSERT_TRUE(texts.locate("ID", 2));
    texts.edit();
    texts.fieldByName("C").setValue(QStringLiteral(u"丙"));
    texts.post();
    ASSERT_TRUE(texts.locate("ID", 3));
    texts.edit();
    texts.fieldByName("A").setValue("x");
    texts.fieldByName("C").setValue(Variant::null());
    texts.post();
    texts.edit();
    texts.fieldByName("A").setValue("a3");
    texts.fieldByName("C").setValue("c3");
    texts.post();
    ASSERT_TRUE(texts.locate("ID", 4));
    texts.deleteRecord();
    texts.appendRecord({5, Variant::null(), Variant::null(), Variant::null(), Variant::null(), QString(200, u'末')});

    const struct {
        const char *what;
        DataSet *ds;
    } cases[] = {{"texts read past", &texts},
                 {"mixed edits", &items},
                 {"ten fields of many types", &wide},
                 {"no changes", &untouched},
                 {"every field type, new rows", &added},
                 {"every field type, loaded and changed", &loaded}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.ds->delta(), writeBinaryPacket(c.ds->deltaPacket()));
    }
    EXPECT_EQ(deltaChanges(readPacket(texts.delta())).size(), 4); // 1 and 2 changed, 4 deleted, 5 inserted
    EXPECT_EQ(deltaChanges(readPacket(wide.delta())).size(), 3);  // 2 changed, 3 deleted, 4 inserted
    EXPECT_EQ(deltaChanges(readPacket(added.delta())).size(), 9);
    EXPECT_EQ(deltaChanges(readPacket(loaded.delta())).size(), 9); // 3 deleted, 6 changed
}
