// Data packets: every field type round-trips exactly through both forms, files by extension,
// the XML form's shape, and damaged input fails cleanly.
#include "DataSetFixture.h"
#include "dataset/PacketLoad.h"

#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>

using namespace vk;
using namespace vk::test;

namespace {
FieldDefs allTypes()
{
    FieldDefs d = {
        {"S", FieldType::String, 20, true}, {"W", FieldType::WideString, 10}, {"FC", FieldType::FixedChar, 4},
        {"SI", FieldType::SmallInt},        {"I", FieldType::Integer},        {"WO", FieldType::Word},
        {"L", FieldType::LargeInt},         {"AI", FieldType::AutoInc},       {"F", FieldType::Float},
        {"C", FieldType::Currency},         {"B", FieldType::Bcd, 4},         {"FB", FieldType::FmtBcd, 2},
        {"BO", FieldType::Boolean},         {"D", FieldType::Date},           {"T", FieldType::Time},
        {"DT", FieldType::DateTime},        {"M", FieldType::Memo},           {"BL", FieldType::Blob},
        {"G", FieldType::Graphic},          {"GU", FieldType::Guid, 38},      {"数量 x", FieldType::Float},
    };
    d[10].precision = 18;
    d[11].precision = 12;
    return d;
}

void fill(DataSet &ds)
{
    ds.createDataSet(allTypes());
    ds.appendRecord({"héllo \"<&>\"\n\ttab",
                     QString::fromUtf8("宽字符"),
                     "ab  ",
                     -32768,
                     2147483647,
                     65535,
                     std::numeric_limits<qint64>::min(),
                     41,
                     0.1 + 0.2,
                     Currency::fromString("-922337203685477.5808"),
                     Bcd::fromString("-12345678901234.5678"),
                     Bcd::fromString("0.01"),
                     true,
                     QDate(1, 1, 1),
                     Variant::fromOleDate(0.999988425925926),
                     Variant::fromOleDate(-1.25),
                     QString(300, u'm'),
                     Variant::fromBytes(QByteArray("\x00\xff\x01", 3)),
                     Variant::fromBytes(QByteArray(1000, 'g')),
                     "{00000000-0000-0000-0000-000000000001}",
                     1e-300});
    ds.appendRecord({"",
                     "",
                     "",
                     0,
                     0,
                     0,
                     0,
                     Variant(),
                     -0.0,
                     Currency{},
                     Bcd(),
                     Bcd(),
                     false,
                     QDate(9999, 12, 31),
                     Variant::fromOleDate(0.0),
                     QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999)),
                     QString::fromUtf8("ctl\x01\r\n end"), // characters XML cannot carry as they are
                     Variant::fromBytes(QByteArray()),
                     Variant::null(),
                     QChar(0xFEFF) + QStringLiteral("{bom}"), // a leading byte order mark stays
                     std::nan("")});
    ds.appendRecord({"n"}); // all the rest Null
}

void expectSame(DataSet &a, DataSet &b)
{
    ASSERT_EQ(a.fieldCount(), b.fieldCount());
    for (int i = 0; i < a.fieldCount(); ++i) {
        EXPECT_EQ(a.field(i).def(), b.field(i).def()) << i;
    }
    ASSERT_EQ(a.recordCount(), b.recordCount());
    a.first();
    b.first();
    for (; !a.eof(); a.next(), b.next()) {
        for (int i = 0; i < a.fieldCount(); ++i) {
            Variant va = a.field(i).value(), vb = b.field(i).value();
            SCOPED_TRACE(a.field(i).fieldName().toStdString() + " row " + std::to_string(a.recNo()));
            EXPECT_EQ(va.type(), vb.type());
            if (va.type() == VariantType::Double && std::isnan(va.toDouble()))
                EXPECT_TRUE(std::isnan(vb.toDouble()));
            else if (va.type() == VariantType::Double || va.isDateTime()) {
                EXPECT_EQ(va.toDouble(), vb.toDouble());
                EXPECT_EQ(std::signbit(va.toDouble()), std::signbit(vb.toDouble()));
            } else
                EXPECT_EQ(va, vb);
        }
    }
}
} // namespace

TEST(Packet, EveryTypeRoundTripsInBothForms)
{
    DataSet ds;
    fill(ds);
    for (bool xml : {false, true}) {
        SCOPED_TRACE(xml ? "xml" : "binary");
        DataSet back;
        back.setData(xml ? ds.xmlData() : ds.data());
        expectSame(ds, back);
        // And once more: the second trip gives the same bytes.
        EXPECT_EQ(xml ? back.xmlData() : back.data(), xml ? ds.xmlData() : ds.data());
        EXPECT_EQ(packetRowCount(xml ? ds.xmlData() : ds.data()), ds.recordCount());
    }
}

TEST(Packet, ParamsAndEmptyPacketsKeepTheirShape)
{
    Packet p;
    p.fields = {{"A", FieldType::Integer}};
    p.params = {{"N", 5},
                {"S", "text"},
                {"ARR", Variant::array({1, "x", Variant::array({2.5})})},
                {"BY", Variant::fromBytes("\x01\x02")},
                {"NUL", Variant::null()}};
    for (const QByteArray &bytes : {writeBinaryPacket(p), writeXmlPacket(p)}) {
        Packet q = readPacket(bytes);
        EXPECT_EQ(q.fields, p.fields);
        EXPECT_TRUE(q.rows.isEmpty());
        ASSERT_EQ(q.params.size(), p.params.size());
        for (int i = 0; i < p.params.size(); ++i) {
            EXPECT_EQ(q.params[i].first, p.params[i].first);
            EXPECT_EQ(q.params[i].second, p.params[i].second);
        }
    }
}

TEST(Packet, XmlShape)
{
    DataSet ds;
    makeItems(ds);
    ds.first();
    ds.edit();
    ds.fieldByName("NAME").setValue(Variant::null());
    ds.post();
    QString xml = QString::fromUtf8(ds.xmlData());
    EXPECT_TRUE(xml.contains(R"(<DATAPACKET Version="2.0">)"));
    EXPECT_TRUE(xml.contains(R"(<FIELD attrname="ID" required="true" fieldtype="i4"/>)"));
    EXPECT_TRUE(xml.contains(R"(<FIELD attrname="NAME" fieldtype="string" WIDTH="20"/>)"));
    EXPECT_TRUE(xml.contains(R"(<ROW ID="1" QTY="5" CODE="A1" ON="TRUE" DAY="20240101"/>)")) << xml.toStdString();
    // Removing the required flags from the text, as windows do, loads without them.
    xml.remove(QStringLiteral("required=\"true\" "));
    DataSet loose;
    loose.setData(xml.toUtf8());
    EXPECT_FALSE(loose.fieldByName("ID").required());

    QString delta = QString::fromUtf8(writeXmlPacket(ds.deltaPacket()));
    EXPECT_TRUE(delta.contains(R"(DATASET_DELTA="1")"));
    EXPECT_TRUE(delta.contains(R"(<ROW RowState="1" ID="1" NAME="apple")"));
    EXPECT_TRUE(delta.contains(R"(<ROW RowState="8" RowNulls="NAME"/>)")) << delta.toStdString();
}

TEST(Packet, FilesByExtension)
{
    QTemporaryDir dir;
    DataSet ds, back;
    makeItems(ds);
    const QString xml = dir.filePath("items.XML"), bin = dir.filePath("items.cds");
    ds.saveToFile(xml);
    ds.saveToFile(bin);
    QFile f(xml);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("<DATAPACKET"));
    back.loadFromFile(xml);
    EXPECT_EQ(column(back, "NAME"), column(ds, "NAME"));
    back.loadFromFile(bin);
    EXPECT_EQ(column(back, "DAY"), column(ds, "DAY"));
    EXPECT_THROW(back.loadFromFile(dir.filePath("missing.xml")), DataSetError);
}

TEST(Packet, DamagedInputFailsCleanly)
{
    DataSet ds;
    makeItems(ds);
    const QByteArray good = ds.data();
    QList<QByteArray> bad = {
        QByteArray(),
        QByteArray("VKDP"),
        QByteArray("XXXX\x01\x00", 6),
        QByteArray("VKDP\x09\x00", 6),                      // unknown version
        good.left(good.size() - 1),                         // cut short
        good + "x",                                         // trailing bytes
        QByteArray("VKDP\x01\x00\xff\xff\xff\xff\x0f", 11), // huge field count
        QByteArray("VKDP\x01\x00\x01\x01"
                   "A\x63\x00\x00\x00\x00\x00",
                   13),                                             // unknown type
        QByteArray("VKDP\x01\x00\x00\x00\xff\xff\xff\xff\x7f", 13), // huge row count
        QByteArray("<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"nope\"/>"),
        QByteArray("<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"i2\"/></FIELDS></METADATA>"
                   "<ROWDATA><ROW A=\"70000\"/></ROWDATA></DATAPACKET>"),
        QByteArray("<DATAPACKET><ROWDATA><ROW B=\"1\"/></ROWDATA></DATAPACKET>"),
        QByteArray("<DATAPACKET><ROWDATA><ROW"),
        QByteArray("<!DOCTYPE x [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">"
                   "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
                   "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"&d;&d;&d;&d;\" fieldtype=\"i4\"/>"),
    };
    {
        BinaryPacketWriter writer({{"B", FieldType::Bcd, 4}}, {}, false, 2);
        writer.beginRow(RowState::Unmodified);
        writer.putUtf8("1.5", 3);
        writer.beginRow(RowState::Unmodified);
        writer.putUtf8("x1", 2); // no number
        bad.append(writer.finish());
    }
    for (const QByteArray &b : bad) {
        SCOPED_TRACE(b.left(40).toHex().toStdString());
        DataSet target;
        makeItems(target);
        EXPECT_THROW(target.setData(b), PacketError);
        EXPECT_EQ(target.recordCount(), 5); // the old rows stay
        EXPECT_THROW(packetRowCount(b), PacketError);
    }
    // A text longer than the bytes left is found at its length, short or long, before any is read.
    for (const qsizetype size : {3, 200}) {
        SCOPED_TRACE(size);
        BinaryPacketWriter writer({{"T", FieldType::WideString, 300}}, {}, false, 1);
        writer.beginRow(RowState::Unmodified);
        const QByteArray text(size, 'a');
        writer.putUtf8(text.constData(), text.size());
        const QByteArray cut = writer.finish().chopped(1);
        DataSet target;
        try {
            target.setData(cut);
            ADD_FAILURE() << "a cut text loaded";
        } catch (const PacketError &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("count %1 exceeds the data").arg(size))) << e.what();
        }
    }
    // Every cut of a good packet fails or loads; none crashes.
    for (qsizetype n = 0; n < good.size(); ++n) {
        try {
            readBinaryPacket(good.left(n));
        } catch (const PacketError &) {
        }
    }
}

// A packet naming a field twice, by any case, is refused by every reader, as a comparison of
// each name with those before it (QString's case-insensitive one) finds it; a hundred fields of
// distinct names load.
TEST(Packet, AFieldNamedTwiceIsRefusedAsTheCaseInsensitiveComparisonFindsIt)
{
    std::vector<std::vector<QString>> lists = {
        {"FQty", "FPrice", "fqty"},
        {"FQty", "FQty_", "FQt"},
        {"Key", QString::fromUtf16(u"\u212Aey")},
        {QString::fromUtf16(u"Größe"), QString::fromUtf16(u"GRÖßE")},
        {QString::fromUtf16(u"Größe"), QString::fromUtf16(u"GRÖSSE")},
        {"F@ty", "F`ty"},
        {"A", "B", "C", "b"},
        {QString::fromUtf16(u"数量"), QString::fromUtf16(u"数 量")},
    };
    std::vector<QString> wide;
    for (int i = 0; i < 100; ++i)
        wide.push_back(QStringLiteral("F%1x").arg(i));
    lists.push_back(wide);
    wide.push_back(QStringLiteral("f57X"));
    lists.push_back(wide);
    for (const auto &names : lists) {
        bool twice = false;
        for (size_t i = 0; i < names.size(); ++i)
            for (size_t j = 0; j < i; ++j)
                twice = twice || names[i].compare(names[j], Qt::CaseInsensitive) == 0;
        Packet p;
        for (const QString &n : names)
            p.fields.append(FieldDef(n, FieldType::Integer));
        p.rows.append({RowState::Unmodified, VariantList(qsizetype(names.size()), Variant(7))});
        const QByteArray bytes = writeBinaryPacket(p);
        SCOPED_TRACE(qPrintable(names.back()));
        const QString refused = QStringLiteral("Data packet is damaged: empty, invalid or repeated field name");
        const std::vector<std::function<void()>> readers = {
            [&] { readBinaryPacket(bytes); }, [&] { scanBinaryPacket(bytes); }, [&] { DataSet().setData(bytes); }};
        for (const auto &read : readers) {
            try {
                read();
                EXPECT_FALSE(twice) << "a name twice was taken";
            } catch (const PacketError &e) {
                EXPECT_TRUE(twice) << e.what();
                EXPECT_EQ(e.message(), refused);
            }
        }
    }
}

// A text's length goes before its bytes as the shortest LEB128, whichever way the text is written.
TEST(Packet, TextLengthsAreWrittenAsTheShortestLeb128)
{
    const struct {
        qsizetype size;
        QByteArray length;
    } cases[] = {
        {0, QByteArray("\x00", 1)}, {1, "\x01"},         {127, "\x7F"},           {128, "\x80\x01"},
        {300, "\xAC\x02"},          {16383, "\xFF\x7F"}, {16384, "\x80\x80\x01"}, {2097152, "\x80\x80\x80\x01"},
    };
    const FieldDefs fields = {{"T", FieldType::String, 0}, {"B", FieldType::Blob}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        const QByteArray text(c.size, 'x');
        const QByteArray tail = QByteArray(1, '\0') + c.length + text + c.length + text; // null bitmap, T, B
        BinaryPacketWriter byValue(fields, {}, false, 1);
        byValue.beginRow();
        byValue.putUtf8(text.constData(), text.size());
        byValue.put(Variant::fromBytes(text));
        const QByteArray a = byValue.finish();
        EXPECT_TRUE(a.endsWith(QByteArray(1, char(RowState::Unmodified)) + tail));
        BinaryPacketWriter byRow(fields, {}, false, 1);
        byRow.addRow(RowState::Unmodified, {Variant(QString::fromLatin1(text)), Variant::fromBytes(text)});
        EXPECT_EQ(byRow.finish(), a);
    }
}

TEST(Packet, DirectBinaryLoadMatchesTheGenericReader)
{
    // setData puts plain binary rows straight into the dataset; it must hold what reading the
    // packet value by value holds, bytes that do not decode back to themselves included.
    const FieldDefs fields = {{"T", FieldType::WideString, 20}, {"B", FieldType::Bcd, 4}, {"A", FieldType::AutoInc},
                              {"D", FieldType::Date},           {"F", FieldType::Float},  {"U", FieldType::String, 20}};
    const QList<QByteArray> texts = {
        "plain",
        "\xE5\xAE\xBD\xE5\xAD\x97", // valid two- and three-byte forms
        "\xEF\xBB\xBF"
        "bom",
        "bad \xFF byte",
        "cut \xE5\xAE",
        "\xED\xA0\x80 surrogate",
        "\xC0\xAF overlong",
        "\xF0\x9F\x98\x80 four",
        "\xEF\xBF\xBF nonchar",
        // Three-byte forms at the edges the lead bytes E0, ED and EF alone can reach.
        "\xE0\x9F\xBF overlong",
        "\xE0\xA0\x80 first",
        "\xED\x9F\xBF below surrogates",
        "\xEE\x80\x80 private use",
        "\xEF\xB7\x8F \xEF\xB7\xB0 around nonchars",
        "\xEF\xB7\x90 nonchar",
        "\xEF\xB7\xAF nonchar",
        "\xEF\xBF\xBD \xEF\xBF\xBE",
        "\xE4\xB8\x80\xE9\xBE\xA5 CJK",
        // A column's text repeated, then bytes as long that differ only in a surrogate, then
        // back: a text is known plain only by the same bytes.
        "\xE4\xB8\x80\xE9\xBE\xA5 CJK",
        "\xE4\xB8\x80\xED\xA0\x80 CJK",
        "\xE4\xB8\x80\xE9\xBE\xA5 CJK",
        "\xE4\xB8\x80\xE9\xBE\xA5 CJ\xFF",
        "\xE4\xB8\x80\xEE\x80\x80 CJK", // sorts between the surrogate's bytes and their stand-in's
        // The same with a name some words long, a bad byte in its second and in its third word,
        // each beside a text that sorts between the bad byte and its stand-in.
        "物料供应有限公司 abcdef",
        QByteArray("物料供应有限公司 abcdef").replace(18, 1, "\xFF"),
        "物料供应有限公司 abcdef",
        QByteArray("物料供应有限公司 abcdef").replace(10, 1, "x"),
        QByteArray("物料供应有限") + "\xF0\x9F\x98\x80 four",
        QByteArray("物料供") + "\xE9\xBE\xA5 CJK",
        "物料供应有限公司 abcdef", // and in its last word alone
        QByteArray("物料供应有限公司 abcdef").replace(28, 1, "\xFF"),
        QByteArray("物料供应有限公司 abc") + "\xF0\x9F\x98\x80",
        // ASCII words, then a byte past 0x7F only in the last (overlapping) word or a short text.
        // (a bad byte kept as it is would sort after the four-byte form beside it)
        "abcdefghij\xFF",
        "abcdefghij\xF0\x9F\x98\x80",
        "abcdefgh\xE5\xAE\xBD",
        "abcdefghijklmno\xE5\xAE",
        "ab\xFF",
        "ab\xF0\x9F\x98\x80",
        "a\xC3\xA9",
        "\xEF\xBB\xBF bom in a long text",
        QByteArray("nul\0in", 6),
        "",
    };
    const QList<QByteArray> decimals = {"0", "-12.5", "-0", "007.50", "+3", ".5", "-0.25", "12.", "1.230"};
    BinaryPacketWriter writer(fields, {}, false, texts.size());
    for (qsizetype i = 0; i < texts.size(); ++i) {
        writer.beginRow(i % 2 ? RowState::Inserted : RowState::Unmodified);
        writer.putUtf8(texts[i].constData(), texts[i].size());
        const QByteArray &dec = decimals[i % decimals.size()];
        writer.putUtf8(dec.constData(), dec.size());
        writer.putInt(i == 3 ? 900 : i);
        writer.putDouble(i + 0.75); // a date with a time part: the time goes
        if (i == 4)
            writer.putNull();
        else
            writer.putDouble(i == 5 ? -std::nan("") : i / 3.0);
        // A text after the others, set in the row's block that a re-encoded one may have begun.
        if (i == 6)
            writer.putNull();
        else
            writer.putUtf8(texts[(i + 3) % texts.size()].constData(), texts[(i + 3) % texts.size()].size());
    }
    const QByteArray packet = writer.finish();
    DataSet direct, generic;
    direct.setData(packet);
    generic.loadPacket(readBinaryPacket(packet));
    expectSame(generic, direct);
    // Stored alike to the byte: saved again, the same packet.
    EXPECT_EQ(direct.data(), generic.data());
    // Texts sort by their stored bytes: stored alike, they sort alike.
    direct.setIndexFieldNames("T");
    generic.setIndexFieldNames("T");
    expectSame(generic, direct);
    // The next AutoInc value follows the largest one loaded.
    direct.append();
    direct.post();
    EXPECT_EQ(direct.fieldByName("A").value().toInt64(), 901);
}

// The word-wise check of a decimal up to 8 bytes says what the byte-wise one says, whatever
// follows the text in the word (digits, points and signs included). Every text of up to 5 bytes
// over signs, points, digits, the bytes beside the digits and a byte past 0x7F; longer ones at
// random.
TEST(Packet, ShortDecimalsAreCheckedAsByteByByte)
{
    const QByteArray symbols("019-.+/: a\xB0", 11);
    const QList<QByteArray> tails = {"00000000", "........", "-1-1-1-1", QByteArray(8, '\0')};
    int checked = 0;
    const auto check = [&](const QByteArray &text) {
        for (const QByteArray &tail : tails) {
            const QByteArray word = text + tail;
            ASSERT_EQ(isShortNormalDecimal(word.constData(), text.size()),
                      isNormalDecimalByteWise(text.constData(), text.size()))
                << text.toStdString() << " before " << tail.toStdString();
            ++checked;
        }
    };
    QByteArray text;
    const std::function<void(int)> every = [&](int left) {
        for (const char c : symbols) {
            text.append(c);
            check(text);
            if (left > 1)
                every(left - 1);
            text.chop(1);
        }
    };
    every(5);
    std::mt19937 random(58);
    const QByteArray likely("0123456789.-0");
    for (int i = 0; i < 200000; ++i) {
        const int n = 6 + int(random() % 3);
        text.clear();
        for (int k = 0; k < n; ++k)
            text.append(random() % 8 ? likely[int(random() % likely.size())] : symbols[int(random() % symbols.size())]);
        check(text);
    }
    // Some of each answer were met.
    for (const char *normal : {"0", "-12.5", "12345678", "-1234.56", "0.000001"})
        EXPECT_TRUE(isShortNormalDecimal(QByteArray(normal).append("00000000").constData(), qsizetype(strlen(normal))));
    EXPECT_GT(checked, 1000000);
}

TEST(Packet, DirectLoadCutsDatesAsTheGenericReader)
{
    // Each OLE value in a Date, a Time and a DateTime column, some repeated: days cut, times kept to the
    // millisecond, rounding across midnight, negative days (before 1899-12-30) and the ends.
    const FieldDefs fields = {{"D", FieldType::Date}, {"T", FieldType::Time}, {"DT", FieldType::DateTime}};
    const double ms = 1.0 / 86400000.0;
    const QList<double> dates = {
        0.0,
        -0.0,
        0.5,
        1.0 / 3.0,
        45000.75,
        45000.75, // a list's dates repeat row after row
        45000.9999999999,
        45000.9999999999,
        45000 + 0.4 * ms,
        -0.25,
        -1.25,
        -1.9999999999,
        -693593.0,
        -693592.5,
        2958465.0,
        2958465.99999,
        1e-300,
        12.0 + ms,
        12.0 + 0.5 * ms,
        -12.0 - 0.5 * ms,
        -0.0000001,
    };
    BinaryPacketWriter writer(fields, {}, false, dates.size() + 1);
    for (double d : dates) {
        writer.beginRow(RowState::Unmodified);
        for (int c = 0; c < 3; ++c)
            writer.putDouble(d);
    }
    writer.beginRow(RowState::Unmodified);
    for (int c = 0; c < 3; ++c)
        writer.putNull();
    const QByteArray packet = writer.finish();
    DataSet direct, generic;
    direct.setData(packet);
    generic.loadPacket(readBinaryPacket(packet));
    expectSame(generic, direct);
    EXPECT_EQ(direct.data(), generic.data());
    // A few by value: the day of a negative date is the one toward zero, its time positive.
    direct.first();
    for (int i = 0; i < dates.size(); ++i, direct.next()) {
        if (dates[i] == -1.25) {
            EXPECT_EQ(direct.fieldByName("D").value().toOleDate(), -1.0);
            EXPECT_EQ(direct.fieldByName("T").value().toOleDate(), 0.25);
            EXPECT_EQ(direct.fieldByName("DT").value().toOleDate(), -1.25);
        }
        if (dates[i] == -0.25) { // day zero, no negative zero
            EXPECT_FALSE(std::signbit(direct.fieldByName("D").value().toOleDate()));
            EXPECT_EQ(direct.fieldByName("T").value().toOleDate(), 0.25);
        }
        if (dates[i] == 45000.9999999999) {
            EXPECT_EQ(direct.fieldByName("D").value().toOleDate(), 45001.0);
            EXPECT_EQ(direct.fieldByName("DT").value().toOleDate(), 45001.0);
        }
    }
    EXPECT_TRUE(direct.fieldByName("D").isNull());
    EXPECT_TRUE(direct.fieldByName("DT").isNull());
}

TEST(Packet, ADirectLoadKeepsTheDataSetsCalculatedFields)
{
    // The loaded rows get the dataset's calculated columns after theirs, a text one also when
    // the packet itself has no text column.
    for (const bool withText : {true, false}) {
        SCOPED_TRACE(withText);
        FieldDefs defs = {{"N", FieldType::Integer}};
        if (withText)
            defs.append({"T", FieldType::String, 10});
        DataSet source;
        source.createDataSet(defs);
        for (int i = 1; i <= 3; ++i)
            source.appendRecord(withText ? VariantList{i, QStringLiteral("t%1").arg(i)} : VariantList{i});
        DataSet target;
        target.createDataSet({{"OLD", FieldType::Integer}});
        target.onCalcFields = [](DataSet &d) {
            d.fieldByName("LABEL").setValue(QStringLiteral("n%1").arg(d.fieldByName("N").asInteger()));
        };
        target.addCalculatedField("LABEL", FieldType::String, 10);
        target.close();
        target.setData(source.data());
        ASSERT_EQ(target.recordCount(), 3);
        target.last();
        EXPECT_EQ(target.fieldByName("LABEL").asString(), "n3");
        if (withText) {
            EXPECT_EQ(target.fieldByName("T").asString(), "t3");
        }
        target.edit();
        target.fieldByName("N").setValue(7);
        target.post();
        EXPECT_EQ(target.fieldByName("LABEL").asString(), "n7");
    }
}

// Texts small on disk that would ask for far more memory are refused, and the message names the
// limit; a packet of the same shape within the limit loads.
TEST(Packet, XmlBeyondTheReadersLimitsIsRefusedByName)
{
    QByteArray fields = "<DATAPACKET><METADATA><FIELDS>";
    for (int f = 0; f < 100; ++f)
        fields += "<FIELD attrname=\"F" + QByteArray::number(f) + "\" fieldtype=\"i4\"/>";
    fields += "</FIELDS></METADATA><ROWDATA>";
    const auto rows = [&](int n) { return fields + QByteArray("<ROW/>").repeated(n) + "</ROWDATA></DATAPACKET>"; };
    const QByteArray nested = "<DATAPACKET><METADATA>" + QByteArray("<X>").repeated(100) +
                              QByteArray("</X>").repeated(100) + "</METADATA></DATAPACKET>";
    const struct {
        const char *what;
        QByteArray text;
        const char *limit;
    } cases[] = {
        {"empty rows of many fields", rows(2000), "2 values per byte"},
        {"deeply nested elements", nested, "deeper than 64 levels"},
    };
    for (const auto &c : cases) {
        try {
            readXmlPacket(c.text);
            ADD_FAILURE() << c.what << " was read";
        } catch (const PacketError &e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(c.limit))) << c.what << ": " << e.message().toStdString();
        }
    }
    EXPECT_EQ(readXmlPacket(rows(200)).rows.size(), 200);
}
