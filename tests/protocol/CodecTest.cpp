// The keyed hex codec, the reply and notice lookups, the number check and zlib
// compression of byte strings.
#include "protocol/Adler32.h"
#include "protocol/XorHex.h"
#include "protocol/ZLibPro.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QRandomGenerator>

#include <zlib.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

QByteArray randomBytes(qsizetype n, quint32 seed)
{
    QRandomGenerator gen(seed);
    QByteArray b(n, Qt::Uninitialized);
    for (auto &c : b)
        c = char(gen.bounded(256));
    return b;
}

// Byte-at-a-time reference of the decoder's rules, to check the fast path.
QByteArray referenceDecode(const QByteArray &text, std::uint8_t key)
{
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    auto pair = [&](qsizetype at) -> int {
        const int hi = value(text[at]);
        const int lo = value(text[at + 1]);
        return hi < 0 || lo < 0 ? -1 : ((hi << 4) | lo) ^ key;
    };
    QByteArray out;
    out.reserve(text.size() / 2);
    qsizetype p = 0;
    while (text.size() - p > 16) {
        QByteArray group;
        for (int i = 0; i < 8; ++i) {
            const int b = pair(p + 2 * i);
            if (b < 0)
                return out;
            group.append(char(b));
        }
        out += group;
        p += 16;
    }
    for (; p + 1 < text.size(); p += 2) {
        const int b = pair(p);
        if (b < 0)
            return out;
        out.append(char(b));
    }
    return out;
}

TEST(XorHex, EncodesEachByteXorKeyAsUpperCaseHex)
{
    struct Case {
        QByteArray in;
        std::uint8_t key;
        QByteArray out;
    };
    const Case cases[] = {
        {"", 0x5A, ""},
        {"abc", 0x00, "616263"},
        {"abc", 0x5A, "3B3839"}, // 0x61^0x5A, 0x62^0x5A, 0x63^0x5A
        {QByteArray("\x00\xFF", 2), 0x0F, "0FF0"},
        {"0123456789abcdefXYZ", 0xFF, "CFCECDCCCBCAC9C8C7C69E9D9C9B9A99A7A6A5"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(XorHexEncode(c.in, c.key), c.out) << c.in.toHex().constData();
        EXPECT_EQ(XorHexDecode(c.out, c.key), c.in);
    }
}

TEST(XorHex, DecodeStopsAtBadPairsByGroupThenByPair)
{
    struct Case {
        const char *name;
        QByteArray in;
        QByteArray out;
    };
    const Case cases[] = {
        {"odd trailing digit ignored", "6162637", "abc"},
        {"lower case accepted", "6a6B", "jk"},
        // Eighteen digits: the fifth pair lies in the first group of eight, which is dropped.
        {"bad pair in first group", "61626364ZZ65666768", ""},
        {"bad pair in second group keeps the first", "61626364656667686970717273GG7576777879", "abcdefgh"},
        // Eight digits: pair by pair, the first two survive.
        {"bad pair in last phase", "6162XX64", "ab"},
        {"exactly sixteen digits go pair by pair", "61626364656667ZZ", "abcdefg"},
        {"nineteen digits: a group, a pair, odd digit ignored", "6162636465666768690", "abcdefghi"},
        {"plain reply text", "Result:1;;", ""},
        {"sign is not a digit", "+1-1", ""},
        {"blank is not a digit", "61 1", "a"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(XorHexDecode(c.in, 0), c.out) << c.name;
}

QByteArray referenceEncode(const QByteArray &bytes, std::uint8_t key)
{
    QByteArray out;
    for (char c : bytes)
        out += QByteArray::number(std::uint8_t(c) ^ key, 16).toUpper().rightJustified(2, '0');
    return out;
}

TEST(XorHex, FastPathsAgreeWithByteAtATimeRules)
{
    // Lengths around the vector widths (16, 32 and 64 bytes encoded at a time, 32, 64 and 128
    // digits decoded), keys and bad characters at every position of the first blocks and
    // scattered over the rest.
    for (qsizetype n : {1, 7, 8, 15, 16, 17, 31, 32, 33, 48, 63, 64, 65, 100, 127, 128, 129, 200, 1000}) {
        const QByteArray bytes = randomBytes(n, quint32(n));
        for (std::uint8_t key : {std::uint8_t(0), std::uint8_t(0x5A), std::uint8_t(0xFF)}) {
            const QByteArray hex = XorHexEncode(bytes, key);
            ASSERT_EQ(hex, referenceEncode(bytes, key)) << n;
            ASSERT_EQ(XorHexDecode(hex, key), bytes) << n;
            ASSERT_EQ(XorHexDecode(hex.toLower(), key), bytes) << n;
        }
        const QByteArray hex = XorHexEncode(bytes, 0x3C);
        for (qsizetype bad = 0; bad < hex.size(); bad += bad < 300 ? 1 : 37) {
            for (char c : {'G', 'g', '/', ':', '@', '`', '\xC1', '\xB0', '\xE1', '\x00'}) {
                QByteArray broken = hex;
                broken[bad] = c;
                ASSERT_EQ(XorHexDecode(broken, 0x3C), referenceDecode(broken, 0x3C))
                    << "length " << n << " bad at " << bad << " char " << int(c);
            }
        }
    }
}

// Results of megabytes are stored another way from a cache line boundary of the
// result on: checked against results of small pieces (checked above) and the
// byte-at-a-time decoder, at several alignments and with bad characters
// before, at and past the boundary and near the end.
TEST(XorHex, LargeResultsAgreeWithSmallPieces)
{
    const qsizetype n = (8 << 20) + 77; // encodes to 16 MiB and decodes back to 8 MiB, and some bytes
    const QByteArray bytes = randomBytes(n + 64, 5);
    const std::uint8_t key = 0xA5;
    auto inPieces = [&](QByteArrayView text) {
        QByteArray hex;
        hex.reserve(2 * text.size());
        for (qsizetype at = 0; at < text.size(); at += 999)
            hex += XorHexEncode(text.sliced(at, std::min<qsizetype>(999, text.size() - at)), key);
        return hex;
    };
    QByteArray out(2 * (n + 64) + 128, Qt::Uninitialized);
    for (const qsizetype from : {0, 7}) {
        const QByteArrayView text = QByteArrayView(bytes).sliced(from, n - from);
        const QByteArray expected = inPieces(text);
        for (const qsizetype at : {0, 1, 34, 62}) {
            out.fill('\0');
            XorHexEncodeTo(text, key, out.data() + at);
            ASSERT_EQ(QByteArrayView(out).sliced(at, expected.size()), expected) << from << " " << at;
            ASSERT_EQ(QByteArrayView(out).sliced(at + expected.size()).count('\0'), out.size() - at - expected.size())
                << "nothing written past the result";
        }
    }

    const QByteArray hex = XorHexEncode(QByteArrayView(bytes).first(n), key);
    ASSERT_EQ(hex, inPieces(QByteArrayView(bytes).first(n)));
    for (const qsizetype from : {0, 2, 6, 16}) {
        const QByteArrayView text = QByteArrayView(hex).sliced(from);
        const QByteArrayView back = QByteArrayView(bytes).sliced(from / 2, n - from / 2);
        ASSERT_EQ(XorHexDecode(text, key), back) << from;
        ASSERT_EQ(XorHexDecode(text.chopped(1), key), back.chopped(1)) << "odd " << from;
    }
    ASSERT_EQ(XorHexDecode(hex.toLower(), key), QByteArrayView(bytes).first(n));
    ASSERT_EQ(XorHexDecode(QByteArrayView(hex).sliced(1), key), referenceDecode(hex.sliced(1), key)) << "shifted pairs";
    QByteArray broken = hex;
    for (const qsizetype bad :
         {qsizetype(0), qsizetype(17), qsizetype(40), qsizetype(95), qsizetype(130), qsizetype(1000),
          qsizetype(hex.size() / 2 + 3), hex.size() - 40, hex.size() - 17, hex.size() - 16, hex.size() - 1}) {
        const bool nearStart = bad <= 1000;
        for (char c : {'G', '\xC6'}) {
            if (c != 'G' && !nearStart)
                break; // every character is tried near the start; each case here decodes megabytes
            broken[bad] = c;
            const QByteArray expected = referenceDecode(broken, key);
            // Blocks of a few sizes held meanwhile move the result's block across a cache line,
            // so that the steps up to the line boundary meet the bad character too.
            for (const qsizetype pad : {0, 16, 32, 48}) {
                const QByteArray held(pad, 'p');
                ASSERT_EQ(XorHexDecode(broken, key), expected) << "bad at " << bad << " char " << int(c) << " " << pad;
                if (!nearStart)
                    break;
            }
            broken[bad] = hex[bad];
        }
    }
}

TEST(Lookups, ResultValueAndKeyValue)
{
    struct Case {
        QByteArray name;
        QByteArray text;
        QByteArray value;
    };
    const Case results[] = {
        {"Result", "Result:ABCD;;", "ABCD"},
        {"Result", "Msgs:;;Result:1;;ErrorStr:x;;", "1"},
        {"Result", "Result:1;", ""}, // no ";;" after it
        {"Result", "Msgs:1;;", ""},  // no "Result:"
        {"Result", "Result:;;", ""},
        {"ErrorStr", "Result:0;;ErrorStr:a;b;;", "a;b"},
        {"UpdateTime", "UpdateTime:45000.5;;ReFile:00;;", "45000.5"},
    };
    for (const auto &c : results) {
        EXPECT_EQ(GetResultValue(c.name, c.text), c.value) << c.text.constData();
        EXPECT_EQ(GetResultView(c.name, c.text), c.value) << c.text.constData();
        EXPECT_EQ(GetResultValue(QString::fromLatin1(c.name), QString::fromLatin1(c.text)),
                  QString::fromLatin1(c.value));
    }
    const Case keys[] = {
        {"DBNAME:", "MESSAGE:X;DBNAME:0001;USER:U1;", "0001"},
        {"USER:", "MESSAGE:X;DBNAME:0001;USER:U1;", "U1"},
        {"VKI:", "BASIC:添加;Moduleid:0201;VKI:17", ""}, // no closing ";"
        {"ABSENT:", "A:1;B:2;", ""},
    };
    for (const auto &c : keys) {
        EXPECT_EQ(GetKeyValue(c.name, c.text), c.value) << c.text.constData();
        EXPECT_EQ(GetKeyValue(QString::fromUtf8(c.name), QString::fromUtf8(c.text)), QString::fromUtf8(c.value));
    }
    EXPECT_EQ(GetKeyValue(QStringLiteral("BASIC:"), QStringLiteral("BASIC:添加;Moduleid:0201;")),
              QStringLiteral("添加"));
}

TEST(IsFloatStr, AcceptsNumbersWithPointInAnyLocale)
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German)); // decimal comma
    struct Case {
        const char *text;
        bool ok;
    };
    const Case cases[] = {
        {"1", true},      {"-1.5", true},   {"1,5", true},  {"+2.25", true}, {" 3.5 ", true},
        {"1e5", true},    {"1.5E-3", true}, {"", false},    {" ", false},    {"abc", false},
        {"1.2.3", false}, {"inf", false},   {"nan", false}, {"12a", false},  {"1,000.5", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsFloatStr(QString::fromLatin1(c.text)), c.ok) << c.text;
    QLocale::setDefault(saved);
}

TEST(Compression, RoundTripsAndRefusesDamagedData)
{
    const QByteArray text = QByteArray("data packet ").repeated(5000);
    const QByteArray noise = randomBytes(200000, 7);
    for (const QByteArray &in : {text, noise, QByteArray("x"), QByteArray()}) {
        const auto packed = ZCompressBytes(in);
        ASSERT_TRUE(packed.has_value()) << in.size();
        ASSERT_GE(packed->size(), 2);
        EXPECT_EQ(quint8(packed->at(0)), 0x78); // zlib header
        EXPECT_EQ(quint8(packed->at(1)), 0xDA); // level 9
        const auto back = ZDecompressBytes(*packed, in.size());
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, in);
    }
    EXPECT_LT(ZCompressBytes(text)->size(), text.size() / 50);

    const QByteArray good = *ZCompressBytes(text);
    QByteArray flipped = good;
    flipped[flipped.size() - 1] = char(flipped.back() ^ 1); // checksum
    for (const QByteArray &damaged : {good.left(good.size() / 2), flipped, QByteArray("not zlib"), QByteArray()}) {
        bool tooLarge = true;
        EXPECT_FALSE(ZDecompressBytes(damaged, text.size(), &tooLarge).has_value());
        EXPECT_FALSE(tooLarge) << "damage is not a size refusal";
    }
}

TEST(Compression, ChecksumMatchesZlibs)
{
    // Every length around the vector blocks and the reductions, from any start in a buffer,
    // continued from a checksum with large sums, bytes all 0xFF (the largest sums) included.
    // Room for the longest size at the farthest start.
    const QByteArray noise = randomBytes(3 * 5552 + 100 + 31, 11);
    const QByteArray full(3 * 5552 + 100 + 31, char(0xFF));
    for (const QByteArray &bytes : {noise, full}) {
        const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
        for (const std::uint32_t from : {1u, std::uint32_t(adler32(1, p, 5551)), (65520u << 16) | 65520u}) {
            for (const std::size_t size : {0, 1, 31, 32, 33, 63, 64, 65, 5536, 5551, 5552, 5553, 5568, 11104, 16756})
                for (const std::size_t offset : {0, 1, 7, 31}) {
                    SCOPED_TRACE(testing::Message() << size << " at " << offset << " from " << from);
                    EXPECT_EQ(Adler32(from, p + offset, size), adler32(from, p + offset, uInt(size)));
                }
        }
    }
}

TEST(Compression, InflateAcceptsWhatZlibAccepts)
{
    // Streams zlib's own inflate takes or refuses, taken or refused alike, with the same bytes.
    const QByteArray text = QByteArray("data packet ").repeated(3000) + randomBytes(5000, 3);
    const QByteArray good = *ZCompressBytes(text);
    const auto changed = [&good](qsizetype at, char to) {
        QByteArray b = good;
        b[at < 0 ? b.size() + at : at] = to;
        return b;
    };
    // A valid header with the preset dictionary flag, and one with a 256-byte window.
    const QByteArray withDictionary = QByteArray("\x78\x20", 2) + good.mid(2);
    const QByteArray smallWindow = QByteArray("\x08\x1D", 2) + good.mid(2);
    const QList<QPair<const char *, QByteArray>> streams = {
        {"good", good},
        {"bytes after the stream", good + "more"},
        {"header check", changed(1, char(good[1] ^ 1))},
        {"method", QByteArray("\x77\x85", 2) + good.mid(2)},
        {"window too large", QByteArray("\x88\x98", 2) + good.mid(2)},
        {"preset dictionary", withDictionary},
        {"small window", smallWindow},
        {"checksum", changed(-1, char(good.back() ^ 0x40))},
        {"checksum's first byte", changed(-4, char(good[good.size() - 4] ^ 1))},
        {"no checksum", good.left(good.size() - 4)},
        {"part of the checksum", good.left(good.size() - 2)},
        {"cut in the data", good.left(good.size() / 2)},
        {"damaged data", changed(good.size() / 2, char(good[good.size() / 2] ^ 0x10))},
        {"header only", good.left(2)},
        {"one byte", good.left(1)},
        {"empty", QByteArray()},
        {"empty stream", *ZCompressBytes(QByteArray())},
    };
    for (const auto &[what, stream] : streams) {
        SCOPED_TRACE(what);
        QByteArray expected(text.size() + 1, Qt::Uninitialized);
        uLongf size = uLongf(expected.size());
        uLong used = uLong(stream.size());
        const bool zlibTakes = uncompress2(reinterpret_cast<Bytef *>(expected.data()), &size,
                                           reinterpret_cast<const Bytef *>(stream.constData()), &used) == Z_OK;
        expected.truncate(qsizetype(size));
        const auto ours = ZDecompressBytes(stream, text.size());
        EXPECT_EQ(ours.has_value(), zlibTakes);
        if (ours && zlibTakes) {
            EXPECT_EQ(*ours, expected);
        }
    }
}

TEST(Compression, InflateAfterAStoppedStreamStartsClean)
{
    // Each thread keeps its inflate stream: whatever a stream stopped in the middle (damage, a cut,
    // the limit) leaves behind must not reach the next one, on this thread or on others.
    const QByteArray text = QByteArray("data packet ").repeated(4000) + randomBytes(3000, 9);
    const QByteArray good = *ZCompressBytes(text);
    QByteArray damaged = good;
    damaged[good.size() / 3] = char(damaged[good.size() / 3] ^ 0x10);
    const QByteArray bomb = *ZCompressBytes(QByteArray(1 << 20, 'z'));
    struct Stopped {
        const char *what;
        QByteArray stream;
        qsizetype limit;
    };
    const QList<Stopped> stopped = {
        {"damaged data", damaged, text.size()},
        {"cut in the data", good.left(good.size() / 2), text.size()},
        {"past the limit", bomb, 50000},
        {"no checksum", good.left(good.size() - 4), text.size()},
        {"not zlib", QByteArray("not zlib"), text.size()},
    };
    const auto decodesAfterEach = [&](const QByteArray &expected, const QByteArray &stream) {
        for (const Stopped &s : stopped) {
            SCOPED_TRACE(s.what);
            if (ZDecompressBytes(s.stream, s.limit).has_value())
                return false;
            if (ZDecompressBytes(stream, expected.size()) != expected)
                return false;
        }
        return true;
    };
    EXPECT_TRUE(decodesAfterEach(text, good));
    const QByteArray tiny = *ZCompressBytes(QByteArray("x"));
    EXPECT_TRUE(decodesAfterEach(QByteArray("x"), tiny)) << "a short stream after a long one";

    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            const QByteArray own = QByteArray("thread ").repeated(2000 + t) + randomBytes(1000, quint32(t));
            const QByteArray packed = *ZCompressBytes(own);
            for (int round = 0; round < 20; ++round)
                if (!decodesAfterEach(own, packed))
                    ++wrong;
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(Compression, InflateStopsAtTheLimit)
{
    // A few hundred bytes that inflate to 16 MiB: refused one byte past any
    // limit below that, whatever the growth steps of the output buffer.
    const QByteArray bomb = *ZCompressBytes(QByteArray(16 << 20, '\0'));
    ASSERT_LT(bomb.size(), 20000);
    for (const qsizetype limit : {qsizetype(0), qsizetype(1), qsizetype(255), qsizetype(256), qsizetype(4096),
                                  qsizetype(bomb.size() * 4), qsizetype((16 << 20) - 1)}) {
        bool tooLarge = false;
        EXPECT_FALSE(ZDecompressBytes(bomb, limit, &tooLarge).has_value()) << limit;
        EXPECT_TRUE(tooLarge) << limit;
    }
    bool tooLarge = true;
    const auto exact = ZDecompressBytes(bomb, 16 << 20, &tooLarge);
    ASSERT_TRUE(exact.has_value()) << "exactly the limit is allowed";
    EXPECT_EQ(exact->size(), 16 << 20);
    EXPECT_FALSE(tooLarge);
    EXPECT_EQ(ZDecompressBytes(*ZCompressBytes(QByteArray()), 0), QByteArray()) << "nothing fits any limit";
}

} // namespace
