// The proxy's dataset and SQL operations against appserver: packets round
// trip with their column types, the no-data token, "0" and error replies,
// bounded repetition, deltas applied whole or not at all.
#include "ProxyFixture.h"

#include "dataset/Packet.h"
#include "protocol/CallText.h"
#include "protocol/WireKeys.h"
#include "protocol/XorHex.h"
#include "text/Gb18030.h"

#include <atomic>

using vk::FieldType;
using vk::Variant;

namespace {
vk::Packet Load(const Variant &packet)
{
    EXPECT_TRUE(packet.isBytes());
    return vk::readPacket(packet.toBytes());
}
} // namespace

TEST_F(ProxyFixture, OpenDataDBCarriesRowsWithTheirColumnTypes)
{
    Sql("ACC_C", QStringLiteral("create table Goods (ID int primary key, FName nvarchar(20), FPrice decimal(18,2), "
                                "FDate datetime, FOn bit, FRate float, VKI uniqueidentifier, FPic varbinary(16))\r"
                                "insert into Goods values (1, N'螺丝 ''M3''', 12.50, '2024-05-01 13:45:00', 1, 0.25, "
                                "'{6F9619FF-8B86-D011-B42D-00C04FC964FF}', 0x00FF10)\r"
                                "insert into Goods (ID) values (2)"));
    const vk::Packet packet =
        Load(proxy_->OpenDataDB(QStringLiteral("ACC_C"), QStringLiteral("select * from Goods order by ID")));
    ASSERT_EQ(packet.fields.size(), 8);
    const struct {
        const char *name;
        FieldType type;
    } expected[] = {{"ID", FieldType::Integer},     {"FName", FieldType::WideString}, {"FPrice", FieldType::Bcd},
                    {"FDate", FieldType::DateTime}, {"FOn", FieldType::Boolean},      {"FRate", FieldType::Float},
                    {"VKI", FieldType::Guid},       {"FPic", FieldType::Blob}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(packet.fields[i].name, QString::fromLatin1(expected[i].name));
        EXPECT_EQ(packet.fields[i].type, expected[i].type) << expected[i].name;
    }
    ASSERT_EQ(packet.rows.size(), 2);
    const vk::VariantList &row = packet.rows[0].values;
    EXPECT_EQ(row[1].toString(), QStringLiteral("螺丝 'M3'"));
    EXPECT_EQ(row[2].toDouble(), 12.5);
    EXPECT_EQ(row[3].toDateTime(), QDateTime(QDate(2024, 5, 1), QTime(13, 45), Qt::UTC));
    EXPECT_TRUE(row[4].toBool());
    EXPECT_EQ(row[5].toDouble(), 0.25);
    EXPECT_EQ(row[6].toString().toUpper(), QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"));
    EXPECT_EQ(row[7].toBytes(), QByteArray::fromHex("00FF10"));
    EXPECT_TRUE(packet.rows[1].values[1].isNull());
}

TEST_F(ProxyFixture, EmptyDatabaseNameMeansTheLoginDatabase)
{
    Sql("VK", QStringLiteral("create table Probe (N int)\rinsert into Probe values (7)"));
    EXPECT_EQ(proxy_->GetVarDB(QString(), QStringLiteral("select N from Probe")).toInt(), 7);
    // GetVar names no database either: it runs in the login database.
    EXPECT_EQ(proxy_->GetVar(QStringLiteral("select N from Probe")).toInt(), 7);
}

TEST_F(ProxyFixture, StatementWithoutResultSetGivesUnassigned)
{
    Sql("ACC_C", QStringLiteral("create table T (A int)"));
    const QString insert = QStringLiteral("insert into T values (1)");
    EXPECT_TRUE(proxy_->OpenDataDB(QStringLiteral("ACC_C"), insert).isUnassigned());
    EXPECT_THROW(proxy_->GetVarDB(QStringLiteral("ACC_C"), insert), std::exception);
    EXPECT_TRUE(proxy_->GetVar(QStringLiteral("insert into [ACC_C].dbo.T values (2)")).isUnassigned());
    EXPECT_EQ(proxy_->GetVar(QStringLiteral("select count(*) from [ACC_C].dbo.T")).toInt(), 3);
    EXPECT_TRUE(proxy_->GetVar(QStringLiteral("select A from [ACC_C].dbo.T where A=9")).isNull());
    // A statement the server cannot run gives no packet at all.
    EXPECT_TRUE(proxy_->OpenDataDB(QStringLiteral("ACC_C"), QStringLiteral("select * from Missing")).isUnassigned());
}

TEST_F(ProxyFixture, ListsHoldTheFirstColumnLineByLine)
{
    Sql("ACC_S", QStringLiteral("create table M (N nvarchar(10), X int)\r"
                                "insert into M values (N'甲', 1)\rinsert into M values (N'乙', 2)"));
    EXPECT_EQ(proxy_->GetList(QStringLiteral("select N from M order by X")), QStringLiteral("甲\r\n乙\r\n"));
    EXPECT_EQ(proxy_->GetStringList(QStringLiteral("select N from M order by X")),
              QStringList({QStringLiteral("甲"), QStringLiteral("乙")}));
    EXPECT_TRUE(proxy_->GetStringList(QStringLiteral("select N from M where X=5")).isEmpty());
    // The lines are the list text's lines, also where a value holds a line end of its own.
    Sql("ACC_S", QStringLiteral("insert into M values (N'丙' + CHAR(13) + CHAR(10) + N'丁', 3)\r"
                                "insert into M values (NULL, 4)\rinsert into M values (N'戊' + CHAR(13), 5)"));
    for (const char *sql : {"select N from M order by X", "select N from M where X <> 3 order by X"}) {
        QStringList fromText = proxy_->GetList(QString::fromLatin1(sql)).split(QStringLiteral("\r\n"));
        fromText.removeLast();
        EXPECT_EQ(proxy_->GetStringList(QString::fromLatin1(sql)), fromText) << sql;
    }
    EXPECT_EQ(proxy_->GetStringList(QStringLiteral("select N from M order by X")).size(), 6);
}

TEST_F(ProxyFixture, ExecuteCallsAnswerOneOrZeroWithTheErrorText)
{
    Sql("ACC_C", QStringLiteral("create table T (A int primary key)"));
    EXPECT_TRUE(proxy_->ExecSQLDB(QStringLiteral("ACC_C"), QStringLiteral("insert into T values (1)")));
    EXPECT_FALSE(proxy_->ExecSQLDB(QStringLiteral("ACC_C"), QStringLiteral("insert into T values (1)")));
    EXPECT_TRUE(proxy_->ExecSQL(QStringLiteral("insert into T values (2)")));
    EXPECT_FALSE(proxy_->ExecSQL(QStringLiteral("insert into Nowhere values (2)")));
    QString error;
    EXPECT_TRUE(proxy_->ExecSQLError(QStringLiteral("insert into [ACC_C].dbo.T values (3)"), error));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_FALSE(proxy_->ExecSQLError(QStringLiteral("insert into [ACC_C].dbo.Nowhere values (3)"), error));
    EXPECT_TRUE(error.contains(QStringLiteral("Nowhere"))) << error.toStdString();
    EXPECT_EQ(proxy_->GetVarDB(QStringLiteral("ACC_C"), QStringLiteral("select count(*) from T")).toInt(), 3);
}

TEST_F(ProxyFixture, ExecSQLRepeatsAnUnclearReplyAtMostThreeTimes)
{
    std::atomic<int> calls{0};
    QByteArray answer = QByteArrayLiteral("Result:Error;;");
    server_->Calls().Register("ExecSQLDB", [&](const appserver::CallContext &) {
        ++calls;
        return answer;
    });
    EXPECT_FALSE(proxy_->ExecSQL(QStringLiteral("select 1")));
    EXPECT_EQ(calls.load(), 4); // the call and three repetitions

    calls = 0;
    answer = appserver::WrapReply("Result:0;;");
    EXPECT_FALSE(proxy_->ExecSQL(QStringLiteral("select 1")));
    EXPECT_EQ(calls.load(), 1);
}

TEST_F(ProxyFixture, UseSentAsACallOfItsOwnReachesTheNextStatement)
{
    EXPECT_TRUE(proxy_->UseAndExecSQL(QStringLiteral("ACC_S"), QStringLiteral("create table OnlyInSystem (A int)")));
    EXPECT_TRUE(
        proxy_->GetVarDB(QStringLiteral("ACC_S"), QStringLiteral("select count(*) from OnlyInSystem")).toInt() == 0);
    // The call after that runs in its own database again.
    EXPECT_TRUE(proxy_->ExecSQL(QStringLiteral("create table OnlyInCompany (A int)")));
    EXPECT_EQ(proxy_->GetVarDB(QStringLiteral("ACC_C"), QStringLiteral("select count(*) from OnlyInCompany")).toInt(),
              0);
}

TEST_F(ProxyFixture, GetBillNoDoublesQuotesInItsArguments)
{
    QString seen;
    server_->Calls().Register("GetVar", [&](const appserver::CallContext &call) {
        ParsedCall args;
        ParseCallText(call.CallText, args);
        seen = vk::fromGb18030(XorHexDecode(args.value("SQLSTR"), WireKey::SqlText));
        vk::Packet packet;
        packet.fields.append(vk::FieldDef(QStringLiteral("No"), FieldType::WideString, 20));
        packet.rows.append({vk::RowState::Unmodified, {Variant(QStringLiteral("A0001"))}});
        return appserver::WrapReply("Result:" + XorHexEncode(vk::writeBinaryPacket(packet), WireKey::ValuePacket) +
                                    ";;");
    });
    EXPECT_EQ(proxy_->GetBillNo(QStringLiteral("02'01"), QStringLiteral("u'1")), QStringLiteral("A0001"));
    EXPECT_EQ(seen, QStringLiteral("[ACC_C].[dbo].[GetBillNo] 'ACC_S','02''01','u''1'"));
}

namespace {
// A delta on table Items(ID key, FName, FQty): inserts, modifies and deletes.
vk::Packet ItemsDelta()
{
    vk::Packet delta;
    delta.isDelta = true;
    delta.fields = {vk::FieldDef(QStringLiteral("ID"), FieldType::Integer),
                    vk::FieldDef(QStringLiteral("FName"), FieldType::WideString, 20),
                    vk::FieldDef(QStringLiteral("FQty"), FieldType::Float)};
    return delta;
}
void Add(vk::Packet &delta, vk::RowState state, vk::VariantList values)
{
    delta.rows.append({state, std::move(values)});
}
Variant Bytes(const vk::Packet &packet)
{
    return Variant::fromBytes(vk::writeBinaryPacket(packet));
}
} // namespace

TEST_F(ProxyFixture, DeltaIsAppliedByPrimaryKeyInOneTransaction)
{
    Sql("ACC_C", QStringLiteral("create table Items (ID int primary key, FName nvarchar(20), FQty float)\r"
                                "insert into Items values (1, N'a', 1)\rinsert into Items values (2, N'b', 2)"));
    vk::Packet delta = ItemsDelta();
    Add(delta, vk::RowState::Inserted, {3, QStringLiteral("新"), 3.5});
    Add(delta, vk::RowState::Original, {1, QStringLiteral("a"), 1.0});
    Add(delta, vk::RowState::Modified, {Variant(), QStringLiteral("A!"), Variant()});
    Add(delta, vk::RowState::Deleted, {2, QStringLiteral("b"), 2.0});
    EXPECT_EQ(proxy_->UpdateData(QStringLiteral("select * from Items where 1=2"), Bytes(delta)), 3);
    EXPECT_EQ(proxy_->GetList(QStringLiteral("select FName + '/' + convert(varchar(10), FQty) from [ACC_C].dbo.Items "
                                             "order by ID")),
              QStringLiteral("A!/1\r\n新/3.5\r\n"));

    // A change of a row that is gone fails the whole delta: the insert before it stays undone.
    vk::Packet broken = ItemsDelta();
    Add(broken, vk::RowState::Inserted, {4, QStringLiteral("d"), 4.0});
    Add(broken, vk::RowState::Deleted, {99, QStringLiteral("x"), 0.0});
    EXPECT_EQ(
        proxy_->UpdateDataDB(QStringLiteral("ACC_C"), QStringLiteral("select * from Items where 1=-1"), Bytes(broken)),
        0);
    EXPECT_EQ(proxy_->GetVarDB(QStringLiteral("ACC_C"), QStringLiteral("select count(*) from Items")).toInt(), 2);
}

TEST_F(ProxyFixture, TableWithoutKeyFindsRowsByAllOriginalValues)
{
    Sql("ACC_C", QStringLiteral("create table Loose (ID int, FName nvarchar(20), FQty float)\r"
                                "insert into Loose values (1, N'a', 1)\rinsert into Loose values (1, N'b', 2)"));
    vk::Packet delta = ItemsDelta();
    Add(delta, vk::RowState::Original, {1, QStringLiteral("b"), 2.0});
    Add(delta, vk::RowState::Modified, {Variant(), Variant(), 20.0});
    EXPECT_EQ(
        proxy_->UpdateDataDB(QStringLiteral("ACC_C"), QStringLiteral("select * from Loose where 1=2"), Bytes(delta)),
        1);
    EXPECT_EQ(proxy_->GetList(QStringLiteral("select FQty from [ACC_C].dbo.Loose order by FName")),
              QStringLiteral("1\r\n20\r\n"));
}

TEST_F(ProxyFixture, BigResultKeepsEveryRowInOrder)
{
    QString fill = QStringLiteral("create table N (V int)\r");
    for (int i = 0; i < 100; ++i)
        fill += QStringLiteral("insert into N values (%1)\r").arg(i);
    Sql("ACC_C", fill);
    const vk::Packet packet = Load(proxy_->OpenDataDB(
        QStringLiteral("ACC_C"), QStringLiteral("select a.V * 100 + b.V as K, N'行' as T from N a, N b order by K")));
    ASSERT_EQ(packet.rows.size(), 10000);
    for (int r = 0; r < 10000; r += 997)
        EXPECT_EQ(packet.rows[r].values[0].toInt(), r);
    EXPECT_EQ(packet.rows.last().values[1].toString(), QStringLiteral("行"));
}
