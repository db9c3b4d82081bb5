// A query run for a packet keeps its rows in compact form: the packet written from them must be
// the packet of the same query's rows in their value form, byte for byte, for every shape of
// result; and a batch's own use of result rows (INSERT … EXEC) must still see the value form.
#include "calls/CallState.h"
#include "calls/DeflateMemo.h"
#include "calls/DeflateParts.h"
#include "calls/PacketMapping.h"
#include "calls/PacketStream.h"
#include "calls/PartThreads.h"
#include "dataset/Packet.h"
#include "protocol/ZLibPro.h"
#include "tsql/CompactRows.h"
#include "tsql/Session.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <zlib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <optional>
#include <thread>
#include <vector>

namespace {

using appserver::tsql::BatchResult;
using appserver::tsql::CompactRows;
using appserver::tsql::Session;

class CompactPacket : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(Session::createDatabase(dir_.path(), QStringLiteral("CO")));
        session_ = std::make_unique<Session>(dir_.path(), QStringLiteral("CO"));
        Run("create table T (ID int primary key, B bit, TI tinyint, SI smallint, BI bigint, R real, F float, "
            "D decimal(38,10), S decimal(18,2), N numeric(38,0), M money, SM smallmoney, C char(6), "
            "VC varchar(20), NC nchar(4), NV nvarchar(30), VM varchar(max), NM nvarchar(max), TX text, "
            "NT ntext, DT datetime, SD smalldatetime, G uniqueidentifier, VB varbinary(16), IM image)");
        Run("insert into T values (1, 1, 255, -32768, 9223372036854775807, 1.5, -2.25e300, "
            "1234567890123456789012345678.0123456789, -0.01, 99999999999999999999999999999999999999, "
            "922337203685477.5807, -214748.3648, 'ab', 'varchar', N'中文', N'名称 ü ☃ 😀', 'long text', "
            "N'长文本 ' + replicate(N'字', 300), 'text', N'ntext 文字', '2024-02-29 23:59:59.997', "
            "'1999-12-31 12:00', '6F9619FF-8B86-D011-B42D-00C04FC964FF', 0x00FF10, 0xDEADBEEF)");
        Run("insert into T (ID) values (2)");
        Run("insert into T values (3, 0, 0, 0, -9223372036854775808, 0, 0, -0.0000000001, 0, "
            "-99999999999999999999999999999999999999, -922337203685477.5808, 0, '', '', N'', N'', '', N'', '', "
            "N'', '1753-01-01', '2079-06-06', '00000000-0000-0000-0000-000000000000', 0x, 0x)");
    }

    void Run(const char *sql)
    {
        const BatchResult r = session_->execute(QString::fromUtf8(sql));
        ASSERT_TRUE(r.ok) << sql << "\n" << r.error.text().toStdString();
    }

    QTemporaryDir dir_;
    std::unique_ptr<Session> session_;
};

TEST_F(CompactPacket, EveryResultShapeWritesTheSamePacket)
{
    const char *queries[] = {
        "select * from T order by ID",
        "select * from T where 1 = 2",                                     // empty result
        "select ID, NV, D from T where ID = 2",                            // NULLs only
        "select NM, VM, TX, NT from T order by ID desc",                   // long texts
        "select DT, SD, cast(NV as datetime) as Bad from T where ID <> 1", // dates, a NULL date
        "select N'中文' + NV as Joined, len(NV) as L, NV + '' as Plain from T",
        "select 1 as A, 2.5 as B, 'x' as C, null as D, N'汉字' as E, 0x41 as F", // literals
        "select ID, ID, ID as id from T",                                        // repeated names
        "select ID + 1, NV + N'!' from T",                                       // unnamed columns
        "select count(*) as N, sum(M) as M, avg(D) as D, max(DT) as DT from T",
        "select cast(F as varchar(40)) as FT, cast(ID as nvarchar(3)) as IT, cast(D as float) as DF from T",
        "select case when ID = 1 then 'one' when ID = 2 then null else N'三' end as W from T",
        "select G, VB, IM, cast(VB as varchar(10)) as VT from T",
        "select '2024-01-02 03:04:05.006' as DateText, cast('2024-01-02' as datetime) as D2",
        "select coalesce(NV, VC, 'none') as X, isnull(SI, -1) as Y from T",
    };
    for (const char *query : queries) {
        SCOPED_TRACE(query);
        const BatchResult rows = session_->execute(QString::fromUtf8(query));
        const BatchResult compact = session_->executeForPacket(QString::fromUtf8(query), QStringLiteral("CO"));
        ASSERT_TRUE(rows.ok) << rows.error.text().toStdString();
        ASSERT_TRUE(compact.ok) << compact.error.text().toStdString();
        ASSERT_EQ(compact.resultSets.size(), 1u);
        const auto &set = compact.resultSets.front();
        EXPECT_TRUE(set.compact.isUsed());
        EXPECT_TRUE(set.rows.empty());
        EXPECT_EQ(set.rowCount(), qsizetype(rows.resultSets.front().rows.size()));
        const QByteArray expected = appserver::calls::PacketOf(rows.resultSets.front());
        EXPECT_EQ(appserver::calls::PacketOf(set), expected);
        appserver::tsql::ResultSet copy = set; // a copy holds its own bytes
        EXPECT_EQ(appserver::calls::PacketOf(copy), expected);
        // A move takes the rows and leaves an empty set that takes new rows.
        const appserver::tsql::ResultSet moved = std::move(copy);
        EXPECT_EQ(appserver::calls::PacketOf(moved), expected);
        EXPECT_FALSE(copy.compact.isUsed());
        copy.compact = CompactRows(1);
        copy.compact.addInt(7);
        EXPECT_TRUE(copy.compact.value(copy.compact.cell(0, 0)) == appserver::tsql::Value(qint64(7)));
        EXPECT_EQ(appserver::calls::CompressedPacketOf(set), appserver::calls::FastCompress(expected));
        // Every cell stands for the value the row form holds.
        for (qsizetype r = 0; r < set.rowCount(); ++r) {
            for (int c = 0; c < set.compact.columnCount(); ++c)
                EXPECT_TRUE(set.compact.value(set.compact.cell(r, c)) == rows.resultSets.front().rows[r][c]);
        }
    }
}

TEST_F(CompactPacket, ABigResultSplitOverThreadsWritesTheSamePacket)
{
    Run("create table D (N int)");
    Run("insert into D values (0), (1), (2), (3), (4), (5), (6), (7), (8), (9)");
    const QString query =
        QStringLiteral("select A * 1000 + B * 100 + C * 10 + E as ID, N'名' + cast(B as nvarchar(2)) as Name, "
                       "case when C = 3 then null else cast(E as decimal(10,2)) / 3 end as Part, "
                       "dateadd(day, A, '2024-01-01') as Day from (select N as A from D) a, (select N as B from D) b, "
                       "(select N as C from D) c, (select N as E from D) e order by ID");
    const BatchResult rows = session_->execute(query);
    const BatchResult compact = session_->executeForPacket(query, QStringLiteral("CO"));
    ASSERT_TRUE(rows.ok && compact.ok) << rows.error.text().toStdString() << compact.error.text().toStdString();
    ASSERT_EQ(compact.resultSets.front().rowCount(), 10000);
    const QByteArray expected = appserver::calls::PacketOf(rows.resultSets.front());
    EXPECT_EQ(appserver::calls::PacketOf(compact.resultSets.front()), expected);
    const auto packed = appserver::calls::CompressedPacketOf(compact.resultSets.front());
    ASSERT_TRUE(packed.has_value());
    EXPECT_EQ(ZDecompressBytes(*packed, qint64(1) << 30), expected);
    EXPECT_EQ(vk::readBinaryPacket(expected).rows.size(), 10000);
    // Its rows are freed apart from the reply; a small result's are not worth a thread.
    EXPECT_TRUE(appserver::calls::FreeLater(BatchResult(compact)));
    EXPECT_FALSE(
        appserver::calls::FreeLater(session_->executeForPacket(QStringLiteral("select 1"), QStringLiteral("CO"))));
}

// A big query's packet is written and deflated in parts while its rows are stepped: it must be
// the packet written after the query, also with values kept apart across the parts; a query that
// fails half-way leaves nothing of it behind.
TEST_F(CompactPacket, APacketWrittenWhileTheRowsAreSteppedIsThePacketWrittenAfter)
{
    Run("create table D (N int)");
    Run("insert into D values (0), (1), (2), (3), (4), (5), (6), (7), (8), (9)");
    const QString from =
        QStringLiteral(" from (select N as A from D) a, (select N as B from D) b, (select N as C from D) c, "
                       "(select N as E from D) e");
    const QString id = QStringLiteral("A * 1000 + B * 100 + C * 10 + E");
    const struct {
        QString query;
        bool streamed;
    } cases[] = {
        {"select " + id +
             " as ID, N'名' + cast(B as nvarchar(2)) as Name, case when C = 3 then null else "
             "cast(E as decimal(10,2)) / 3 end as Part, dateadd(day, A, '2024-01-01') as Day, "
             // a text whose bytes are kept apart as a value, in every part
             "case when E = 7 then nchar(65279) + N'x' else N'y' end as Odd" +
             from + " order by ID",
         true},
        {"select top 4096 A, B, C, E, " + id + " as ID" + from + " order by ID", true}, // an empty last part
        {"select top 100 " + id + " as ID" + from + " order by ID", false},             // too small to stream
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        const BatchResult rows = session_->execute(c.query);
        appserver::calls::PacketStream stream;
        const BatchResult compact = session_->executeForPacket(c.query, QStringLiteral("CO"), &stream);
        ASSERT_TRUE(rows.ok && compact.ok) << rows.error.text().toStdString() << compact.error.text().toStdString();
        const auto packed = stream.packet(compact.resultSets.front());
        ASSERT_EQ(packed.has_value(), c.streamed);
        if (packed) {
            EXPECT_EQ(ZDecompressBytes(*packed, qint64(1) << 30), appserver::calls::PacketOf(rows.resultSets.front()));
        }
    }

    // Divided by zero on the way (unsorted, so that parts were out by then): the watched rows are
    // dropped, and the next result set is too small to be streamed.
    appserver::calls::PacketStream stream;
    const BatchResult failed = session_->executeForPacket("select " + id + " as ID, cast(1 as decimal(10,2)) / (" + id +
                                                              " - 9000) as Q" + from + "\rselect 1 as One",
                                                          QStringLiteral("CO"), &stream);
    EXPECT_FALSE(failed.error.message.isEmpty());
    ASSERT_FALSE(failed.resultSets.empty());
    EXPECT_EQ(failed.resultSets.back().rowCount(), 1);
    EXPECT_FALSE(stream.packet(failed.resultSets.front()).has_value());
}

// Streams on several connections at once share the threads that write their parts: each packet
// is still its own query's, whole and in order.
TEST_F(CompactPacket, StreamsRunAtOnceEachGetTheirOwnPacket)
{
    Run("create table D (N int)");
    Run("insert into D values (0), (1), (2), (3), (4), (5), (6), (7), (8), (9)");
    constexpr int streams = 6;
    std::vector<QByteArray> expected(streams), packed(streams);
    std::vector<QString> queries;
    for (int s = 0; s < streams; ++s) {
        queries.push_back(QStringLiteral("select top %1 a.N * 1000 + b.N * 100 + c.N * 10 + e.N + %2 as ID, "
                                         "N'行' + cast(e.N as nvarchar(2)) as Name from D a, D b, D c, D e "
                                         "order by ID")
                              .arg(5000 + 700 * s)
                              .arg(s));
        const BatchResult rows = session_->execute(queries.back());
        ASSERT_TRUE(rows.ok) << rows.error.text().toStdString();
        expected[size_t(s)] = appserver::calls::PacketOf(rows.resultSets.front());
    }
    std::vector<std::thread> threads;
    for (int s = 0; s < streams; ++s)
        threads.emplace_back([&, s] {
            Session own(dir_.path(), QStringLiteral("CO"));
            for (int round = 0; round < 3; ++round) {
                appserver::calls::PacketStream stream;
                const BatchResult compact = own.executeForPacket(queries[size_t(s)], QStringLiteral("CO"), &stream);
                const auto one = compact.ok ? stream.packet(compact.resultSets.front()) : std::nullopt;
                packed[size_t(s)] = one ? ZDecompressBytes(*one, qint64(1) << 30).value_or(QByteArray()) : QByteArray();
                if (packed[size_t(s)] != expected[size_t(s)])
                    return;
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    for (int s = 0; s < streams; ++s)
        EXPECT_TRUE(packed[size_t(s)] == expected[size_t(s)]) << "stream " << s;
}

// The parts of a big reply run on the kept part threads: each once, all done before the caller
// goes on, a failure thrown only then; a packet deflated in parts inflates to itself.
TEST(PartThreads, EveryPartRunsOnceAndAFailureComesBackAfterAll)
{
    for (const int count : {0, 1, 3, 9}) {
        std::vector<std::atomic<int>> runs(static_cast<std::size_t>(count));
        appserver::calls::RunParts(count, [&](int p) { ++runs[size_t(p)]; });
        for (int p = 0; p < count; ++p)
            EXPECT_EQ(runs[size_t(p)].load(), 1) << count << " parts, part " << p;
    }
    for (const int failing : {0, 2}) {
        std::vector<std::atomic<int>> runs(5);
        EXPECT_THROW(appserver::calls::RunParts(5,
                                                [&](int p) {
                                                    if (p == failing)
                                                        throw std::runtime_error("part");
                                                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                                    ++runs[size_t(p)];
                                                }),
                     std::runtime_error);
        for (int p = 0; p < 5; ++p)
            EXPECT_EQ(runs[size_t(p)].load(), p == failing ? 0 : 1) << "failing " << failing << ", part " << p;
    }
    QByteArray big(5 << 20, Qt::Uninitialized);
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char((i * 7919) >> 9);
    const auto packed = appserver::calls::FastCompress(big);
    ASSERT_TRUE(packed.has_value());
    EXPECT_EQ(ZDecompressBytes(*packed, qint64(1) << 30), big);
}

// A packet deflated as one part is, byte for byte, the stream zlib writes in one call at the
// fastest level, and the one the parts' join gives for a single last part.
TEST(FastCompress, OnePartIsZlibsOwnStream)
{
    QByteArray noise(300 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < noise.size(); ++i)
        noise[i] = char(QRandomGenerator::global()->bounded(256));
    QByteArray lines;
    for (int i = 0; lines.size() < (1 << 20); ++i)
        lines += "I" + QByteArray::number(i % 977) + "\x01\x00\x08" + QByteArray::number(i * 2.25, 'f', 2);
    lines.truncate(1 << 20); // the largest packet deflated as one part
    const QList<QByteArray> packets = {
        QByteArray(), "a", QByteArray(5000, 'x'), noise, noise.left(17) + lines.left(9000), lines};
    for (const QByteArray &plain : packets) {
        QByteArray expected(qsizetype(compressBound(uLong(plain.size()))), Qt::Uninitialized);
        uLongf size = uLongf(expected.size());
        ASSERT_EQ(compress2(reinterpret_cast<Bytef *>(expected.data()), &size,
                            reinterpret_cast<const Bytef *>(plain.constData()), uLong(plain.size()), Z_BEST_SPEED),
                  Z_OK);
        expected.truncate(qsizetype(size));
        const auto packed = appserver::calls::FastCompress(plain);
        ASSERT_TRUE(packed.has_value()) << plain.size();
        EXPECT_TRUE(*packed == expected) << plain.size() << " bytes";
        const auto joined =
            appserver::calls::JoinParts({appserver::calls::DeflatePart(plain.constData(), plain.size(), true)});
        ASSERT_TRUE(joined.has_value());
        EXPECT_TRUE(*joined == expected) << plain.size() << " bytes";
    }
}

TEST_F(CompactPacket, RowsTheBatchTakesInItselfKeepTheirValueForm)
{
    Run("create procedure P as select ID, NV from T where ID = 1");
    Run("create table Copy (ID int, NV nvarchar(30))");
    const BatchResult r = session_->executeForPacket(
        QStringLiteral("insert into Copy exec P\rselect NV from Copy\rexec P"), QStringLiteral("CO"));
    ASSERT_TRUE(r.ok) << r.error.text().toStdString();
    ASSERT_EQ(r.resultSets.size(), 2u);
    const auto &copied = r.resultSets[0];
    ASSERT_EQ(copied.rowCount(), 1);
    EXPECT_EQ(copied.compact.value(copied.compact.cell(0, 0)).toString(), QString::fromUtf8("名称 ü ☃ 😀"));
    EXPECT_TRUE(r.resultSets[1].compact.isUsed()); // a procedure's result goes to the caller
    // A plain run keeps the value form.
    const BatchResult plain = session_->execute(QStringLiteral("select ID from T"));
    EXPECT_FALSE(plain.resultSets.front().compact.isUsed());
    EXPECT_EQ(plain.resultSets.front().rows.size(), 3u);
}

// A text is kept as SQLite's bytes only when Qt would give the same bytes back, and its UTF-16
// length is counted from them: checked against Qt on crafted and random bytes.
TEST(CompactRowsText, BytesAreKeptExactlyWhenQtGivesThemBack)
{
    std::vector<QByteArray> texts = {
        "",
        "plain",
        "\xEF\xBB\xBF"
        "bom",
        "a\xEF\xBB\xBF",
        "\xE4\xB8\xAD\xE6\x96\x87",
        "\xF0\x9F\x98\x80",
        "\xED\xA0\x80",
        "\xC0\x80",
        "\xF4\x90\x80\x80",
        "\xEF\xBF\xBF",
        "\xE0\x9F\xBF",
        "\xF0\x8F\xBF\xBF",
        "\xC3",
        "\xE4\xB8",
        QByteArray("a\0b", 3),
        "\x80",
        "\xFF",
        "\xC2\x80",
    };
    QRandomGenerator random(30);
    const char pieces[][4] = {"a", "\xC3\xBC", "\xE4\xB8\xAD", "\xF0\x9F", "\x80", "\xED", "\xBF", "\xF4", "\xEF"};
    for (int n = 0; n < 4000; ++n) {
        QByteArray text;
        const int count = int(random.bounded(12));
        for (int k = 0; k < count; ++k)
            text += pieces[random.bounded(int(std::size(pieces)))];
        texts.push_back(text);
    }
    for (const QByteArray &text : texts) {
        SCOPED_TRACE(text.toHex().toStdString());
        const QString decoded = QString::fromUtf8(text);
        CompactRows rows(1);
        rows.addText(text.constData(), text.size());
        const CompactRows::Cell &cell = rows.cell(0, 0);
        EXPECT_EQ(CompactRows::keepsUtf8(text.constData(), text.size()), decoded.toUtf8() == text);
        EXPECT_EQ(rows.value(cell).toString(), decoded);
        EXPECT_EQ(rows.textLength(cell), decoded.size());
        if (cell.kind == CompactRows::Kind::Text) {
            EXPECT_EQ(rows.bytes(cell).toByteArray(), text);
        }
    }
}

} // namespace

namespace {

// A packet of many rows, one of its texts chosen by the caller.
QByteArray MemoPacket(char mark)
{
    QByteArray bytes(appserver::calls::DeflateMemo::MinPlain + 100, 'a');
    for (qsizetype i = 0; i < bytes.size(); i += 7)
        bytes[i] = char('a' + i % 23);
    bytes[bytes.size() / 2] = mark;
    return bytes;
}

} // namespace

// A packet sent again is not deflated again: what the memo gives is what deflating gives, and
// a packet that differs in one byte, or that the limit pushed out, is deflated anew.
TEST(DeflateMemo, GivesOnlyTheBytesOfTheSamePacket)
{
    using appserver::calls::DeflateMemo;
    DeflateMemo memo(3 * (DeflateMemo::MinPlain + 100 + DeflateMemo::EntryCost));
    const QByteArray first = MemoPacket('x'), other = MemoPacket('y');
    const auto packed = appserver::calls::FastCompress(first);
    ASSERT_TRUE(packed.has_value());
    EXPECT_FALSE(memo.find(first).has_value());
    memo.keep(first, *packed);
    EXPECT_EQ(memo.find(QByteArray(first.constData(), first.size())), packed); // equal bytes, another buffer
    EXPECT_FALSE(memo.find(other).has_value());
    const QByteArray small(appserver::calls::DeflateMemo::MinPlain - 1, 'a');
    memo.keep(small, *appserver::calls::FastCompress(small));
    EXPECT_FALSE(memo.find(small).has_value());
    memo.keep(other, *appserver::calls::FastCompress(other));
    memo.keep(MemoPacket('z'), *appserver::calls::FastCompress(MemoPacket('z')));
    EXPECT_FALSE(memo.find(first).has_value()); // the least recently used went
    EXPECT_EQ(ZDecompressBytes(*memo.find(other), qint64(1) << 30), other);
}

// Small packets are found by a hash of their bytes, large ones by their size: at every size,
// packets of the same size that differ in one byte (first, middle, last) each get their own
// bytes, and one pushed out by the limit is gone from the lookup as well.
TEST(DeflateMemo, PacketsOfOneSizeAreToldApartByTheirBytes)
{
    using appserver::calls::DeflateMemo;
    for (const qsizetype size : {DeflateMemo::MinPlain, qsizetype(300), DeflateMemo::HashedBelow - 1,
                                 DeflateMemo::HashedBelow, DeflateMemo::HashedBelow + 5000}) {
        SCOPED_TRACE(size);
        const auto packet = [size](qsizetype at, char mark) {
            QByteArray bytes(size, 'a');
            for (qsizetype i = 0; i < size; i += 5)
                bytes[i] = char('a' + i % 19);
            bytes[at] = mark;
            return bytes;
        };
        const QByteArray packets[] = {packet(0, 'x'), packet(size / 2, 'x'), packet(size - 1, 'x'),
                                      packet(size - 1, 'y')};
        const qsizetype limit = 8 * (size + 64) + 4096;
        DeflateMemo memo(limit);
        for (const QByteArray &p : packets) {
            EXPECT_FALSE(memo.find(p).has_value());
            memo.keep(p, *appserver::calls::FastCompress(p));
        }
        for (const QByteArray &p : packets)
            EXPECT_EQ(ZDecompressBytes(memo.find(QByteArray(p.constData(), p.size())).value_or(QByteArray()),
                                       qint64(1) << 30),
                      p);
        // Enough others to push the four out: none of them is found afterwards, and kept again
        // each is found once more.
        for (qsizetype n = 0; n <= limit / size; ++n) {
            QByteArray other = packet(1, char('A' + n % 26));
            other[2] = char('A' + n / 26);
            memo.keep(other, *appserver::calls::FastCompress(other));
        }
        for (const QByteArray &p : packets)
            EXPECT_FALSE(memo.find(p).has_value());
        memo.keep(packets[1], *appserver::calls::FastCompress(packets[1]));
        EXPECT_EQ(memo.find(packets[1]), appserver::calls::FastCompress(packets[1]));
    }
}

// Through the reply's own path: the same rows twice give the deflated bytes of their packet; a
// changed row gives its own, never the kept ones.
TEST_F(CompactPacket, RepliesOfTheSameRowsAgainComeFromTheMemoUnchanged)
{
    Run("create table L (ID int primary key, Name nvarchar(40))");
    Run("insert into L select A * 100 + B, N'名称' + cast(A * 100 + B as nvarchar(10)) from "
        "(select ID as A from T) a, (select ID as B from T) b");
    for (int i = 0; i < 8; ++i) // a few thousand rows: one thread writes them
        Run("insert into L select ID + 1000 * (select count(*) from L), Name from L");
    const QString query = QStringLiteral("select * from L order by ID");
    for (int round = 0; round < 3; ++round) {
        if (round == 2)
            Run("update L set Name = N'改' where ID = 101");
        const BatchResult compact = session_->executeForPacket(query, QStringLiteral("CO"));
        ASSERT_TRUE(compact.ok) << compact.error.text().toStdString();
        const QByteArray plain = appserver::calls::PacketOf(compact.resultSets.front());
        ASSERT_GE(plain.size(), appserver::calls::DeflateMemo::MinPlain);
        EXPECT_EQ(appserver::calls::CompressedPacketOf(compact.resultSets.front()),
                  appserver::calls::FastCompress(plain))
            << round;
    }
}

namespace {

// A packet's fields get distinct names, told apart without regard to case: an unnamed column is
// "Column<n>", a name taken before gets the first free "_<n>".
TEST_F(CompactPacket, FieldNamesAreMadeDistinctWithoutRegardToCase)
{
    struct Case {
        const char *select;
        QStringList names;
    };
    const Case cases[] = {
        {"select 1 as A, 2 as a, 3 as [A]", {"A", "a_1", "A_2"}},
        {"select 1, 2, 3 as Column1, 4 as COLUMN2", {"Column1", "Column2", "Column1_1", "COLUMN2_1"}},
        {"select 1 as Ab, 2 as AB_1, 3 as ab, 4 as ABC, 5 as ab_2", {"Ab", "AB_1", "ab_2", "ABC", "ab_2_1"}},
        {"select 1 as [名称], 2 as [名称], 3 as [Ä], 4 as [ä], 5 as [ß], 6 as ss",
         {"名称", "名称_1", "Ä", "ä_1", "ß", "ss"}},
        {"select 1 as X, 2 as XX, 3 as x_1, 4 as x", {"X", "XX", "x_1", "x_2"}},
    };
    for (const Case &c : cases) {
        const BatchResult r = session_->execute(QString::fromUtf8(c.select));
        ASSERT_TRUE(r.ok && !r.resultSets.empty()) << c.select << "\n" << r.error.text().toStdString();
        QStringList names;
        for (const vk::FieldDef &f : appserver::calls::PacketFields(r.resultSets.front()))
            names << f.name;
        EXPECT_EQ(names, c.names) << c.select;
    }
}

} // namespace
