/*
 * Checks the GB18030 conversions in both directions. It covers round trips of mixed text, how many
 * bytes the GB18030 form of a text takes, and that invalid input bytes still let the valid prefix
 * through. It also checks, over thousands of random texts, that both results equal iconv
 * converting the whole text in one call. Null and empty inputs must stay distinct through both
 * conversions.
 */
#include "text/Gb18030.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <iterator>
#include <random>

TEST(Gb18030, RoundTripsMixedText)
{
    // A null string, pure ASCII, CJK, a mix of both, and a character outside the BMP (a surrogate
    // pair) must all come back unchanged.
    const QString cases[] = {QString(), QStringLiteral("abc"), QStringLiteral("提示"),
                             QStringLiteral("本单据不能 audit 1.5"), QStringLiteral("😀 emoji")};
    for (const QString &text : cases)
        EXPECT_EQ(vk::fromGb18030(vk::toGb18030(text)), text) << text.toStdString();
}

TEST(Gb18030, CountsChineseCharactersAsTwoBytes)
{
    EXPECT_EQ(vk::gbByteLength(QStringLiteral("abc")), 3);
    EXPECT_EQ(vk::gbByteLength(QStringLiteral("提示")), 4);
    // One byte for the ASCII letter plus two for the CJK character gives 3.
    EXPECT_EQ(vk::gbByteLength(QStringLiteral("A提")), 3);
    EXPECT_EQ(vk::toGb18030(QStringLiteral("提")), QByteArray("\xCC\xE1"));
}

TEST(Gb18030, ReplacesInvalidBytes)
{
    // The explicit length 2 keeps the 0xFF byte in the array; only the leading 'a' is checked,
    // whatever the decoder puts in place of the bad byte.
    const QString s = vk::fromGb18030(QByteArray("a\xFF", 2));
    EXPECT_TRUE(s.startsWith('a'));
}

namespace {

// The whole text through iconv at once: what the conversions must give.
QByteArray WholeConversion(const char *to, const char *from, const QByteArray &in)
{
    iconv_t cd = iconv_open(to, from);
    // Four output bytes per input byte plus 16 of slack gives one iconv call room for the whole
    // text; the array is cut back afterwards to what was written.
    QByteArray out(in.size() * 4 + 16, Qt::Uninitialized);
    char *src = const_cast<char *>(in.constData());
    size_t srcLeft = size_t(in.size());
    char *dst = out.data();
    size_t dstLeft = size_t(out.size());
    const size_t done = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    EXPECT_NE(done, size_t(-1)) << in.toHex().toStdString();
    out.resize(dst - out.data());
    return out;
}

// Texts of ASCII runs and runs of other characters: CJK, symbols, pairs of surrogates, lone
// surrogates, the replacement character and control characters, in runs of any length.
QString MixedText(std::mt19937 &random)
{
    static const char16_t others[] = {u'提',  u'示',  u'审',  u'核',  u'€',   u'é',
                                      0x3000, 0xFFFD, 0xD83D, 0xDE00, 0xDBFF, 0x80};
    QString text;
    const int runs = int(random() % 8);
    for (int r = 0; r < runs; ++r) {
        // Most runs have 0 to 5 characters, but about one run in four gets 40 more, so long runs
        // are tried too.
        const int length = int(random() % 6) + (random() % 4 == 0 ? 40 : 0);
        for (int i = 0; i < length; ++i)
            text += r % 2 ? QChar(others[random() % std::size(others)]) : QChar(char16_t(random() % 0x80));
    }
    return text;
}

} // namespace

TEST(Gb18030, RunsOfAsciiConvertAsTheWholeTextDoes)
{
    std::mt19937 random(20261215);
    for (int i = 0; i < 3000; ++i) {
        const QString text = MixedText(random);
        SCOPED_TRACE(text.toStdString());
        // The reference goes through UTF-8 because iconv works on bytes, not on QString.
        const QByteArray whole = WholeConversion("GB18030", "UTF-8", text.toUtf8());
        EXPECT_EQ(vk::toGb18030(text), whole);
        EXPECT_EQ(vk::fromGb18030(whole), QString::fromUtf8(WholeConversion("UTF-8", "GB18030", whole)));
    }
    // Empty texts keep telling null from empty.
    EXPECT_TRUE(vk::toGb18030(QString()).isNull());
    EXPECT_FALSE(vk::toGb18030(QStringLiteral("")).isNull());
    EXPECT_TRUE(vk::fromGb18030(QByteArray()).isNull());
}
