// Chinese_PRC order through ICU's pinyin collation (see ChineseCollation.h).
#include "tsql/ChineseCollation.h"

#include <QString>

#include <unicode/ucol.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace appserver::tsql {

namespace {

// The first character of each initial in SQL Server's pinyin order: pinyin-initial functions
// compare with exactly these (">= '吖' and < '八' is A"). ICU reads some of them otherwise
// (吖 as yā, 嘸 as fǔ) or puts them later in their group (铪 after 哈), so each is moved to the
// head of its initial's group; ICU's group heads are the marker U+FDD0 followed by the letter.
constexpr std::array<std::pair<char16_t, char16_t>, 23> kGroupHeads{{
    {u'A', u'吖'}, {u'B', u'八'}, {u'C', u'嚓'}, {u'D', u'咑'}, {u'E', u'妸'}, {u'F', u'发'},
    {u'G', u'旮'}, {u'H', u'铪'}, {u'J', u'丌'}, {u'K', u'咔'}, {u'L', u'垃'}, {u'M', u'嘸'},
    {u'N', u'拏'}, {u'O', u'噢'}, {u'P', u'妑'}, {u'Q', u'七'}, {u'R', u'呥'}, {u'S', u'仨'},
    {u'T', u'他'}, {u'W', u'屲'}, {u'X', u'夕'}, {u'Y', u'丫'}, {u'Z', u'帀'},
}};

// The last character of each initial in SQL Server's pinyin order: the other form of the
// function compares with these ("<= '驁' is A", the first initial whose last character is not
// before the character). ICU knows most of them by another reading or not at all (桛 and 咗
// then sort after every initial), so each is moved to the end of its initial's group: before
// the next initial's marker, and the last one before the characters without a reading.
constexpr std::array<char16_t, 23> kGroupEnds{
    u'驁', u'簿', u'錯', u'鵽', u'樲', u'鰒', u'腂', u'夻', u'攈', u'穒', u'鱳', u'旀',
    u'桛', u'漚', u'曝', u'囕', u'鶸', u'蜶', u'籜', u'鶩', u'鑂', u'韻', u'咗',
};

UCollator *openPinyin()
{
    QString rules = QStringLiteral("[import zh-u-co-pinyin]");
    for (const auto &[letter, head] : kGroupHeads)
        rules += QStringLiteral("&'\uFDD0") + QChar(letter) + QStringLiteral("'<") + QChar(head);
    for (size_t i = 0; i + 1 < kGroupEnds.size(); ++i)
        rules += QStringLiteral("&[before 1]'\uFDD0") + QChar(kGroupHeads[i + 1].first) + QStringLiteral("'<") +
                 QChar(kGroupEnds[i]);
    rules += QStringLiteral("&[before 1][first implicit]<") + QChar(kGroupEnds.back());
    UErrorCode err = U_ZERO_ERROR;
    UParseError where;
    UCollator *c = ucol_openRules(reinterpret_cast<const UChar *>(rules.utf16()), int32_t(rules.size()), UCOL_DEFAULT,
                                  UCOL_DEFAULT_STRENGTH, &where, &err);
    if (U_FAILURE(err)) {
        // An ICU that cannot build the tailoring: its plain pinyin order.
        err = U_ZERO_ERROR;
        c = ucol_open("zh", &err);
    }
    if (U_FAILURE(err))
        return nullptr;
    // Latin letters before Chinese characters, as in the root order.
    const int32_t none = UCOL_REORDER_CODE_NONE;
    ucol_setReorderCodes(c, &none, 1, &err);
    return c;
}

// Building the tailored collator takes a while: it is built once and each thread clones it.
const UCollator *pinyinTemplate()
{
    static UCollator *const c = openPinyin();
    return c;
}

class ThreadCollator {
public:
    explicit ThreadCollator(UColAttributeValue strength)
    {
        const UCollator *t = pinyinTemplate();
        if (!t)
            return;
        UErrorCode err = U_ZERO_ERROR;
#if U_ICU_VERSION_MAJOR_NUM >= 71
        c_ = ucol_clone(t, &err);
#else
        c_ = ucol_safeClone(t, nullptr, nullptr, &err);
#endif
        if (U_FAILURE(err)) {
            c_ = nullptr;
            return;
        }
        ucol_setStrength(c_, strength);
    }
    ~ThreadCollator()
    {
        if (c_)
            ucol_close(c_);
    }
    ThreadCollator(const ThreadCollator &) = delete;
    ThreadCollator &operator=(const ThreadCollator &) = delete;

    int compare(const char *a, int na, const char *b, int nb) const
    {
        if (!c_)
            return QString::fromUtf8(a, na).compare(QString::fromUtf8(b, nb), Qt::CaseInsensitive);
        UErrorCode err = U_ZERO_ERROR;
        const UCollationResult r = ucol_strcollUTF8(c_, a, na, b, nb, &err);
        return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
    }

private:
    UCollator *c_ = nullptr;
};

} // namespace

int compareChinese(const char *a, int na, const char *b, int nb, bool caseSensitive)
{
    if (caseSensitive) {
        thread_local ThreadCollator tertiary(UCOL_TERTIARY);
        return tertiary.compare(a, na, b, nb);
    }
    thread_local ThreadCollator secondary(UCOL_SECONDARY);
    return secondary.compare(a, na, b, nb);
}

} // namespace appserver::tsql

namespace appserver::tsql {

namespace {

constexpr unsigned char fold(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? c + 32 : c;
}

// Blanks, digits and letters order by their folded bytes under the collation.
constexpr bool ordersByBytes(unsigned char c)
{
    return c == ' ' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
}

constexpr bool printable(unsigned char c)
{
    return c >= 0x20 && c <= 0x7E;
}

constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHighs = 0x8080808080808080ULL;

// Not zero when a byte of w is outside printable ASCII (0x20-0x7E): a carry or borrow runs on
// only from such a byte.
std::uint64_t unprintableBytes(std::uint64_t w)
{
    return (w | (w + kOnes) | ((w - 0x20 * kOnes) & ~w)) & kHighs;
}

std::uint64_t word(const char *p)
{
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

// The first byte in which two words read from memory differ.
int firstDifference(std::uint64_t x, std::uint64_t y)
{
    return (std::endian::native == std::endian::little ? std::countr_zero(x ^ y) : std::countl_zero(x ^ y)) / 8;
}

bool printableAscii(const char *p, int n)
{
    for (int i = 0; i < n; ++i) {
        if (!printable(quint8(p[i])))
            return false;
    }
    return true;
}

} // namespace

int compareCiTrimmed(const char *a, int na, const char *b, int nb)
{
    while (na > 0 && a[na - 1] == ' ')
        --na;
    while (nb > 0 && b[nb - 1] == ' ')
        --nb;
    // In printable ASCII every character is one collation element of its own, with the same
    // primary weight for both cases: the first folded difference decides, unless it involves
    // punctuation, whose place among the others the collator knows; a proper prefix sorts first.
    const int n = std::min(na, nb);
    int i = 0, checked = 0; // both texts are printable before `checked`
    // Keys share long printable prefixes (GUIDs, bill numbers): equal words of them go at once,
    // and the word where they part, or the shared length's last word, goes to its first unequal
    // byte. Anything not printable in the equal part leaves the order to the collator.
    if (n >= 8) {
        std::uint64_t unprintable = 0, x = 0, y = 0;
        for (; i + 8 <= n; i += 8) {
            x = word(a + i);
            y = word(b + i);
            if (x != y)
                break;
            unprintable |= unprintableBytes(x);
        }
        if (i + 8 > n) {
            // The last word overlaps the equal ones before it.
            i = n - 8;
            x = word(a + i);
            y = word(b + i);
        }
        if (unprintable | unprintableBytes(x) | unprintableBytes(y))
            return compareChinese(a, na, b, nb, false);
        checked = i + 8;
        i += x == y ? 8 : firstDifference(x, y);
    }
    while (i < n) {
        const auto x = quint8(a[i]), y = quint8(b[i]);
        if (x == y) {
            if (!printable(x))
                return compareChinese(a, na, b, nb, false);
            ++i;
            continue;
        }
        if (!printable(x) || !printable(y))
            return compareChinese(a, na, b, nb, false);
        if (fold(x) != fold(y))
            break;
        ++i;
    }
    if (i < n) {
        // The first primary difference decides, whatever follows. The only contractions that
        // start with printable ASCII are a letter with combining marks or a middle dot after it,
        // none of them ASCII: with printable ASCII or the end next on both sides, the parting
        // characters are collation elements of their own.
        const unsigned char x = fold(quint8(a[i])), y = fold(quint8(b[i]));
        if (ordersByBytes(x) && ordersByBytes(y) && (i + 1 >= na || printable(quint8(a[i + 1]))) &&
            (i + 1 >= nb || printable(quint8(b[i + 1]))))
            return x < y ? -1 : 1;
        return compareChinese(a, na, b, nb, false);
    }
    // One is a prefix of the other: what is left of the longer one may be ignorable.
    checked = std::max(checked, i);
    if (printableAscii(a + checked, na - checked) && printableAscii(b + checked, nb - checked))
        return na == nb ? 0 : (na < nb ? -1 : 1);
    return compareChinese(a, na, b, nb, false);
}

} // namespace appserver::tsql
