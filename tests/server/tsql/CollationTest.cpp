// The case-insensitive order's shortcut for ASCII texts agrees with the collator on every pair.
#include "tsql/ChineseCollation.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QRegularExpression>

#include <algorithm>
#include <random>

namespace appserver::tsql::test {

namespace {

int sign(int v)
{
    return (v > 0) - (v < 0);
}

// The collator itself on the texts without their trailing blanks.
int collatorOrder(const QByteArray &a, const QByteArray &b)
{
    qsizetype na = a.size(), nb = b.size();
    while (na > 0 && a[na - 1] == ' ')
        --na;
    while (nb > 0 && b[nb - 1] == ' ')
        --nb;
    return sign(compareChinese(a.constData(), int(na), b.constData(), int(nb), false));
}

int shortcutOrder(const QByteArray &a, const QByteArray &b)
{
    return sign(compareCiTrimmed(a.constData(), int(a.size()), b.constData(), int(b.size())));
}

} // namespace

TEST(CaseInsensitiveOrder, AgreesWithTheCollator)
{
    const QList<QByteArray> fixed = {
        "",
        " ",
        "a",
        "A",
        "a ",
        "ab",
        "aB",
        "a b",
        "a-b",
        "a_b",
        "a.b",
        "ab-",
        "a0",
        "a9",
        "0a",
        "Z",
        "z{",
        "{00000001-0000-0000-0000-000000000001}",
        "{00000001-0000-0000-0000-00000000000A}",
        "{00000001-0000-0000-0000-00000000000b}",
        "{00000001-0000-0000-0000-0000000000010}",
        "I0001",
        "i0001 ",
        "S001",
        "~",
        "a~",
        "a[",
        "a`",
        "a^",
        "\t",
        "a\tb",
        "\xC3\xA4",
        "a\xC3\xA4",
        "\xE4\xB8\xAD",
        "a\xE4\xB8\xAD",
        // Long shared prefixes, with what is not printable ASCII inside or after a word of eight.
        "abcdefghijklmnop",
        "ABCDEFGHijklmnoP",
        "abcdefghijklmnoq",
        "abcdefgh",
        "abcdefgh ",
        "abcdefgh\tz",
        "ABCDEFGH\tZ",
        "abcdefgh\x7Fz",
        "abcdefgh\x7F",
        "abc\x7F"
        "efghz",
        "abc\x1F"
        "efghZ",
        "abcdefg\xC3\xA4"
        "x",
        "abcdefgh\xE4\xB8\xAD"
        "x",
        "ABCDEFGH\xE4\xB8\xAD"
        "X",
    };
    for (const QByteArray &a : fixed)
        for (const QByteArray &b : fixed)
            EXPECT_EQ(shortcutOrder(a, b), collatorOrder(a, b)) << a.constData() << " | " << b.constData();

    // Random texts of look-alike keys: few characters, so that long common prefixes and
    // differences in case, blanks and punctuation come up often.
    const char alphabet[] = "aAbB09 -_{}.~[`Zz";
    std::mt19937 random(7);
    const auto text = [&] {
        QByteArray t;
        const int n = int(random() % 6);
        for (int i = 0; i < n; ++i)
            t += alphabet[random() % (sizeof alphabet - 1)];
        return t;
    };
    for (int i = 0; i < 20000; ++i) {
        const QByteArray a = text(), b = random() % 4 == 0 ? a.toUpper() + text() : text();
        ASSERT_EQ(shortcutOrder(a, b), collatorOrder(a, b)) << a.constData() << " | " << b.constData();
    }

    // Keys of up to nine bytes (the short ones are compared a word at a time) over every kind
    // of byte the fold and the printable check treat apart: the bytes around the capitals and
    // the small letters, the ends of printable ASCII, a zero, UTF-8 and trailing blanks.
    const QList<QByteArray> bytes = {"@",        "A",           "Z", "[", "`", "a",    "z",    "{",
                                     "0",        "9",           " ", "!", "~", "\x7F", "\x1F", QByteArray(1, '\0'),
                                     "\xC3\xA4", "\xE4\xB8\xAD"};
    const auto shortKey = [&](int ordinary) {
        QByteArray t;
        const int n = int(random() % 10);
        for (int i = 0; i < n; ++i)
            t += random() % 16 < unsigned(ordinary) ? QByteArray(1, alphabet[random() % 4])
                                                    : bytes[random() % bytes.size()];
        return t;
    };
    for (int i = 0; i < 40000; ++i) {
        const QByteArray a = shortKey(8);
        QByteArray b = random() % 3 == 0 ? a : shortKey(8);
        if (random() % 3 == 0)
            b = b.left(int(random() % (b.size() + 1))) + shortKey(14);
        if (random() % 4 == 0)
            b = random() % 2 ? b.toUpper() : b.toLower();
        ASSERT_EQ(shortcutOrder(a, b), collatorOrder(a, b)) << a.toHex().constData() << " | " << b.toHex().constData();
    }

    // Long keys that part anywhere, in any word of eight or in the last bytes, sometimes by case
    // alone, sometimes with a byte that is not printable ASCII before, at or after the parting.
    const QByteArray odd[] = {"\t", "\x7F", "\x1F", "\xC3\xA4", "\xE4\xB8\xAD", "~", "-", " "};
    for (int i = 0; i < 20000; ++i) {
        QByteArray a = "{00000004-0000-0000-0000-0000000" + QByteArray::number(int(random() % 100000)) + '}';
        a = a.left(int(8 + random() % (a.size() - 7)));
        QByteArray b = a;
        const int at = int(random() % b.size());
        switch (random() % 5) {
        case 0: b[at] = char(QChar::toUpper(uint(quint8(b[at])))); break;
        case 1: b[at] = alphabet[random() % (sizeof alphabet - 1)]; break;
        case 2: b.insert(at, odd[random() % std::size(odd)]); break;
        case 3: b.truncate(at); break;
        default: b += text(); break;
        }
        if (random() % 8 == 0)
            a.insert(int(random() % a.size()), odd[random() % std::size(odd)]);
        if (random() % 2)
            std::swap(a, b);
        ASSERT_EQ(shortcutOrder(a, b), collatorOrder(a, b)) << a.constData() << " | " << b.constData();
    }
}

// Texts that part at every position, by every kind of character, with whatever follows the
// parting on either side: more ASCII, combining marks (which join the letter before them),
// a middle dot, Chinese, controls, trailing blanks.
TEST(CaseInsensitiveOrder, AgreesWhereverTextsPart)
{
    const QList<QByteArray> bases = {"I0001-ab", "{0000000A-0000-0000-0000-00000000001b}", "Stock 12", "l\xC2\xB7lz",
                                     "\xE4\xB8\xAD"
                                     "abc"};
    const QList<QByteArray> partings = {"a", "B", "e", "l", "u", "z", "0", "9", " ", "-", "~", "\t", "\xC3\xA4"};
    const QList<QByteArray> tails = {
        "",      "x",    "X ",       "   ", "\xCC\x81", "\xCC\x88z", "\xCC\x82\xCC\x80", "\xC2\xB7l", "\xE4\xB8\xAD",
        "\x01z", "\x7F", "0\xCC\x81"};
    for (const QByteArray &base : bases)
        for (qsizetype at = 0; at <= base.size(); ++at)
            for (const QByteArray &x : partings)
                for (const QByteArray &y : partings)
                    for (const QByteArray &tx : tails)
                        for (const QByteArray &ty : {QByteArray(), QByteArray("x"), QByteArray("\xCC\x81")}) {
                            const QByteArray a = base.left(at) + x + tx, b = base.left(at).toUpper() + y + ty;
                            ASSERT_EQ(shortcutOrder(a, b), collatorOrder(a, b))
                                << a.toHex().constData() << " | " << b.toHex().constData();
                            ASSERT_EQ(shortcutOrder(b, a), collatorOrder(b, a))
                                << b.toHex().constData() << " | " << a.toHex().constData();
                        }
}

// The demo data's own texts: each against its neighbours in the collator's order (the close
// calls) and against texts drawn at random.
TEST(CaseInsensitiveOrder, AgreesOnTheDemoTexts)
{
    QList<QByteArray> texts;
    const QRegularExpression literal(QStringLiteral("'([^']*)'"));
    for (const char *name : {"samples.sql", "definitions.sql", "modules.sql"}) {
        QFile file(QStringLiteral(DEMO_DATA_DIR "/") + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        const QString sql = QString::fromUtf8(file.readAll());
        for (auto m = literal.globalMatch(sql); m.hasNext();) {
            const QByteArray t = m.next().captured(1).toUtf8();
            texts << t << t.toUpper() << t.toLower();
        }
    }
    std::sort(texts.begin(), texts.end());
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    ASSERT_GT(texts.size(), 1000);
    std::stable_sort(texts.begin(), texts.end(),
                     [](const QByteArray &a, const QByteArray &b) { return collatorOrder(a, b) < 0; });
    for (qsizetype i = 0; i < texts.size(); ++i)
        for (qsizetype j = i + 1; j < std::min(texts.size(), i + 6); ++j) {
            ASSERT_EQ(shortcutOrder(texts[i], texts[j]), collatorOrder(texts[i], texts[j]))
                << texts[i].constData() << " | " << texts[j].constData();
            ASSERT_EQ(shortcutOrder(texts[j], texts[i]), collatorOrder(texts[j], texts[i]));
        }
    std::mt19937 random(11);
    for (int k = 0; k < 50000; ++k) {
        const QByteArray &a = texts[random() % texts.size()], &b = texts[random() % texts.size()];
        ASSERT_EQ(shortcutOrder(a, b), collatorOrder(a, b)) << a.constData() << " | " << b.constData();
    }
}

} // namespace appserver::tsql::test
