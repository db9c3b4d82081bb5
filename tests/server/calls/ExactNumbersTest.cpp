// Decimal and money values through the in-process appserver's calls: a result column reaches the
// packet's BCD or currency field with every digit, and a delta or parameter value reaches the
// table or the query just as the client holds it; what a field or a decimal cannot hold is refused.
#include "dataset/DataSet.h"
#include "dataset/Packet.h"
#include "net/CallTable.h"
#include "protocol/CallText.h"
#include "protocol/WireKeys.h"
#include "protocol/XorHex.h"
#include "protocol/ZLibPro.h"
#include "support/TestAppServer.h"
#include "text/Gb18030.h"
#include "tsql/Session.h"

#include <gtest/gtest.h>

#include <memory>

// Google Test finds PrintTo through argument-dependent lookup, so it has to sit in QString's
// namespace. A failed EXPECT_EQ on two QStrings then prints each one's text in quotes.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

using vk::FieldType;

namespace {

// One name serves three places: the database created in SetUp, the DBNAME argument and the
// COMPANIES argument of the calls. If they differed, the calls would look in a database that has
// no table T.
const QString Db = QStringLiteral("EXACT");

// Each test starts its own server, creates a fresh EXACT database in that server's data directory
// and opens a direct SQL session on it. The session seeds and inspects table T around the wire
// calls under test.
class ExactNumbers : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The server has to be running before its data directory holds the database. The session
        // can only open the database once it has been created.
        server_.Start();
        ASSERT_TRUE(appserver::tsql::Session::createDatabase(server_.DataDir(), Db));
        session_ = std::make_unique<appserver::tsql::Session>(server_.DataDir(), Db);
        // T's columns reach the edges of decimal: D has the full 38 digits with 10 of them
        // decimals, S has scale 2, and F has 38 digits that are all decimals. W's 19 whole digits
        // go past the signed 64-bit maximum, and M is SQL money.
        Run(QStringLiteral("create table T (ID int primary key, D decimal(38,10), S decimal(18,2), F decimal(38,38), "
                           "M money, W decimal(19,0))"));
    }

    // An ASSERT inside a void helper returns only from the helper. A failed statement is reported,
    // but the calling test goes on.
    void Run(const QString &sql)
    {
        const auto r = session_->execute(sql);
        ASSERT_TRUE(r.ok) << r.error.text().toStdString();
    }
    // The first row of a query, each value as its text.
    QStringList Row(const QString &sql)
    {
        // EXPECT is used here so that a failing query yields an empty list instead of aborting. A
        // NULL cell becomes "<null>", which the expected strings in
        // DeltaValuesReachTheTableOrAreRefused rely on.
        const auto r = session_->execute(sql);
        EXPECT_TRUE(r.ok) << r.error.text().toStdString();
        QStringList cells;
        if (r.ok && !r.resultSets.empty() && !r.resultSets[0].rows.empty()) {
            for (const auto &v : r.resultSets[0].rows[0])
                cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
        }
        return cells;
    }

    QByteArray Call(const QByteArray &text)
    {
        // The call travels as its text alone, with DNA fixed at 7, through the server's call
        // table. The raw reply is returned undecoded.
        appserver::CallContext call;
        call.CallText = text;
        call.DNA = 7;
        return server_.Calls().Dispatch(call);
    }
    // SQL text is encoded as GB18030, then xor-hexed with the SqlText key, the form in which
    // SQLSTR arguments are sent.
    static QByteArray Sql(const QString &text) { return XorHexEncode(vk::toGb18030(text), WireKey::SqlText); }
    static QByteArray Packed(const QByteArray &bytes)
    {
        // Packets sent as arguments are zlib-compressed first and then xor-hexed with the
        // PackedData key.
        return XorHexEncode(*ZCompressBytes(bytes), WireKey::PackedData);
    }

    // The packet of OpenDataDB; empty when the call fails.
    QByteArray OpenBytes(const QString &sql)
    {
        // OpenDataDB's reply is read directly. Its Result is either "Error" or the hex of a
        // compressed packet under the DataPacket key. The 16 MiB cap (1 << 24) on decompression
        // leaves room for the 9000-row dataset.
        const QByteArray reply =
            Call(CallText("OpenDataDB").arg("DBNAME", Db.toLatin1()).arg("SQLSTR", Sql(sql)).text());
        const QByteArray hex = GetResultValue(QByteArray("Result"), reply);
        if (hex.isEmpty() || hex == "Error")
            return {};
        return *ZDecompressBytes(XorHexDecode(hex, WireKey::DataPacket), 1 << 24);
    }
    vk::Packet Open(const QString &sql)
    {
        const QByteArray bytes = OpenBytes(sql);
        // A failed call gives an empty Packet, so the callers' size assertions fail instead of the
        // parser reading nothing.
        return bytes.isEmpty() ? vk::Packet() : vk::readPacket(bytes);
    }
    // UpdateDataDB's answer: the rows applied, or "0" when refused.
    QByteArray Update(const QByteArray &delta)
    {
        // The where 1=2 query names table T and its columns while returning no rows. Unlike
        // OpenDataDB's, this reply is itself xor-hexed under the Reply key, so it is decoded
        // before Result is read.
        const QByteArray reply = Call(CallText("UpdateDataDB")
                                          .arg("DBNAME", Db.toLatin1())
                                          .arg("SQLSTR", Sql(QStringLiteral("select * from T where 1=2")))
                                          .arg("Delta", Packed(delta))
                                          .text());
        return GetResultValue(QByteArray("Result"), XorHexDecode(reply, WireKey::Reply));
    }
    // A delta inserting one row of T's fields ID, D, S, F, M, W as the client types them.
    static QByteArray Insert(int id, const vk::VariantList &values)
    {
        vk::Packet p;
        p.isDelta = true;
        // The delta's fields mirror T. For a Bcd field the size is its scale; precision is not
        // given here.
        p.fields = {vk::FieldDef(QStringLiteral("ID"), FieldType::Integer),
                    vk::FieldDef(QStringLiteral("D"), FieldType::Bcd, 10),
                    vk::FieldDef(QStringLiteral("S"), FieldType::Bcd, 2),
                    vk::FieldDef(QStringLiteral("F"), FieldType::Bcd, 38),
                    vk::FieldDef(QStringLiteral("M"), FieldType::Currency),
                    vk::FieldDef(QStringLiteral("W"), FieldType::Bcd, 0)};
        vk::VariantList row{vk::Variant(id)};
        row += values;
        // Columns a case leaves out become NULL. For example, {Bcd("-0.00000000005")} becomes ID,
        // D and four NULLs.
        while (row.size() < p.fields.size())
            row << vk::Variant::null();
        p.rows = {vk::PacketRow{vk::RowState::Inserted, row}};
        return vk::writeBinaryPacket(p);
    }
    // A Money value is counted in ten-thousandths. Money(5) is 0.0005, and
    // Money(10000000000000100) is 1000000000000.01.
    static vk::Variant Bcd(const char *text) { return vk::Variant(vk::Bcd::fromString(QString::fromLatin1(text))); }
    static vk::Variant Money(qint64 scaled) { return vk::Variant(vk::Currency::fromScaled(scaled)); }

    appserver::testing::TestAppServer server_;
    std::unique_ptr<appserver::tsql::Session> session_;
};

} // namespace

TEST_F(ExactNumbers, ResultColumnsReachThePacketWithEveryDigit)
{
    // Each case is one select column. Its expected BCD scale, which the packet holds as
    // field.size, and its precision follow SQL Server's result types. 100 as decimal(10,2) / 3
    // treats 3 as decimal(10,0), giving scale max(6, 2+10+1) = 13 and precision 10-2+0+13 = 21.
    const struct {
        const char *sql;
        FieldType type;
        int scale;
        int precision;
        const char *text; // the BCD's text, or the currency's value
    } cases[] = {
        {"cast('1234567890123456789012345678.0123456789' as decimal(38,10))", FieldType::Bcd, 10, 38,
         "1234567890123456789012345678.0123456789"},
        {"cast('-9999999999999999999999999999.9999999999' as decimal(38,10))", FieldType::Bcd, 10, 38,
         "-9999999999999999999999999999.9999999999"},
        {"cast(0.1 as decimal(10,1)) + cast(0.2 as decimal(10,1))", FieldType::Bcd, 1, 11, "0.3"},
        {"cast(100 as decimal(10,2)) / 3", FieldType::Bcd, 13, 21, "33.3333333333333"},
        {"1.0/3", FieldType::Bcd, 12, 13, "0.333333333333"},
        {"cast('0.12345678901234567890123456789012345678' as decimal(38,38))", FieldType::Bcd, 38, 38,
         "0.12345678901234567890123456789012345678"},
        // Either side of the 64-bit units the fast path writes.
        {"cast(9223372036854775807 as decimal(19,0))", FieldType::Bcd, 0, 19, "9223372036854775807"},
        {"cast(9223372036854775808 as decimal(19,0))", FieldType::Bcd, 0, 19, "9223372036854775808"},
        {"cast(12.50 as decimal(18,2))", FieldType::Bcd, 2, 18, "12.5"},
        {"cast(1000000000000000 as decimal(18,2)) + 0.01", FieldType::Bcd, 2, 19, "1000000000000000.01"},
        {"cast(100000000000000 as money) + cast(0.01 as money)", FieldType::Currency, 0, 0, "100000000000000.01"},
        {"cast('922337203685477.5807' as money)", FieldType::Currency, 0, 0, "922337203685477.5807"},
        {"cast('-922337203685477.5808' as money)", FieldType::Currency, 0, 0, "-922337203685477.5808"},
        {"cast(0.1 as money) + cast(0.2 as money)", FieldType::Currency, 0, 0, "0.3"},
    };
    QStringList columns;
    for (const auto &c : cases)
        columns << QString::fromLatin1(c.sql) + QStringLiteral(" as C") + QString::number(columns.size());
    const vk::Packet packet = Open(QStringLiteral("select ") + columns.join(u','));
    // This is fatal, so cases[i] below can never run past the table.
    ASSERT_EQ(packet.fields.size(), qsizetype(std::size(cases)));
    ASSERT_EQ(packet.rows.size(), 1);
    for (qsizetype i = 0; i < packet.fields.size(); ++i) {
        const auto &c = cases[i];
        const vk::FieldDef &field = packet.fields[i];
        const vk::Variant &value = packet.rows[0].values[i];
        EXPECT_EQ(field.type, c.type) << c.sql;
        if (c.type == FieldType::Bcd) {
            EXPECT_EQ(field.size, c.scale) << c.sql;
            EXPECT_EQ(field.precision, c.precision) << c.sql;
            // A BCD's text drops trailing zeros: 12.50 in decimal(18,2) comes back as "12.5",
            // while the scale is checked through field.size.
            EXPECT_EQ(value.toBcd().toString(), QString::fromLatin1(c.text)) << c.sql;
        } else {
            // For currency only the value is compared, with both sides parsed from text; the
            // field's size and precision are not checked.
            EXPECT_EQ(value.toCurrency(), vk::Currency::fromString(QString::fromLatin1(c.text))) << c.sql;
        }
    }
}

TEST_F(ExactNumbers, TableRowsRoundTripThroughTheDatasetAndItsDelta)
{
    // Big packets are written in parts on several threads: enough rows to take that road too.
    Run(QStringLiteral(
        "declare @i int = 0 while @i < 9000 begin "
        "insert into T (ID, D, M) values (@i, cast('1234567890123456789012345678.0123456789' as decimal(38,10)) + @i, "
        "cast('900000000000000.0001' as money) + @i) set @i = @i + 1 end"));
    vk::DataSet dataset;
    // setData takes the decompressed packet bytes. A failed call gives empty bytes, and the record
    // count assertion catches that.
    dataset.setData(OpenBytes(QStringLiteral("select ID, D, M from T order by ID")));
    ASSERT_EQ(dataset.recordCount(), 9000);
    dataset.last();
    // The last row has ID 8999, so D is 1234567890123456789012345678.0123456789 + 8999, which ends
    // in ...354677.0123456789.
    EXPECT_EQ(dataset.fieldByName(QStringLiteral("D")).value().toBcd().toString(),
              QStringLiteral("1234567890123456789012354677.0123456789"));
    // 900000000000000.0001 + 8999 = 900000000008999.0001, which is 9000000000089990001 in
    // ten-thousandths.
    EXPECT_EQ(dataset.fieldByName(QStringLiteral("M")).value().toCurrency().scaled, 9000000000089990001LL);

    // Edited in the dataset and sent back: the table holds the client's digits, found by the key.
    dataset.first();
    // Because the query is ordered by ID, first() is ID 0. M gets the money minimum, written as
    // -...807 - 1 because 9223372036854775808 does not fit a qint64 literal.
    dataset.edit();
    dataset.fieldByName(QStringLiteral("D")).setValue(Bcd("-8765432109876543210987654321.1234567891"));
    dataset.fieldByName(QStringLiteral("M")).setValue(Money(-9223372036854775807LL - 1));
    dataset.post();
    // The delta carries only the edited row, so "1" means exactly one row was applied.
    EXPECT_EQ(Update(dataset.delta()), QByteArray("1"));
    // Convert style 2 prints money with all four decimals.
    EXPECT_EQ(Row(QStringLiteral("select convert(varchar(60), D), convert(varchar(40), M, 2) from T where ID = 0")),
              (QStringList{QStringLiteral("-8765432109876543210987654321.1234567891"),
                           QStringLiteral("-922337203685477.5808")}));
}

TEST_F(ExactNumbers, DeltaValuesReachTheTableOrAreRefused)
{
    // Case n is inserted with ID n, counting from 1, so each case's row is read back by its own
    // key.
    const struct {
        vk::VariantList values; // D, S, F, M, W
        const char *stored;     // the row's D|S|F|M|W as the table holds it, or nullptr when refused
    } cases[] = {
        {{Bcd("9999999999999999999999999999.9999999999"), Bcd("0.1"), Bcd("0.00000000000000000000000000000000000001"),
          Money(10000000000000100LL), Bcd("9223372036854775808")},
         "9999999999999999999999999999.9999999999|0.10|0.00000000000000000000000000000000000001|1000000000000.0100|9223372036854775808"},
        // Integers and floats into decimal columns, and more decimals than the column keeps: SQL
        // Server's conversions (rounded half away from zero).
        {{vk::Variant(qint64(12)), vk::Variant(0.125), Bcd("0.5"), Money(5), Bcd("2.5")},
         "12.0000000000|0.13|0.50000000000000000000000000000000000000|0.0005|3"},
        {{Bcd("-0.00000000005")}, "-0.0000000001|<null>|<null>|<null>|<null>"},
        // Short values of every sign and scale, and around the longest read without a wide number.
        {{Bcd("0"), Bcd("-12.25"), Bcd("-0.5"), Money(-1), Bcd("-7")},
         "0.0000000000|-12.25|-0.50000000000000000000000000000000000000|-0.0001|-7"},
        {{Bcd("-1234567.890123456"), Bcd("-123456789012345.6"), Bcd("0.0000000000000001"), vk::Variant(),
          Bcd("999999999999999999")},
         "-1234567.8901234560|-123456789012345.60|0.00000000000000010000000000000000000000|<null>|999999999999999999"},
        {{Bcd("-12345678.901234567"), vk::Variant(), vk::Variant(), vk::Variant(), Bcd("9223372036854775807")},
         "-12345678.9012345670|<null>|<null>|<null>|9223372036854775807"},
        // Too many digits for a decimal at all, or for the column: refused, nothing written.
        {{Bcd("12345678901234567890123456789012345678901")}, nullptr},
        {{vk::Variant(), vk::Variant(), Bcd("0.123456789012345678901234567890123456789")}, nullptr},
        {{vk::Variant(), Bcd("10000000000000000")}, nullptr},
        {{Bcd("10000000000000000000000000000")}, nullptr},
    };
    int id = 0;
    for (const auto &c : cases) {
        ++id;
        const QByteArray answer = Update(Insert(id, c.values));
        // M uses style 2 so that its four decimals show, as in the stored strings.
        const QStringList row = Row(QStringLiteral("select convert(varchar(60), D), convert(varchar(60), S), "
                                                   "convert(varchar(60), F), convert(varchar(60), M, 2), "
                                                   "convert(varchar(60), W) from T where ID = %1")
                                        .arg(id));
        // For a refused case, the empty row proves that nothing was written, not just that the
        // answer was "0".
        if (!c.stored) {
            EXPECT_EQ(answer, QByteArray("0")) << id;
            EXPECT_TRUE(row.isEmpty()) << id;
        } else {
            EXPECT_EQ(answer, QByteArray("1")) << id;
            EXPECT_EQ(row.join(u'|'), QString::fromLatin1(c.stored)) << id;
        }
    }
}

TEST_F(ExactNumbers, ParameterValuesKeepTheirDigitsAndTypes)
{
    vk::Packet names;
    // Parameter names travel as rows of a one-column packet. Their order matches the fields of the
    // values packet, whose single row holds the values.
    names.fields = {vk::FieldDef(QStringLiteral("Name"), FieldType::String, 20)};
    names.rows = {vk::PacketRow{vk::RowState::Unmodified, {vk::Variant(QStringLiteral("@M"))}},
                  vk::PacketRow{vk::RowState::Unmodified, {vk::Variant(QStringLiteral("@B"))}},
                  vk::PacketRow{vk::RowState::Unmodified, {vk::Variant(QStringLiteral("@P"))}}};
    vk::Packet values;
    vk::FieldDef price(QStringLiteral("P"), FieldType::Bcd, 2);
    // The precision is set explicitly so that @P is typed decimal(18,2); the type of @P / 3
    // depends on it.
    price.precision = 18;
    values.fields = {vk::FieldDef(QStringLiteral("M"), FieldType::Currency),
                     vk::FieldDef(QStringLiteral("B"), FieldType::Bcd, 10), price};
    values.rows = {
        vk::PacketRow{vk::RowState::Unmodified,
                      {Money(10000000000000100LL), Bcd("1234567890123456789012345678.0123456789"), Bcd("12.5")}}};
    // The call name is used as it stands. COMPANIES carries the database name. A failed call
    // yields a Packet with no fields, which the last check relies on.
    const auto open = [&](const vk::Packet &valuePacket) {
        const QByteArray reply =
            Call(CallText("OpenDataArrany")
                     .arg("COMPANIES", Db.toLatin1())
                     .arg("SQLSTR", Sql(QStringLiteral("select @M + cast(0.01 as money) as M, @B as B, @P / 3 as P")))
                     .arg("ParamArr", Packed(vk::writeBinaryPacket(names)))
                     .arg("ValueArr", Packed(vk::writeBinaryPacket(valuePacket)))
                     .text());
        const QByteArray hex = GetResultValue(QByteArray("Result"), reply);
        return hex.isEmpty() || hex == "Error"
                   ? vk::Packet()
                   : vk::readPacket(*ZDecompressBytes(XorHexDecode(hex, WireKey::DataPacket), 1 << 20));
    };
    const vk::Packet packet = open(values);
    ASSERT_EQ(packet.rows.size(), 1);
    EXPECT_EQ(packet.fields[0].type, FieldType::Currency);
    // 0.01 is 100 in ten-thousandths, so 10000000000000100 + 100 = 10000000000000200.
    EXPECT_EQ(packet.rows[0].values[0].toCurrency().scaled, 10000000000000200LL);
    EXPECT_EQ(packet.rows[0].values[1].toBcd().toString(), QStringLiteral("1234567890123456789012345678.0123456789"));
    // decimal(18,2) / int is decimal(29,13), as for the column the field came from.
    EXPECT_EQ(packet.fields[2].size, 13);
    // The quotient is cut at 13 places rather than rounded: 12.5 / 3 gives 4.1666666666666.
    EXPECT_EQ(packet.rows[0].values[2].toBcd().toString(), QStringLiteral("4.1666666666666"));

    // A BCD of more digits than a decimal holds is refused, not rounded.
    values.rows[0].values[1] = Bcd("1234567890123456789012345678.01234567890123");
    EXPECT_TRUE(open(values).fields.isEmpty());
}
