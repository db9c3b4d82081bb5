// The bill batch all-or-nothing, the refusing check statement, the right check
// with its cache, and the bill-data, parameter and parameterised calls.
#include "ProxyFixture.h"

#include "dataset/Packet.h"
#include "protocol/WireKeys.h"
#include "protocol/XorHex.h"

#include <atomic>

using vk::FieldType;
using vk::Variant;

namespace {
// Wraps each UTF-8 text as a string Variant and returns them as one Variant array, the form
// UpDataBill takes for its step kinds and statements.
Variant Strings(std::initializer_list<const char *> items)
{
    vk::VariantList list;
    for (const char *item : items)
        list.append(Variant(QString::fromUtf8(item)));
    return Variant::array(list);
}

// Builds a binary delta packet for a two-column table with one inserted row, matching the Bill
// table's ID and 20-character FName.
Variant NewRowDelta(int id, const QString &name)
{
    vk::Packet delta;
    delta.isDelta = true;
    delta.fields = {vk::FieldDef(QStringLiteral("ID"), FieldType::Integer),
                    vk::FieldDef(QStringLiteral("FName"), FieldType::WideString, 20)};
    delta.rows.append({vk::RowState::Inserted, {id, name}});
    return Variant::fromBytes(vk::writeBinaryPacket(delta));
}
} // namespace

class BillBatch : public ProxyFixture {
protected:
    void SetUp() override
    {
        ProxyFixture::SetUp();
        // Statements in one Sql call are separated by carriage returns; both tables start empty
        // for every batch test.
        Sql("ACC_C", QStringLiteral("create table Bill (ID int primary key, FName nvarchar(20))\r"
                                    "create table Log (Note nvarchar(50))"));
    }
    int Count(const char *table)
    {
        // Reads the row count through the proxy's single-value call, so counts go through the same
        // server the batch used.
        return proxy_->GetVarDB(QStringLiteral("ACC_C"), QStringLiteral("select count(*) from ") + table).toInt();
    }
};

TEST_F(BillBatch, AppliesAllThreeKindsOfSteps)
{
    QString error;
    // The three lists run in parallel: step kind, statement and delta per position, with null
    // where a step takes no delta. The UpdateData select returns no rows and gives the table the
    // delta goes into. The UpdateCheck select finds no row, so the batch goes on.
    EXPECT_TRUE(proxy_->UpDataBill(
        QStringLiteral("ACC_C"), Strings({"ExecSQL", "UpdateData", "UpdateCheck"}),
        Strings({"insert into Log values (N'before')", "select * from Bill where 1=-1",
                 "select Note from Log where Note = 'never'"}),
        Variant::array({Variant::null(), NewRowDelta(1, QStringLiteral("单据")), Variant::null()}), error));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(Count("Bill"), 1);
    EXPECT_EQ(Count("Log"), 1);
}

TEST_F(BillBatch, FailingMiddleStepLeavesNoTraceOfEarlierSteps)
{
    QString error;
    EXPECT_FALSE(proxy_->UpDataBill(
        QStringLiteral("ACC_C"), Strings({"ExecSQL", "UpdateData", "ExecSQL", "ExecSQL"}),
        Strings({"insert into Log values (N'first')", "select * from Bill where 1=-1", "insert into Nowhere values (1)",
                 "insert into Log values (N'last')"}),
        Variant::array({Variant::null(), NewRowDelta(1, QStringLiteral("x")), Variant::null(), Variant::null()}),
        error));
    // The error text comes from the failing statement and names its missing table.
    EXPECT_TRUE(error.contains(QStringLiteral("Nowhere"))) << error.toStdString();
    // Both the insert before the failure and the applied delta are gone, and the last statement
    // never adds its row.
    EXPECT_EQ(Count("Bill"), 0);
    EXPECT_EQ(Count("Log"), 0);
}

TEST_F(BillBatch, CheckStatementWithAnAnswerRefusesTheBatch)
{
    QString error;
    EXPECT_FALSE(proxy_->UpDataBill(QStringLiteral("ACC_C"), Strings({"UpdateData", "UpdateCheck"}),
                                    Strings({"select * from Bill where 1=-1", "select N'库存不足: 螺丝'"}),
                                    Variant::array({NewRowDelta(5, QStringLiteral("y")), Variant::null()}), error));
    // The check statement's answer becomes the error text as returned.
    EXPECT_EQ(error, QStringLiteral("库存不足: 螺丝"));
    // A refused batch keeps nothing of the delta applied before the check.
    EXPECT_EQ(Count("Bill"), 0);
}

class Rights : public ProxyFixture {
protected:
    void SetUp() override
    {
        ProxyFixture::SetUp();
        // The module 0201 with its GUID and three named rights, 1 to 3, live in ACC_S.
        Sql("ACC_S",
            QStringLiteral("create table module (module_id_s nvarchar(20), module_name_s nvarchar(40), "
                           "module_Newid uniqueidentifier)\r"
                           "create table sysright (sysright_id_n int, sysright_name_s nvarchar(20))\r"
                           "insert into module values (N'0201', N'销售单', '{11111111-1111-1111-1111-111111111111}')\r"
                           "insert into sysright values (1, N'浏览')\rinsert into sysright values (2, N'添加')\r"
                           "insert into sysright values (3, N'删除')"));
        // In ACC_C user u1 belongs to group G1. The group holds right 1 on the module and the user
        // holds right 2 directly, while neither holds right 3.
        Sql("ACC_C",
            QStringLiteral("create table sysgu (sysgroup_id_s nvarchar(20), user_id_s nvarchar(20))\r"
                           "create table groupright (sysgroup_id_s nvarchar(20), module_Newid uniqueidentifier, "
                           "modright_rightid_n int)\r"
                           "create table userright (userright_userid_s nvarchar(20), module_Newid uniqueidentifier, "
                           "modright_rightid_n int)\r"
                           "insert into sysgu values (N'G1', N'u1')\r"
                           "insert into groupright values (N'G1', '{11111111-1111-1111-1111-111111111111}', 1)\r"
                           "insert into userright values (N'u1', '{11111111-1111-1111-1111-111111111111}', 2)"));
    }
    bool Check(const char *user, const char *right)
    {
        // The msgs output is not inspected here.
        Variant msgs;
        return proxy_->CheckRight(QString::fromUtf8(user), QStringLiteral("0201"), QString::fromUtf8(right), msgs);
    }
};

TEST_F(Rights, UserHoldsHisOwnAndHisGroupsRights)
{
    EXPECT_TRUE(Check("u1", "浏览")); // through group G1
    EXPECT_TRUE(Check("u1", "添加")); // his own
    EXPECT_FALSE(Check("u1", "删除"));
    // u2 is in no group and has no rights of its own.
    EXPECT_FALSE(Check("u2", "浏览"));
}

TEST_F(Rights, EqualChecksAskTheServerOnce)
{
    // Request counts are compared as differences from this starting value.
    const auto before = proxy_->RequestCount();
    Variant msgs;
    EXPECT_TRUE(Check("u1", "浏览"));
    // The second equal check is answered from the cache: the count rises by one over both checks,
    // and msgs comes back empty.
    EXPECT_TRUE(proxy_->CheckRight(QStringLiteral("u1"), QStringLiteral("0201"), QStringLiteral("浏览"), msgs));
    EXPECT_EQ(msgs.toString(), QString());
    EXPECT_EQ(proxy_->RequestCount() - before, 1u);
    EXPECT_FALSE(Check("u2", "浏览")); // another user: a new call
    EXPECT_EQ(proxy_->RequestCount() - before, 2u);
}

TEST_F(Rights, AnswerThatIsNoAnswerIsNotRemembered)
{
    std::atomic<int> calls{0};
    // Every CheckRight call now gets an error reply, so both checks fail and both reach the
    // handler.
    server_->Calls().Register("CheckRight", [&](const appserver::CallContext &) {
        ++calls;
        return appserver::ErrorReply;
    });
    EXPECT_FALSE(Check("u1", "浏览"));
    EXPECT_FALSE(Check("u1", "浏览"));
    EXPECT_EQ(calls.load(), 2);
    // A failed answer leaves the cache empty, so the next equal check asks the server again.
    EXPECT_TRUE(proxy_->RightCache.isEmpty());
}

TEST_F(ProxyFixture, BillDataWithoutStatementListsGivesAnEmptyList)
{
    QString tables = QStringLiteral("unchanged");
    // The argument is a list of key:value pairs separated by ';;'. With no statement lists in it,
    // the tables text is cleared and an empty array is returned.
    const Variant data = proxy_->GetBillData(QStringLiteral("GetFidDataList:True;;DBNAME:ACC_S;;"), tables);
    EXPECT_TRUE(tables.isEmpty());
    ASSERT_TRUE(data.isArray());
    EXPECT_EQ(data.arrayCount(), 0);
}

TEST_F(ProxyFixture, ResultParamGivesTheParameterDatasetAndItsDefinitions)
{
    Sql("ACC_S",
        QStringLiteral("create table sysQueryParam (FBillNo nvarchar(20), FIndex int, FName nvarchar(40), "
                       "FDataType nvarchar(20), FParam nvarchar(40), FWidth int, FResultFiled nvarchar(40), "
                       "FLookUpTableID int)\r"
                       "insert into sysQueryParam values (N'Q01', 2, N'日期', N'Date', N'D1', 100, N'', 0)\r"
                       "insert into sysQueryParam values (N'Q01', 1, N'编码', N'String', N'CODE', 80, N'', 0)"));
    Variant definitions;
    // ResultParam returns the parameter dataset itself and puts the definition rows into its
    // output argument.
    const vk::Packet parameters = vk::readPacket(proxy_->ResultParam(QStringLiteral("Q01"), definitions).toBytes());
    ASSERT_EQ(parameters.fields.size(), 2);
    // Fields follow FIndex, not insertion order: CODE, with index 1, comes before D1, whose Date
    // type comes from FDataType.
    EXPECT_EQ(parameters.fields[0].name, QStringLiteral("CODE"));
    EXPECT_EQ(parameters.fields[1].type, FieldType::Date);
    EXPECT_TRUE(parameters.rows.isEmpty());
    const vk::Packet rows = vk::readPacket(definitions.toBytes());
    ASSERT_EQ(rows.rows.size(), 2);
    // The definition rows are ordered the same way, so the first one is CODE's row with its
    // display name.
    EXPECT_EQ(rows.rows[0].values[rows.fieldIndex(QStringLiteral("FName"))].toString(), QStringLiteral("编码"));

    // A query module without parameters.
    EXPECT_TRUE(proxy_->ResultParam(QStringLiteral("Q02"), definitions).isNullOrUnassigned());
}

TEST_F(ProxyFixture, ParameterisedDatasetBindsItsValues)
{
    // The doubled quote stores a'b, which the bound value must match exactly.
    Sql("ACC_C", QStringLiteral("create table P (Code nvarchar(10), Qty int)\r"
                                "insert into P values (N'a''b', 1)\rinsert into P values (N'c', 2)"));
    vk::Packet names;
    // One row per parameter name, in the same order as the value columns.
    names.fields = {vk::FieldDef(QStringLiteral("Name"), FieldType::WideString, 20)};
    names.rows = {{vk::RowState::Unmodified, {Variant(QStringLiteral("@Code"))}},
                  {vk::RowState::Unmodified, {Variant(QStringLiteral("@Least"))}}};
    vk::Packet values;
    values.fields = {vk::FieldDef(QStringLiteral("V1"), FieldType::WideString, 20),
                     vk::FieldDef(QStringLiteral("V2"), FieldType::Integer)};
    // A single row of values: V1 binds to @Code and V2 to @Least, so the quote in a'b travels as
    // data.
    values.rows = {{vk::RowState::Unmodified, {Variant(QStringLiteral("a'b")), Variant(1)}}};
    const Variant packet = proxy_->OpenDataArrany(
        QStringLiteral("select Qty from P where Code = @Code and Qty >= @Least"),
        Variant::fromBytes(vk::writeBinaryPacket(names)), Variant::fromBytes(vk::writeBinaryPacket(values)));
    const vk::Packet rows = vk::readPacket(packet.toBytes());
    ASSERT_EQ(rows.rows.size(), 1);
    // Only the a'b row has that code and a Qty of at least 1, so its Qty 1 is the whole result.
    EXPECT_EQ(rows.rows[0].values[0].toInt(), 1);
}

TEST_F(ProxyFixture, BarCodeLookupFindsTheSourceRowsOfACode)
{
    // TClassBill maps module FID 120 to the table SrcBill, which the lookup reads.
    Sql("ACC_S",
        QStringLiteral("create table TClassBill (FID int, FTableName nvarchar(40), FVTableListStr nvarchar(400), "
                       "FVTableRListStr nvarchar(400))\r"
                       "insert into TClassBill (FID, FTableName) values (120, N'SrcBill')"));
    // Two rows carry code 6901'X, one of them with FQty 0, and a third row has another code.
    Sql("ACC_C",
        QStringLiteral("create table SrcBill (FBarCode nvarchar(20), FQty int)\r"
                       "insert into SrcBill values (N'6901''X', 5)\rinsert into SrcBill values (N'6901''X', 0)\r"
                       "insert into SrcBill values (N'7000', 5)"));
    // The extra where clause is encoded with XorHexEncode and the bar-code key. The field list is
    // ';;'-separated key:value pairs naming the module, the field and the code.
    const QByteArray where = XorHexEncode(" where FQty > 0", WireKey::BarCode);
    const QString fields = QStringLiteral("WhereStr:") + QString::fromLatin1(where) +
                           QStringLiteral(";;UpdateStr:;;BarCodeField:FBarCode;;BarCode:6901'X;;SrurceList:1;;"
                                          "ModuleFID:120;;VkUser:u1;;SrurceVKI:{K};;");
    const vk::Packet rows = vk::readPacket(proxy_->BarCodeSrurce(fields).toBytes());
    // Only the 6901'X row with FQty above zero remains, and it comes back with a non-empty Newid
    // column that SrcBill itself does not have.
    ASSERT_EQ(rows.rows.size(), 1);
    EXPECT_EQ(rows.rows[0].values[rows.fieldIndex(QStringLiteral("FQty"))].toInt(), 5);
    EXPECT_FALSE(rows.rows[0].values[rows.fieldIndex(QStringLiteral("Newid"))].toString().isEmpty());
    // A field name that is no plain name is refused.
    EXPECT_TRUE(proxy_->BarCodeSrurce(QString(fields).replace(QStringLiteral("FBarCode"), QStringLiteral("1;drop")))
                    .isUnassigned());
}
