// The row store's texts: a row's texts share one block, rewritten on each change, so a change
// must leave the row's other texts, the rows copied from it and the rows loaded before it alone.
#include "dataset/DataSet.h"
#include "dataset/RecordStore.h"
#include "dataset/Variant.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <random>
#include <string_view>
#include <vector>

using namespace vk;

namespace {

QString textAt(const RecordStore &store, quint32 row, int col)
{
    return store.isNull(row, col) ? QStringLiteral("<null>") : store.get(row, col).toString();
}

bool sameStored(const RecordStore::Stored &a, const RecordStore::Stored &b)
{
    using S = RecordStore::Stored;
    if (a.form != b.form || a.integer != b.integer || std::memcmp(&a.number, &b.number, sizeof a.number) != 0)
        return false;
    return a.form != S::Utf8 || std::string_view(a.utf8, size_t(a.size)) == std::string_view(b.utf8, size_t(b.size));
}

TEST(RecordStore, TextsOfARowChangeOneAtATime)
{
    RecordStore store({FieldType::String, FieldType::Integer, FieldType::WideString, FieldType::Memo});
    const quint32 row = store.appendRow();
    store.setUtf8(row, 2, "二", 3); // a later text first: the ones before it stay empty
    EXPECT_EQ(textAt(store, row, 0), QStringLiteral("<null>"));
    store.setUtf8(row, 0, "one", 3);
    store.set(row, 3, Variant(QStringLiteral("three")));
    store.setInt(row, 1, 7);
    EXPECT_EQ(textAt(store, row, 0), QStringLiteral("one"));
    EXPECT_EQ(textAt(store, row, 2), QStringLiteral("二"));
    EXPECT_EQ(textAt(store, row, 3), QStringLiteral("three"));
    store.set(row, 2, Variant(QString()));
    store.set(row, 0, Variant::null());
    EXPECT_EQ(textAt(store, row, 0), QStringLiteral("<null>"));
    EXPECT_EQ(textAt(store, row, 2), QString());
    EXPECT_EQ(textAt(store, row, 3), QStringLiteral("three"));
    EXPECT_EQ(store.get(row, 1).toInt64(), 7);

    // A column added later is empty in the rows already there.
    store.addColumn(FieldType::String);
    EXPECT_TRUE(store.isNull(row, 4));
    store.setUtf8(row, 4, "four", 4);
    EXPECT_EQ(textAt(store, row, 4), QStringLiteral("four"));
    EXPECT_EQ(textAt(store, row, 3), QStringLiteral("three"));
}

// Texts and decimals read back as they were set, ASCII or not, short or long, and a packet's
// initial byte-order mark stays a character.
// Texts past the store's limit are refused with an error, whatever way they are written, and
// the refused write leaves every row as it was; the program goes on.
TEST(RecordStore, TextsPastTheLimitAreRefusedAndChangeNothing)
{
    RecordStore store({FieldType::String, FieldType::String, FieldType::Memo});
    store.setTextLimit(4096);
    const QByteArray big(1500, 'x');
    const quint32 a = store.appendRow();
    store.setUtf8(a, 0, big.constData(), big.size()); // a row's first text
    store.setUtf8(a, 1, big.constData(), big.size()); // a text past the block's end, in place
    const quint32 b = store.appendRow();
    EXPECT_THROW(store.setUtf8(b, 0, big.constData(), big.size()), DataSetError);
    EXPECT_TRUE(store.isNull(b, 0));
    EXPECT_THROW(store.setUtf8(a, 2, big.constData(), big.size()), DataSetError);
    EXPECT_THROW(store.set(a, 0, Variant(QStringLiteral("changed"))), DataSetError); // a new block
    EXPECT_THROW(store.setTexts(a, {{0, "p"}, {2, big}}), DataSetError);
    EXPECT_EQ(textAt(store, a, 0), QString::fromLatin1(big));
    EXPECT_EQ(textAt(store, a, 1), QString::fromLatin1(big));
    EXPECT_EQ(textAt(store, a, 2), QStringLiteral("<null>"));
    const Variant small(QStringLiteral("s")), large(QString::fromLatin1(big));
    const RecordStore::TextVariant both[] = {{1, &small}, {2, &large}}; // a new row's texts at once
    EXPECT_THROW(store.setTextValues(b, both, 2), DataSetError);
    EXPECT_TRUE(store.isNull(b, 1));
    EXPECT_TRUE(store.isNull(b, 2));
    // Small texts still fit.
    store.setUtf8(b, 0, "ok", 2);
    EXPECT_EQ(textAt(store, b, 0), QStringLiteral("ok"));
}

TEST(RecordStore, TextsAndDecimalsReadBackAsSet)
{
    RecordStore store({FieldType::String, FieldType::Bcd});
    const QString texts[] = {QString(),
                             QStringLiteral("I0001"),
                             QString::fromUtf8("物料 Größe"),
                             QString(128, u'x'),
                             QString(129, u'y'),
                             QString(127, u'z') + QChar(0xE9),
                             QChar(0x80) + QString(20, u'a'),
                             QString(9, u'b') + QChar(0x7F) + QChar(0x100) + QStringLiteral("cdefghij"),
                             QStringLiteral("{00000000-0000-0000-0000-00000000001A}"),
                             QString::fromUtf16(u"key\U0001F600z"),
                             QString::fromUtf8("\xEF\xBB\xBF"
                                               "bom")};
    for (const QString &t : texts) {
        const quint32 row = store.appendRow();
        store.set(row, 0, Variant(t));
        EXPECT_EQ(store.get(row, 0).toString(), t);
        store.set(row, 1, Variant(Bcd::fromString(QStringLiteral("-1234.5"))));
        EXPECT_EQ(store.get(row, 1).toBcd().toString(), QStringLiteral("-1234.5"));
    }
    // A unit that is no ASCII at every place of a step of eight and of the tail, its low byte
    // ASCII or not; and the last ASCII unit everywhere.
    for (const char16_t odd : {u'\u0080', u'\u0100', u'\u4E2D', u'\u007F'})
        for (int at = 0; at < 19; ++at) {
            QString t(19, u'k');
            t[at] = QChar(odd);
            const quint32 row = store.appendRow();
            store.set(row, 0, Variant(t));
            EXPECT_EQ(store.get(row, 0).toString(), t) << at;
        }
    const quint32 row = store.appendRow();
    store.setUtf8(row, 0,
                  "\xEF\xBB\xBF"
                  "a\xC3\xA9",
                  6);
    EXPECT_EQ(store.get(row, 0).toString(), QString(QChar(0xFEFF)) + QStringLiteral("a") + QChar(0xE9));
}

TEST(RecordStore, CopiesAndLoadedRowsKeepTheirTextsThroughEdits)
{
    RecordStore store({FieldType::String, FieldType::String});
    const quint32 rows = 3000;
    store.appendRows(rows);
    for (quint32 r = 0; r < rows; ++r) {
        const QByteArray a = "a" + QByteArray::number(r), b = "b" + QByteArray::number(r);
        store.setUtf8(r, 0, a.constData(), a.size());
        store.setUtf8(r, 1, b.constData(), b.size());
    }
    store.squeeze(); // as after a load
    const quint32 copy = store.copyRow(5);
    // Enough edits of long texts to have the store compact its buffers more than once.
    const QString longText(2000, QLatin1Char('x'));
    for (int i = 0; i < 3000; ++i)
        store.set(quint32(i % 10), 1, Variant(longText + QString::number(i)));
    EXPECT_EQ(textAt(store, copy, 0), QStringLiteral("a5"));
    EXPECT_EQ(textAt(store, copy, 1), QStringLiteral("b5"));
    EXPECT_EQ(textAt(store, 5, 0), QStringLiteral("a5"));
    EXPECT_EQ(textAt(store, 5, 1), longText + QStringLiteral("2995"));
    EXPECT_EQ(textAt(store, 2999, 1), QStringLiteral("b2999"));
    EXPECT_LT(store.memoryBytes(), std::size_t(4) << 20); // old texts (6 MB of them) do not pile up
    EXPECT_LT(store.compare(0, 1, 0, false), 0);
    EXPECT_EQ(store.compare(5, copy, 0, false), 0);
}

// Texts given together land as the same texts given one by one would, whatever the slots: some
// changed, some past the old end, some left, null ones, a row copied from it untouched.
TEST(RecordStore, TextsGivenTogetherMatchTextsGivenOneByOne)
{
    const QList<FieldType> types = {FieldType::String, FieldType::Integer, FieldType::String,
                                    FieldType::Bcd,    FieldType::String,  FieldType::String};
    struct Case {
        const char *name;
        std::vector<std::pair<int, QByteArray>> before, after;
    } cases[] = {
        {"two changed, others kept", {{0, "a"}, {2, "bb"}, {3, "1.5"}, {4, "d"}}, {{2, "二二"}, {3, "-7"}}},
        {"past the old end", {{0, "a"}}, {{4, "e"}, {5, ""}}},
        {"first and last", {{0, "a"}, {2, "b"}, {3, "0"}, {4, "c"}, {5, "f"}}, {{5, "F"}, {0, ""}}},
        {"over null slots", {{3, "2"}}, {{0, "x"}, {2, "y"}, {4, "z"}}},
        {"a row's first texts", {}, {{0, "a"}, {3, "1"}, {5, "f"}}},
        {"out of column order", {{0, "a"}}, {{4, "e"}, {2, "c"}}},
        {"lengths of one, two and three bytes",
         {},
         {{0, QByteArray(127, 'w')}, {2, QByteArray(128, 'x')}, {4, QByteArray(16384, 'y')}, {5, "z"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RecordStore together(types), oneByOne(types), run(types), loaded(types);
        for (RecordStore *s : {&together, &oneByOne, &run, &loaded}) {
            s->appendRow();
            for (const auto &[col, text] : c.before)
                s->setUtf8(0, col, text.constData(), text.size());
            s->setInt(0, 1, 42);
        }
        const quint32 copy = together.copyRow(0);
        std::vector<RecordStore::TextValue> texts;
        for (const auto &[col, text] : c.after) {
            texts.push_back({col, text});
            oneByOne.setUtf8(0, col, text.constData(), text.size());
        }
        together.setTexts(0, texts);
        // As a load gives them: the copy's row (not ending the buffer), and the row just written.
        std::vector<RecordStore::Utf8Span> spans;
        for (const auto &[col, text] : c.after)
            spans.push_back({col, text.constData(), text.size()});
        run.copyRow(0);
        run.setUtf8Run(0, spans.data(), qsizetype(spans.size()));
        loaded.setUtf8Run(0, spans.data(), qsizetype(spans.size()));
        for (int col = 0; col < types.size(); ++col) {
            EXPECT_EQ(textAt(together, 0, col), textAt(oneByOne, 0, col)) << col;
            EXPECT_EQ(textAt(run, 0, col), textAt(oneByOne, 0, col)) << col;
            EXPECT_EQ(textAt(loaded, 0, col), textAt(oneByOne, 0, col)) << col;
        }
        for (const auto &[col, text] : c.before)
            EXPECT_EQ(textAt(together, copy, col), QString::fromUtf8(text)) << col;
    }
}

// A new row's texts given at once read back as set() one by one leaves them: texts, decimals,
// nulls, values that are no text, non-ASCII, every length form, slots out of order, a row that
// does not end the buffer.
TEST(RecordStore, TextValuesGivenAtOnceMatchSetOneByOne)
{
    const QList<FieldType> types = {FieldType::String, FieldType::Bcd,    FieldType::Integer,
                                    FieldType::Memo,   FieldType::String, FieldType::WideString};
    const Variant null = Variant::null();
    struct Case {
        const char *name;
        std::vector<std::pair<int, Variant>> values;
        bool notLast; // another row written after this one's block before its texts
    } cases[] = {
        {"keys and decimals",
         {{0, Variant(QStringLiteral("{00000000-0000-0000-0000-00000000001A}"))},
          {1, Variant(Bcd::fromString(QStringLiteral("-1234.5")))},
          {3, Variant(QStringLiteral("I0001"))},
          {4, Variant(QString())},
          {5, Variant(QStringLiteral("x"))}},
         false},
        {"nulls between",
         {{0, null}, {1, Variant(Bcd::fromString(QStringLiteral("0")))}, {3, null}, {5, Variant(QStringLiteral("z"))}},
         false},
        {"all null", {{0, null}, {1, null}, {3, null}, {4, null}, {5, null}}, false},
        {"non-ASCII and lengths",
         {{0, Variant(QString::fromUtf8("物料 Größe"))},
          {1, Variant(Bcd::fromString(QStringLiteral("3.25")))},
          {3, Variant(QString(127, u'a'))},
          {4, Variant(QString(127, u'z') + QChar(0xE9))},
          {5, Variant(QString(16384, u'y'))}},
         false},
        {"ASCII past 127 code units, then a surrogate pair",
         {{0, Variant(QString(128, u'x'))}, {4, Variant(QString::fromUtf16(u"key\U0001F600z"))}},
         false},
        {"no ASCII at the end of a step of eight",
         {{0, Variant(QStringLiteral("abcdefg") + QChar(0x100) + QStringLiteral("ijk"))},
          {3, Variant(QStringLiteral("abcdefghijklmno") + QChar(0xE9))}},
         false},
        {"values that are no text", {{0, Variant(qint64(42))}, {3, Variant(2.5)}, {4, Variant(true)}}, false},
        {"out of column order",
         {{4, Variant(QStringLiteral("e"))}, {0, Variant(QStringLiteral("a"))}, {1, null}},
         false},
        {"a row not ending the buffer",
         {{0, Variant(QStringLiteral("a"))}, {3, Variant(QString::fromUtf8("二"))}, {5, Variant(QStringLiteral("f"))}},
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RecordStore atOnce(types), oneByOne(types);
        for (RecordStore *s : {&atOnce, &oneByOne}) {
            s->appendRow();
            s->setInt(0, 2, 7);
            if (c.notLast) {
                s->setUtf8(0, 4, "old", 3);
                s->appendRow();
                s->setUtf8(1, 0, "next", 4);
            }
        }
        std::vector<RecordStore::TextVariant> given;
        for (const auto &[col, value] : c.values) {
            given.push_back({col, &value});
            oneByOne.set(0, col, value);
        }
        atOnce.setTextValues(0, given.data(), qsizetype(given.size()));
        for (quint32 row = 0; row < oneByOne.rowCount(); ++row)
            for (int col = 0; col < types.size(); ++col) {
                EXPECT_EQ(atOnce.isNull(row, col), oneByOne.isNull(row, col)) << row << " " << col;
                EXPECT_EQ(textAt(atOnce, row, col), textAt(oneByOne, row, col)) << row << " " << col;
            }
        EXPECT_EQ(atOnce.compare(0, 0, 1, false), 0);
    }
}

// A row read field after field, and a column that repeats its text, read what the row holds now:
// after a change of the row, of another row, a copy into it, a compaction or a clear.
TEST(RecordStore, RowsReadFieldAfterFieldFollowEveryChange)
{
    RecordStore store({FieldType::String, FieldType::Bcd, FieldType::String, FieldType::String});
    auto fill = [&](quint32 row, const char *a, const char *b, const char *c, const char *d) {
        for (const auto &[col, text] : {std::pair{0, a}, std::pair{1, b}, std::pair{2, c}, std::pair{3, d}})
            store.setUtf8(row, col, text, qsizetype(std::strlen(text)));
    };
    auto row = [&](quint32 r) {
        return textAt(store, r, 0) + u'|' + textAt(store, r, 1) + u'|' + textAt(store, r, 2) + u'|' +
               textAt(store, r, 3);
    };
    store.appendRows(3);
    fill(0, "P1", "2.5", "key/1", "M");
    fill(1, "P1", "2.5", "key/2", "M");
    fill(2, "P2", "7", "key/3", "M");
    EXPECT_EQ(row(0), QStringLiteral("P1|2.5|key/1|M"));
    EXPECT_EQ(row(1), QStringLiteral("P1|2.5|key/2|M"));
    store.set(1, 0, Variant(QStringLiteral("P9"))); // a new block for the row read last
    EXPECT_EQ(row(1), QStringLiteral("P9|2.5|key/2|M"));
    EXPECT_EQ(textAt(store, 1, 3), QStringLiteral("M"));
    store.set(1, 1, Variant(Bcd::fromString(QStringLiteral("2.25")))); // same length, other bytes
    EXPECT_EQ(row(1), QStringLiteral("P9|2.25|key/2|M"));
    (void)row(0);
    store.copyInto(0, 2);
    EXPECT_EQ(row(0), QStringLiteral("P2|7|key/3|M"));
    const quint32 grown = store.appendRow(); // texts written in place one after the other
    store.setUtf8(grown, 0, "G", 1);
    EXPECT_EQ(textAt(store, grown, 0), QStringLiteral("G"));
    store.setUtf8(grown, 2, "k", 1);
    EXPECT_EQ(row(grown), QStringLiteral("G|<null>|k|<null>"));
    // Edits that compact the buffers, the row read before and after.
    const QString longText(4000, QLatin1Char('x'));
    for (int i = 0; i < 600; ++i) {
        store.set(2, 2, Variant(longText + QString::number(i)));
        EXPECT_EQ(textAt(store, 2, 2).size(), longText.size() + QString::number(i).size());
        EXPECT_EQ(textAt(store, 2, 3), QStringLiteral("M"));
    }
    EXPECT_EQ(row(1), QStringLiteral("P9|2.25|key/2|M"));
    store.clear();
    store.appendRow();
    fill(0, "Q", "1", "k", "N");
    EXPECT_EQ(row(0), QStringLiteral("Q|1|k|N"));
}

// Which values are null follows every write against a plain table of the same writes: values and
// nulls set one by one, texts given as a load gives them (below and past the 64th column), rows
// appended, copied and cleared, columns added while rows are held (past a byte's eight columns).
// A row read whole gives what its cells read one by one give.
TEST(RecordStore, NullsFollowEveryWriteAsAPlainTableDoes)
{
    const FieldType kinds[] = {FieldType::String,  FieldType::Integer, FieldType::Bcd,      FieldType::Float,
                               FieldType::Boolean, FieldType::Blob,    FieldType::LargeInt, FieldType::Date};
    std::mt19937 rng(7);
    std::mt19937 parts(11); // apart, so that the writes are those of rng alone
    const auto pick = [&rng](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    RecordStore store;
    std::vector<FieldType> types;
    std::vector<std::vector<std::optional<QString>>> plain; // by row, by column
    const auto addColumn = [&] {
        const FieldType t = kinds[pick(8)];
        store.addColumn(t);
        types.push_back(t);
        for (auto &row : plain)
            row.push_back(std::nullopt);
    };
    const auto valueFor = [&](int col, int n) -> Variant {
        switch (types[size_t(col)]) {
        case FieldType::String: return Variant(QStringLiteral(u"文%1").arg(n));
        case FieldType::Bcd: return Variant(Bcd::fromString(QString::number(n) + QStringLiteral(".5")));
        case FieldType::Float: return Variant(n + 0.25);
        case FieldType::Boolean: return Variant(n % 2 == 0);
        case FieldType::Blob: return Variant::fromBytes(QByteArray::number(n));
        case FieldType::Date: return Variant::fromOleDate(40000 + n);
        default: return Variant(qint64(n));
        }
    };
    const auto shown = [](const Variant &v) {
        return v.type() == VariantType::Bytes ? QString::fromLatin1(v.toBytes()) : v.toString();
    };
    for (int i = 0; i < 70; ++i)
        addColumn();
    for (int step = 0; step < 4000; ++step) {
        SCOPED_TRACE(step);
        const int rows = int(plain.size()), cols = int(types.size());
        const int op = pick(100);
        if (rows == 0 || op < 8) {
            const quint32 first = store.appendRows(quint32(1 + pick(3)));
            plain.resize(store.rowCount(), std::vector<std::optional<QString>>(size_t(cols)));
            EXPECT_EQ(first, quint32(rows));
        } else if (op < 10) {
            store.appendRow();
            plain.emplace_back(size_t(cols));
        } else if (op < 40) {
            const int row = pick(rows), col = pick(cols);
            const Variant v = pick(3) == 0 ? Variant::null() : valueFor(col, step);
            store.set(quint32(row), col, v);
            plain[size_t(row)][size_t(col)] = v.isNull() ? std::nullopt : std::optional(shown(v));
        } else if (op < 70) {
            // A load's run: text columns in rising order, some left out.
            const int row = op < 55 ? int(store.appendRow()) : pick(rows);
            if (row == rows)
                plain.emplace_back(size_t(cols));
            // Laid out as a packet holds them: each text after its length, mostly in the shortest
            // form, at times in a longer one, after a stray byte, or with its length not told.
            QByteArray packet;
            struct Placed {
                int col;
                qsizetype at, size;
                int lengthBytes;
            };
            std::vector<Placed> placed;
            for (int col = 0; col < cols; ++col)
                if (store.isTextColumn(col) && types[size_t(col)] == FieldType::String && pick(3) > 0) {
                    QByteArray text = QStringLiteral(u"载%1/%2").arg(step).arg(col).toUtf8();
                    if (pick(10) == 0)
                        text += QByteArray(130, 'x');
                    const int form = pick(8);
                    if (form == 0)
                        packet += 'x';
                    const qsizetype start = packet.size();
                    quint32 n = quint32(text.size());
                    do {
                        const char low = char(n & 0x7F);
                        n >>= 7;
                        packet += (n || form == 1) ? char(low | 0x80) : low;
                    } while (n);
                    if (form == 1)
                        packet += char(0);
                    placed.push_back({col, packet.size(), text.size(), form == 2 ? 0 : int(packet.size() - start)});
                    packet += text;
                    plain[size_t(row)][size_t(col)] = QString::fromUtf8(text);
                }
            std::vector<RecordStore::Utf8Span> spans;
            for (const Placed &p : placed)
                spans.push_back({p.col, packet.constData() + p.at, p.size, p.lengthBytes});
            store.setUtf8Run(quint32(row), spans.data(), qsizetype(spans.size()));
        } else if (op < 80) {
            const int dst = pick(rows), src = pick(rows);
            store.copyInto(quint32(dst), quint32(src));
            plain[size_t(dst)] = plain[size_t(src)];
        } else if (op < 85) {
            const int src = pick(rows);
            store.copyRow(quint32(src));
            plain.push_back(plain[size_t(src)]);
        } else if (op < 98) {
            if (cols < 140)
                addColumn();
        } else {
            store.clear();
            plain.clear();
        }
        std::vector<RecordStore::Stored> cells(types.size() + 1);
        for (size_t r = 0; r < plain.size(); ++r) {
            // A row read at once, whole and in part, gives the cells read one by one.
            const int part = std::uniform_int_distribution<int>(0, int(types.size()))(parts);
            store.storedRow(quint32(r), part, cells.data());
            for (int c = 0; c < part; ++c)
                ASSERT_TRUE(sameStored(cells[size_t(c)], store.stored(quint32(r), c))) << r << ' ' << c;
            for (size_t c = 0; c < types.size(); ++c) {
                const std::optional<QString> &want = plain[r][c];
                ASSERT_EQ(store.isNull(quint32(r), int(c)), !want.has_value()) << r << ' ' << c;
                if (want) {
                    ASSERT_EQ(shown(store.get(quint32(r), int(c))), *want) << r << ' ' << c;
                }
            }
        }
    }
}

} // namespace
