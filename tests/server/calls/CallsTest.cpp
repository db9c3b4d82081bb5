// The call set at the dispatch table, without a network: failure forms, the
// log line that says why, and the file store's names and replacement.
#include "calls/CallState.h"
#include "calls/Calls.h"
#include "calls/SessionPool.h"
#include "calls/FileStore.h"
#include "calls/PacketMapping.h"
#include "dataset/DataSet.h"
#include "dataset/DateTime.h"
#include "dataset/Field.h"
#include "dataset/Packet.h"
#include "net/CallTable.h"
#include "protocol/CallText.h"
#include "protocol/WireKeys.h"
#include "protocol/XorHex.h"
#include "protocol/ZLibPro.h"
#include "support/ZoneRule.h"
#include "text/Gb18030.h"
#include "tsql/Session.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

class CallSet : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(appserver::tsql::Session::createDatabase(dir_.path(), QStringLiteral("VK")));
        ASSERT_TRUE(appserver::tsql::Session::createDatabase(dir_.path(), QStringLiteral("ACC")));
        appserver::RegisterCalls(table_, {dir_.path(), [this](const std::string &line) { log_.push_back(line); }});
    }
    QByteArray Call(const QByteArray &text)
    {
        appserver::CallContext call;
        call.CallText = text;
        call.DNA = 42;
        return table_.Dispatch(call);
    }
    static QByteArray Sql(const char *text)
    {
        return XorHexEncode(vk::toGb18030(QString::fromUtf8(text)), WireKey::SqlText);
    }

    QTemporaryDir dir_;
    appserver::CallTable table_;
    std::vector<std::string> log_;
};

} // namespace

TEST_F(CallSet, FailuresAnswerInTheCallsOwnFormAndAreLogged)
{
    EXPECT_EQ(Call("NoSuchCall(A:1;;);"), QByteArray("Result:Error;;"));
    EXPECT_EQ(
        Call(CallText("OpenDataDB").arg("DBNAME", QByteArray("ACC")).arg("SQLSTR", Sql("select * from Nope")).text()),
        QByteArray("Result:Error;;"));
    ASSERT_FALSE(log_.empty());
    EXPECT_NE(log_.back().find("OpenDataDB on connection 42"), std::string::npos) << log_.back();
    EXPECT_NE(log_.back().find("Nope"), std::string::npos) << log_.back();

    const QByteArray exec = XorHexDecode(
        Call(CallText("ExecSQLDB").arg("DBNAME", QByteArray("ACC")).arg("SQLSTR", Sql("drop table Nope")).text()),
        WireKey::Reply);
    EXPECT_EQ(GetResultValue(QByteArray("Result"), exec), QByteArray("0"));
    EXPECT_FALSE(GetResultValue(QByteArray("ErrorStr"), exec).isEmpty());

    // A batch whose arrays differ in length is refused as a whole.
    const QByteArray bill =
        Call("UpDataBill(DBNAME:ACC;;ExecType:VarArrayS:" + XorHexEncode("ExecSQL", WireKey::PackedData) +
             "VarArrayS; ;;;;SQLSTR: ;;;;Delta: ;;);");
    EXPECT_EQ(GetResultValue(QByteArray("Result"), bill), QByteArray("0"));
    EXPECT_FALSE(XorHexDecode(GetResultValue(QByteArray("ErrorStr"), bill), WireKey::BillError).isEmpty());
}

TEST_F(CallSet, QueryWithoutResultSetAnswersTheNoDataToken)
{
    EXPECT_EQ(Call(CallText("OpenDataDB")
                       .arg("DBNAME", QByteArray("ACC"))
                       .arg("SQLSTR", Sql("create table T (A int)"))
                       .text()),
              QByteArray(WireConst::NoDataToken));
    EXPECT_EQ(Call(CallText("GetVar").arg("SQLSTR", Sql("insert into [ACC].dbo.T values (1)")).text()),
              QByteArray(WireConst::NoDataToken));
}

// A big result is written and deflated in parts on several threads: once inflated it is the
// same packet, byte for byte, as the one written in one piece.
TEST_F(CallSet, ABigResultReachesTheClientAsTheSamePacket)
{
    appserver::tsql::Session session(dir_.path(), QStringLiteral("ACC"));
    ASSERT_TRUE(session
                    .execute(QStringLiteral("create table D (N int)\r"
                                            "insert into D values (0)\rinsert into D values (1)\r"
                                            "insert into D values (2)\rinsert into D values (3)\r"
                                            "insert into D values (4)\rinsert into D values (5)\r"
                                            "insert into D values (6)\rinsert into D values (7)\r"
                                            "insert into D values (8)\rinsert into D values (9)"))
                    .ok);
    const char *query = "select A * 1000 + B * 100 + C * 10 + E as ID, N'名称' + cast(B as nvarchar(4)) as Name, "
                        "A / 4.0 as Ratio, case when C = 3 then null else E end as Maybe "
                        "from (select N as A from D) x, (select N as B from D) y, (select N as C from D) z, "
                        "(select N as E from D) w order by ID";
    const appserver::tsql::BatchResult direct = session.execute(QString::fromUtf8(query));
    ASSERT_TRUE(direct.ok) << direct.error.text().toStdString();
    ASSERT_EQ(direct.resultSets.front().rows.size(), 10000u);

    const QByteArray reply =
        Call(CallText("OpenDataDB").arg("DBNAME", QByteArray("ACC")).arg("SQLSTR", Sql(query)).text());
    ASSERT_TRUE(reply.startsWith("Result:") && reply.endsWith(";;")) << reply.left(80).constData();
    const QByteArray hex = reply.mid(7, reply.size() - 9);
    const auto packet = ZDecompressBytes(XorHexDecode(hex, WireKey::DataPacket), qint64(1) << 30);
    ASSERT_TRUE(packet.has_value());
    EXPECT_TRUE(*packet == appserver::calls::PacketOf(direct.resultSets.front()));
}

// A stored date-time reaches the packet as its wall clock in a zone with daylight saving, and a
// time before day zero counts forward from its midnight as OLE dates do.
TEST_F(CallSet, StoredDateTimesReachThePacketAsTheirWallClock)
{
    const ZoneRule zone(ZoneRule::kEastern);
    appserver::tsql::Session session(dir_.path(), QStringLiteral("ACC"));
    ASSERT_TRUE(session
                    .execute(QStringLiteral("create table W (N int, D datetime)\r"
                                            "insert into W values (1, '2027-03-14 02:30')\r"
                                            "insert into W values (2, '2027-11-07 01:30:15.250')\r"
                                            "insert into W values (3, '1899-12-29 06:00')\r"
                                            "insert into W values (4, '1800-01-01 23:59:59.997')"))
                    .ok);
    const appserver::tsql::BatchResult result = session.execute(QStringLiteral("select D from W order by N"));
    ASSERT_TRUE(result.ok) << result.error.text().toStdString();
    const vk::Packet packet = vk::readPacket(appserver::calls::PacketOf(result.resultSets.front()));
    const std::pair<QDate, QTime> expected[] = {
        {QDate(2027, 3, 14), QTime(2, 30)},
        {QDate(2027, 11, 7), QTime(1, 30, 15, 250)},
        {QDate(1899, 12, 29), QTime(6, 0)},
        {QDate(1800, 1, 1), QTime(23, 59, 59, 997)},
    };
    ASSERT_EQ(packet.rows.size(), std::size(expected));
    for (qsizetype i = 0; i < packet.rows.size(); ++i) {
        const double ole = packet.rows[i].values[0].toOleDate();
        EXPECT_EQ(vk::oleDatePart(ole), expected[i].first) << i;
        EXPECT_EQ(vk::oleTimePart(ole), expected[i].second) << i;
    }
}

// The quick refusal of texts that cannot be a lone "use" agrees with the full expression.
TEST(StandaloneUse, NamesTheDatabaseOfALoneUseAndNothingElse)
{
    const QRegularExpression reference(QStringLiteral(R"(^\s*use\s+(?:\[([^\]]+)\]|([A-Za-z0-9_]+))\s*;?\s*$)"),
                                       QRegularExpression::CaseInsensitiveOption);
    const struct {
        const char16_t *text;
        const char16_t *database;
    } cases[] = {
        {u"use [ACC]", u"ACC"},
        {u"USE ACC;", u"ACC"},
        {u" \t\r\n\v\fUse [甲 乙]  ", u"甲 乙"},
        {u"\nuse X_1 ;\r\n", u"X_1"},
        {u"uſe ACC", u"ACC"}, // folds to "use" when case does not count
        {u"Use [ACC]\rselect 1", u""},
        {u"select * from T where A='use [ACC]'", u""},
        {u"  select 1", u""},
        {u"\u3000use ACC", u""},
        {u"ſ", u""},
        {u"user", u""},
        {u"", u""},
        {u"   ", u""},
        {u"u", u""},
        {u"-- use ACC", u""},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        const QRegularExpressionMatch m = reference.match(text);
        const QString expected = !m.hasMatch() ? QString() : m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
        EXPECT_EQ(appserver::calls::StandaloneUse(text), expected) << text.toStdString();
        EXPECT_EQ(expected, QString::fromUtf16(c.database)) << text.toStdString();
    }
}

// A call's text read in stretches reads as the whole text through the converter, damaged bytes
// (lone and cut lead bytes, bytes no character starts with, bad four-byte forms) included.
TEST(Gb18030Text, ReadsAsTheWholeTextThroughTheConverter)
{
    const QByteArray padding(260, 'x');
    const QByteArray texts[] = {
        "",
        "select 1",
        "select * from T where F='\xB2\xC9\xB9\xBA' and G='\xB6\xA9\xB5\xA5'",
        "\xB2\xC9",
        "select '\x81\x30\x81\x30' , '\x95\x32\x82\x36'",
        "a\x81 b\x81",
        "\x81\x39\x41\x30 1\x84\x31\xA5\x30 2\x80\xFF'\xFE",
        "'\xB2\xC9" + padding + "\xB9\xBA'" + padding + "\xB6",
        "\xB2" + padding + "'\xC9' " + padding,
        "x\xB2\x7F\x30 \xB2\x40\x00\xB2",
    };
    for (const QByteArray &text : texts)
        EXPECT_EQ(appserver::calls::Gb18030Text(text), vk::fromGb18030(text)) << text.toHex().toStdString();
    std::mt19937 random(44);
    const unsigned char alphabet[] = {0x81, 0x84, 0xB2, 0xFE, 0x80, 0xFF, 0x30, 0x39, 0x31, 0xA5,
                                      0x41, 0x7F, 0x20, 0x27, 0x2F, 0x00, 'x',  'x',  'x',  'x'};
    // Short runs of those bytes between long ASCII ones (which end a stretch).
    const char ascii[] = {'x', '0', 'A', ' '};
    for (int round = 0; round < 3000; ++round) {
        QByteArray text;
        const int runs = int(random() % 6);
        for (int run = 0; run < runs; ++run) {
            const int length = int(random() % 8);
            for (int i = 0; i < length; ++i)
                text += char(alphabet[random() % sizeof(alphabet)]);
            const int gap = random() % 2 ? int(random() % 300) : 0;
            for (int i = 0; i < gap; ++i)
                text += ascii[random() % sizeof(ascii)];
        }
        ASSERT_EQ(appserver::calls::Gb18030Text(text), vk::fromGb18030(text)) << text.toHex().toStdString();
    }
}

TEST(FileStore, NamesThatCouldLeaveTheStoreAreRefused)
{
    const struct {
        const char *name;
        bool valid;
    } cases[] = {
        {"Lumeno.so", true},  {"0201销售单.rtm", true},
        {"a b.txt", true},    {"", false},
        {".", false},         {"..", false},
        {"../x", false},      {"a/b", false},
        {"a\\b", false},      {"/etc/passwd", false},
        {"C:x.dll", false},   {"x..y", false},
        {"tab\there", false}, {":;UpdateTime:4", false},
        {":/x", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(appserver::FileStore::ValidName(QString::fromUtf8(c.name)), c.valid) << c.name;
}

TEST(FileStore, WriteReplacesWholeAndKeepsTheTime)
{
    const ZoneRule zone(ZoneRule::kEastern); // the time is the local clock's, read back as written
    QTemporaryDir dir;
    appserver::FileStore store(dir.filePath(QStringLiteral("files")));
    QString error;
    ASSERT_TRUE(store.Write(QStringLiteral("a.rtm"), "first", 45000.5, error)) << error.toStdString();
    ASSERT_TRUE(store.Write(QStringLiteral("a.rtm"), "second", 45001.25, error)) << error.toStdString();
    QByteArray content;
    double time = 0;
    ASSERT_TRUE(store.Read(QStringLiteral("a.rtm"), content, time));
    EXPECT_EQ(content, QByteArray("second"));
    EXPECT_NEAR(time, 45001.25, 1e-8);
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("files"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("a.rtm")});
    EXPECT_FALSE(store.Write(QStringLiteral("../b"), "x", 45000, error));
    EXPECT_FALSE(store.Time(QStringLiteral("missing"), time));
}

namespace {

QByteArray Unwrapped(const QByteArray &reply)
{
    return XorHexDecode(reply, WireKey::Reply);
}

qint64 Count(const QString &folder, const char *sql)
{
    appserver::tsql::Session session(folder, QStringLiteral("ACC"));
    const auto result = session.execute(QString::fromUtf8(sql));
    return result.ok ? result.resultSets.front().rows.front().front().toInt() : -1;
}

} // namespace

TEST_F(CallSet, AFieldThatDoesNotDecodeWholeOrIsMissingRunsNothingWhileEmptyValuesStayValid)
{
    ASSERT_EQ(Unwrapped(Call(
                  CallText("ExecSQLDB")
                      .arg("DBNAME", QByteArray("ACC"))
                      .arg("SQLSTR", Sql("create table T (K int); insert into T values (1); insert into T values (2)"))
                      .text())),
              QByteArray("Result:1;;ErrorStr:;;"));
    // "DELETE FROM T" + a pair that is no hex + " WHERE K = -1".
    const QByteArray broken = Sql("DELETE FROM T") + "ZZ" + Sql(" WHERE K = -1");
    const QByteArray bill =
        "UpDataBill(DBNAME:ACC;;ExecType:VarArrayS:" + XorHexEncode("ExecSQL", WireKey::PackedData) +
        "VarArrayS; ;;;;SQLSTR:VarArrayS:" + XorHexEncode("DELETE FROM T", WireKey::PackedData) + "Z" +
        "VarArrayS; ;;;;Delta:VarArray:VarArray; ;;);";
    const struct {
        const char *What;
        QByteArray Text;
    } refused[] = {
        {"broken SQL text", CallText("ExecSQLDB").arg("DBNAME", QByteArray("ACC")).arg("SQLSTR", broken).text()},
        {"broken SQL text of a query",
         CallText("OpenDataDB").arg("DBNAME", QByteArray("ACC")).arg("SQLSTR", broken).text()},
        {"no SQL text", "ExecSQLDB(DBNAME:ACC;;);"},
        {"no SQL text at all", "ExecSQLDB();"},
        {"GetVar without a text", "GetVar();"},
        {"broken batch element", bill},
        {"broken delta", CallText("UpdateDataDB")
                             .arg("DBNAME", QByteArray("ACC"))
                             .arg("SQLSTR", Sql("select * from T where 1=2"))
                             .arg("Delta", QByteArray("A1B"))
                             .text()},
        {"broken file", CallText("UpFile")
                            .arg("FileName", QByteArray("a.txt"))
                            .arg("UpdateTime", QByteArray("45000"))
                            .arg("ReFile", QByteArray("41G2"))
                            .text()},
    };
    for (const auto &c : refused) {
        const QByteArray reply = Call(c.Text);
        const bool error = reply == "Result:Error;;" || GetResultValue(QByteArray("Result"), reply) == "0";
        EXPECT_TRUE(error) << c.What << ": " << reply.toStdString();
    }
    EXPECT_EQ(Count(dir_.path(), "select count(*) from T"), 2);
    EXPECT_FALSE(QFile::exists(dir_.filePath(QStringLiteral("files/a.txt"))));

    // Sent empty on purpose: an empty SQL text, an empty ErrorStr, a save
    // with no change.
    EXPECT_EQ(
        Unwrapped(Call(CallText("ExecSQLDB").arg("DBNAME", QByteArray("ACC")).arg("SQLSTR", QByteArray()).text())),
        QByteArray("Result:1;;ErrorStr:;;"));
    EXPECT_EQ(GetResultValue(
                  QByteArray("Result"),
                  Unwrapped(Call(
                      CallText("ExecSQLError").arg("SQLSTR", Sql("select 1")).arg("ErrorStr", QByteArray()).text()))),
              QByteArray("1"));
    EXPECT_EQ(Call("UpDataBill(DBNAME:ACC;;ExecType: ;;;;SQLSTR: ;;;;Delta: ;;);"), QByteArray("Result:1;;"));
}

TEST_F(CallSet, ErrorTextsNameTheDatabaseNotWhereItLives)
{
    // A "database" the server cannot open: SQLite's message holds its path.
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("BROKEN.db")));
    const QByteArray reply = Unwrapped(Call(CallText("ExecSQLDB")
                                                .arg("DBNAME", QByteArray("ACC"))
                                                .arg("SQLSTR", Sql("select * from [BROKEN].dbo.T"))
                                                .text()));
    const QByteArray error = GetResultValue(QByteArray("ErrorStr"), reply);
    ASSERT_FALSE(error.isEmpty()) << reply.toStdString();
    EXPECT_FALSE(error.contains(dir_.path().toUtf8())) << error.toStdString();
    EXPECT_FALSE(error.contains("/")) << error.toStdString();

    appserver::calls::CallState state(dir_.path(), {});
    const struct {
        const char *In;
        const char *Out;
    } texts[] = {
        {"unable to open database: /srv/data/ACC.db", "unable to open database: ACC"},
        {"cannot open '/srv/data/ACC.db-wal'.", "cannot open 'ACC'."},
        {"Incorrect syntax near '1/2/3'.", "Incorrect syntax near '1/2/3'."},
        {"Invalid object name 'Goods'.", "Invalid object name 'Goods'."},
    };
    for (const auto &t : texts)
        EXPECT_EQ(state.PublicText(QString::fromUtf8(t.In)), QString::fromUtf8(t.Out)) << t.In;
}

TEST_F(CallSet, BatchesOnTheSameDatabasesInOppositeOrdersDoNotDeadlock)
{
    ASSERT_TRUE(appserver::tsql::Session::createDatabase(dir_.path(), QStringLiteral("BCC")));
    for (const char *db : {"ACC", "BCC"})
        ASSERT_EQ(Unwrapped(Call(CallText("ExecSQLDB")
                                     .arg("DBNAME", QByteArray(db))
                                     .arg("SQLSTR", Sql("create table B (K int)"))
                                     .text())),
                  QByteArray("Result:1;;ErrorStr:;;"));
    const auto call = [this](std::int64_t dna, const QByteArray &text) {
        appserver::CallContext context;
        context.CallText = text;
        context.DNA = dna;
        return table_.Dispatch(context);
    };
    const auto touch = [&](std::int64_t dna, const char *db) {
        call(dna, CallText("OpenDataDB").arg("DBNAME", QByteArray(db)).arg("SQLSTR", Sql("select * from B")).text());
    };
    // Connections 1 and 3 attached ACC then BCC, 2 and 4 BCC then ACC.
    for (std::int64_t dna : {1, 2, 3, 4}) {
        touch(dna, dna % 2 ? "ACC" : "BCC");
        touch(dna, dna % 2 ? "BCC" : "ACC");
    }
    const QByteArray batch =
        "UpDataBill(DBNAME:ACC;;ExecType:VarArrayS:" + XorHexEncode("ExecSQL", WireKey::PackedData) +
        "VarArrayS; ;;;;SQLSTR:VarArrayS:" +
        XorHexEncode("insert into [ACC].dbo.B values (1); insert into [BCC].dbo.B values (1)", WireKey::PackedData) +
        "VarArrayS; ;;;;Delta:VarArray:VarArray; ;;);";
    std::atomic<int> failures{0};
    std::vector<std::thread> writers;
    for (std::int64_t dna : {1, 2, 3, 4})
        writers.emplace_back([&, dna] {
            for (int i = 0; i < 150; ++i)
                if (call(dna, batch) != "Result:1;;")
                    ++failures;
        });
    for (auto &writer : writers)
        writer.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(Count(dir_.path(), "select count(*) from [BCC].dbo.B"), 600);
}

TEST(SessionPool, IdleSessionsCloseBeyondTheLimitWhenTheirNumberEndsAndOnDemand)
{
    QTemporaryDir dir;
    ASSERT_TRUE(appserver::tsql::Session::createDatabase(dir.path(), QStringLiteral("VK")));
    appserver::SessionPool pool(dir.path(), 4);
    for (std::int64_t connection = 1; connection <= 10; ++connection) {
        auto lease = pool.acquire(connection);
        ASSERT_TRUE(lease.session().execute(QStringLiteral("select 1"), QStringLiteral("VK")).ok);
        EXPECT_LE(pool.openCount(), 4u) << connection;
    }
    pool.release(10);
    EXPECT_LE(pool.openCount(), 3u);
    {
        // A session in use is never closed under its call.
        auto busy = pool.acquire(9);
        EXPECT_EQ(pool.closeIdle(std::chrono::seconds(0)), pool.openCount() - 1);
        EXPECT_TRUE(busy.session().execute(QStringLiteral("select 1"), QStringLiteral("VK")).ok);
    }
    pool.release(9);
    EXPECT_EQ(pool.openCount(), 0u);
}

// A delta applied to rows another user changed meanwhile: a column this delta changes must still
// hold what its client read, or the delta fails whole; columns it leaves alone may have moved.
TEST_F(CallSet, ADeltaDoesNotOverwriteWhatAnotherUserChangedMeanwhile)
{
    struct Case {
        const char *name;
        const char *meanwhile; // another user's statement after the client read the rows
        const char *column;    // what the client changes in row 1
        vk::Variant value;
        bool applied;
        const char *after; // row 1 afterwards: P|N|D
    };
    const Case cases[] = {
        {"SameColumn", "update T set P = 7.25 where K = 1", "P", vk::Variant(8.5), false, "7.25|a|NULL"},
        {"OtherColumn", "update T set N = 'b' where K = 1", "P", vk::Variant(8.5), true, "8.50|b|NULL"},
        {"RowGone", "delete from T where K = 1", "P", vk::Variant(8.5), false, ""},
        {"OtherRow", "update T set P = 1 where K = 2", "P", vk::Variant(8.5), true, "8.50|a|NULL"},
        // A null read is compared as null; a date-time read to the millisecond matches as stored.
        {"FromNull", "", "D", vk::Variant::fromOleDate(vk::toOleDate(QDate(2026, 12, 17), QTime(9, 5))), true,
         "2.50|a|2026-12-17 09:05:00.000"},
        {"ExactValues", "update T set D = '2026-11-07 01:30:15.250' where K = 2", "N", vk::Variant(QStringLiteral("c")),
         true, "2.50|c|NULL"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        appserver::tsql::Session session(dir_.path(), QStringLiteral("ACC"));
        ASSERT_TRUE(session
                        .execute(QStringLiteral("if object_id('T') is not null drop table T\r"
                                                "create table T (K int not null primary key, P decimal(18,2), "
                                                "N nvarchar(10), D datetime)\r"
                                                "insert into T values (1, 2.5, 'a', null)\r"
                                                "insert into T values (2, 3.75, 'z', '2026-11-07 01:30:15.250')"))
                        .ok);
        const appserver::tsql::BatchResult read = session.execute(QStringLiteral("select * from T order by K"));
        ASSERT_TRUE(read.ok);
        vk::DataSet rows;
        rows.setData(appserver::calls::PacketOf(read.resultSets.front()));
        // The client changes row 1 and, when the case changes row 2 meanwhile, row 2's D as read.
        rows.first();
        rows.edit();
        rows.fieldByName(QString::fromLatin1(c.column)).setValue(c.value);
        rows.post();
        if (*c.meanwhile) {
            ASSERT_TRUE(session.execute(QString::fromLatin1(c.meanwhile)).ok);
        }
        QString error;
        ASSERT_TRUE(session.begin());
        const qint64 applied =
            appserver::calls::ApplyDelta(session, QStringLiteral("select * from T where 1=2"), rows.delta(), error);
        ASSERT_TRUE(session.commit());
        EXPECT_EQ(applied > 0, c.applied) << error.toStdString();
        if (!c.applied) {
            EXPECT_TRUE(error.contains(QStringLiteral(u"已被其他用户修改"))) << error.toStdString();
        }
        const appserver::tsql::BatchResult now = session.execute(QStringLiteral(
            "select cast(P as nvarchar(20)) + '|' + N + '|' + isnull(convert(nvarchar(30), D, 121), 'NULL') "
            "from T where K = 1"));
        ASSERT_TRUE(now.ok) << now.error.text().toStdString();
        const auto &found = now.resultSets.front().rows;
        EXPECT_EQ(found.empty() ? QString() : found.front().front().toString(), QString::fromLatin1(c.after));
    }
}
