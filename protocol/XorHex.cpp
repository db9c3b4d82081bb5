// The keyed hex codec. Every request and reply passes through it, ten
// megabytes at a time for large packets, so both directions are table-driven
// and use SSE2 (baseline on x86-64) for the bulk of the bytes, AVX2 or
// AVX-512 (with byte permutes) where the processor has them. Results of
// megabytes are written with non-temporal stores: they do not fit a core's
// caches, and ordinary stores would first read every line of the result in.
#include "protocol/XorHex.h"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// GCC 12's AVX-512 headers read a deliberately undefined register in the byte permute, and
// its warning lands wherever the permute is inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#define XORHEX_AVX2 1
#endif

namespace {

constexpr std::uint8_t Bad = 0xFF;
// Results from this size on go around the caches (the cache line is 64 bytes).
constexpr qsizetype StreamFrom = 8 << 20;
constexpr std::uintptr_t Line = 64;

inline bool streamed(qsizetype resultSize)
{
    return resultSize >= StreamFrom;
}
inline std::uintptr_t lineOffset(const char *p)
{
    return reinterpret_cast<std::uintptr_t>(p) & (Line - 1);
}

constexpr std::array<std::uint8_t, 256> makeDigitValues()
{
    std::array<std::uint8_t, 256> t{};
    for (auto &v : t)
        v = Bad;
    for (int c = '0'; c <= '9'; ++c)
        t[c] = std::uint8_t(c - '0');
    for (int c = 'A'; c <= 'F'; ++c) {
        t[c] = std::uint8_t(c - 'A' + 10);
        t[c + 32] = std::uint8_t(c - 'A' + 10);
    }
    return t;
}
constexpr auto DigitValue = makeDigitValues();

// The two output characters of a byte value, in memory order.
constexpr std::array<std::array<char, 2>, 256> makeHexPairs()
{
    constexpr char digits[] = "0123456789ABCDEF";
    std::array<std::array<char, 2>, 256> t{};
    for (int b = 0; b < 256; ++b)
        t[b] = {digits[b >> 4], digits[b & 15]};
    return t;
}
constexpr auto HexPair = makeHexPairs();

// Bytes [from, to) of in, byte by byte.
inline void encodeBytes(const unsigned char *in, qsizetype from, qsizetype to, char *o, std::uint8_t key)
{
    for (qsizetype i = from; i < to; ++i)
        std::memcpy(o + 2 * i, HexPair[in[i] ^ key].data(), 2);
}

// Decodes `pairs` pairs from in to out; false at the first bad pair, with the
// pairs before it already written.
inline bool decodePairs(const unsigned char *in, char *out, int pairs, std::uint8_t key, int *done)
{
    for (int i = 0; i < pairs; ++i) {
        const std::uint8_t hi = DigitValue[in[2 * i]];
        const std::uint8_t lo = DigitValue[in[2 * i + 1]];
        if ((hi | lo) & 0xF0) { // Bad has the high bits set
            *done = i;
            return false;
        }
        out[i] = char(((hi << 4) | lo) ^ key);
    }
    *done = pairs;
    return true;
}

#if defined(__SSE2__)

inline __m128i hexDigits(__m128i nibbles)
{
    const __m128i gap = _mm_and_si128(_mm_cmpgt_epi8(nibbles, _mm_set1_epi8(9)), _mm_set1_epi8(7));
    return _mm_add_epi8(_mm_add_epi8(nibbles, _mm_set1_epi8('0')), gap);
}

// Digit values of 16 characters; *validMask gets one bit per valid character.
inline __m128i digitValues(__m128i c, int *validMask)
{
    const __m128i nine = _mm_set1_epi8(9);
    const __m128i five = _mm_set1_epi8(5);
    const __m128i d = _mm_sub_epi8(c, _mm_set1_epi8('0'));
    const __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(d, nine), d);
    const __m128i l = _mm_sub_epi8(_mm_or_si128(c, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
    const __m128i isLetter = _mm_cmpeq_epi8(_mm_min_epu8(l, five), l);
    *validMask = _mm_movemask_epi8(_mm_or_si128(isDigit, isLetter));
    const __m128i letterValue = _mm_add_epi8(l, _mm_set1_epi8(10));
    return _mm_or_si128(_mm_and_si128(isDigit, d), _mm_andnot_si128(isDigit, letterValue));
}

// Joins the digit values of 8 pairs into 8 bytes in the low half of 16-bit lanes.
inline __m128i joinPairs(__m128i v)
{
    const __m128i high = _mm_and_si128(_mm_slli_epi16(v, 4), _mm_set1_epi16(0x00FF));
    return _mm_or_si128(high, _mm_srli_epi16(v, 8));
}

// Encodes whole blocks of 16 bytes from in + i on; returns the input position reached.
inline qsizetype encodeSse2(const unsigned char *in, qsizetype i, qsizetype n, char *o, std::uint8_t key)
{
    const __m128i k = _mm_set1_epi8(char(key));
    const __m128i low = _mm_set1_epi8(0x0F);
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i)), k);
        const __m128i hi = hexDigits(_mm_and_si128(_mm_srli_epi16(v, 4), low));
        const __m128i lo = hexDigits(_mm_and_si128(v, low));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o + 2 * i), _mm_unpacklo_epi8(hi, lo));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o + 2 * i + 16), _mm_unpackhi_epi8(hi, lo));
    }
    return i;
}

// Decodes at most `steps` steps of two groups (32 digits) while both groups of
// a step start with more than 16 digits left; advances p and w. False at a bad
// pair: the groups before its group are written and decoding ends there.
inline bool decodeSse2(const unsigned char *in, qsizetype n, char *o, std::uint8_t key, qsizetype &p, qsizetype &w,
                       qsizetype steps)
{
    const __m128i k = _mm_set1_epi8(char(key));
    for (; steps > 0 && n - p >= 33; --steps) {
        int maskA = 0;
        int maskB = 0;
        const __m128i a = digitValues(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in + p)), &maskA);
        const __m128i b = digitValues(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in + p + 16)), &maskB);
        if (maskA != 0xFFFF)
            return false;
        const __m128i bytes = _mm_xor_si128(_mm_packus_epi16(joinPairs(a), joinPairs(b)), k);
        if (maskB != 0xFFFF) {
            _mm_storel_epi64(reinterpret_cast<__m128i *>(o + w), bytes);
            w += 8;
            return false;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o + w), bytes);
        w += 16;
        p += 32;
    }
    return true;
}

#endif

#if defined(XORHEX_AVX2)

const bool HasAvx2 = __builtin_cpu_supports("avx2");

__attribute__((target("avx2"))) inline __m256i hexDigits256(__m256i nibbles)
{
    const __m256i gap = _mm256_and_si256(_mm256_cmpgt_epi8(nibbles, _mm256_set1_epi8(9)), _mm256_set1_epi8(7));
    return _mm256_add_epi8(_mm256_add_epi8(nibbles, _mm256_set1_epi8('0')), gap);
}

// Encodes whole blocks of 32 bytes; returns how many input bytes it took. Stream:
// o is 32-byte aligned.
template <bool Stream>
__attribute__((target("avx2"))) qsizetype encodeAvx2(const unsigned char *in, qsizetype n, char *o, std::uint8_t key)
{
    const __m256i k = _mm256_set1_epi8(char(key));
    const __m256i low = _mm256_set1_epi8(0x0F);
    qsizetype i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i v = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + i)), k);
        const __m256i hi = hexDigits256(_mm256_and_si256(_mm256_srli_epi16(v, 4), low));
        const __m256i lo = hexDigits256(_mm256_and_si256(v, low));
        const __m256i first = _mm256_unpacklo_epi8(hi, lo);  // bytes 0-7 | 16-23
        const __m256i second = _mm256_unpackhi_epi8(hi, lo); // bytes 8-15 | 24-31
        auto *to = reinterpret_cast<__m256i *>(o + 2 * i);
        if constexpr (Stream) {
            _mm256_stream_si256(to, _mm256_permute2x128_si256(first, second, 0x20));
            _mm256_stream_si256(to + 1, _mm256_permute2x128_si256(first, second, 0x31));
        } else {
            _mm256_storeu_si256(to, _mm256_permute2x128_si256(first, second, 0x20));
            _mm256_storeu_si256(to + 1, _mm256_permute2x128_si256(first, second, 0x31));
        }
    }
    return i;
}

// Digit values of 32 characters; *valid gets 0xFF for each valid one.
__attribute__((target("avx2"))) inline __m256i digitValues256(__m256i c, __m256i *valid)
{
    const __m256i d = _mm256_sub_epi8(c, _mm256_set1_epi8('0'));
    const __m256i isDigit = _mm256_cmpeq_epi8(_mm256_min_epu8(d, _mm256_set1_epi8(9)), d);
    const __m256i l = _mm256_sub_epi8(_mm256_or_si256(c, _mm256_set1_epi8(0x20)), _mm256_set1_epi8('a'));
    const __m256i isLetter = _mm256_cmpeq_epi8(_mm256_min_epu8(l, _mm256_set1_epi8(5)), l);
    *valid = _mm256_or_si256(isDigit, isLetter);
    return _mm256_blendv_epi8(_mm256_add_epi8(l, _mm256_set1_epi8(10)), d, isDigit);
}

// Decodes blocks of 64 digits while every group of the block starts with more
// than 16 digits left and all of them are valid; a block with a bad digit is
// left to the exact group-by-group path. Advances p and w. Stream: o + w is
// 32-byte aligned.
template <bool Stream>
__attribute__((target("avx2"))) void decodeAvx2(const unsigned char *in, qsizetype n, char *o, std::uint8_t key,
                                                qsizetype &p, qsizetype &w)
{
    const __m256i k = _mm256_set1_epi8(char(key));
    const __m256i weights = _mm256_set1_epi16(0x0110); // high digit x16, low digit x1
    while (n - p >= 65) {
        __m256i validA;
        __m256i validB;
        const __m256i a = digitValues256(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + p)), &validA);
        const __m256i b = digitValues256(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + p + 32)), &validB);
        if (_mm256_movemask_epi8(_mm256_and_si256(validA, validB)) != -1)
            return;
        // packus works per 128-bit lane: reorder the four quarters afterwards.
        const __m256i packed = _mm256_permute4x64_epi64(
            _mm256_packus_epi16(_mm256_maddubs_epi16(a, weights), _mm256_maddubs_epi16(b, weights)), 0xD8);
        if constexpr (Stream)
            _mm256_stream_si256(reinterpret_cast<__m256i *>(o + w), _mm256_xor_si256(packed, k));
        else
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(o + w), _mm256_xor_si256(packed, k));
        w += 32;
        p += 64;
    }
}

#endif

#if defined(XORHEX_AVX2)

const bool HasAvx512 =
    __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");

#define XORHEX_TARGET_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi")))

// Encodes whole blocks of 64 bytes with byte permutes: one looks the digits up,
// one interleaves high and low digits; returns how many input bytes it took.
// Stream: o is 64-byte aligned.
template <bool Stream>
XORHEX_TARGET_AVX512 qsizetype encodeAvx512(const unsigned char *in, qsizetype n, char *o, std::uint8_t key)
{
    alignas(64) static constexpr char digits[65] = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";
    // Output byte 2j is the high digit of input byte j, 2j+1 its low digit (index bit 6: the
    // second table).
    alignas(64) static constexpr auto interleave = [] {
        std::array<std::uint8_t, 128> t{};
        for (int i = 0; i < 128; ++i)
            t[size_t(i)] = std::uint8_t(i / 2 | (i & 1 ? 64 : 0));
        return t;
    }();
    const __m512i table = _mm512_load_si512(digits);
    const __m512i first = _mm512_load_si512(interleave.data());
    const __m512i second = _mm512_load_si512(interleave.data() + 64);
    const __m512i k = _mm512_set1_epi8(char(key));
    const __m512i low = _mm512_set1_epi8(0x0F);
    qsizetype i = 0;
    for (; i + 64 <= n; i += 64) {
        const __m512i v = _mm512_xor_si512(_mm512_loadu_si512(in + i), k);
        const __m512i hi = _mm512_permutexvar_epi8(_mm512_and_si512(_mm512_srli_epi16(v, 4), low), table);
        const __m512i lo = _mm512_permutexvar_epi8(_mm512_and_si512(v, low), table);
        auto *to = reinterpret_cast<__m512i *>(o + 2 * i);
        if constexpr (Stream) {
            _mm512_stream_si512(to, _mm512_permutex2var_epi8(hi, first, lo));
            _mm512_stream_si512(to + 1, _mm512_permutex2var_epi8(hi, second, lo));
        } else {
            _mm512_storeu_si512(to, _mm512_permutex2var_epi8(hi, first, lo));
            _mm512_storeu_si512(to + 1, _mm512_permutex2var_epi8(hi, second, lo));
        }
    }
    return i;
}

// Decodes blocks of 128 digits while every group of the block starts with more
// than 16 digits left and all of them are valid, as decodeAvx2 does. A 128-entry
// byte permute gives each character's digit value (0xFF when it is none); a
// character with its top bit set is none either. Stream: o + w is 64-byte aligned.
template <bool Stream>
XORHEX_TARGET_AVX512 void decodeAvx512(const unsigned char *in, qsizetype n, char *o, std::uint8_t key, qsizetype &p,
                                       qsizetype &w)
{
    alignas(64) static constexpr auto values = [] {
        std::array<std::uint8_t, 128> t{};
        for (int c = 0; c < 128; ++c)
            t[size_t(c)] = DigitValue[size_t(c)];
        return t;
    }();
    const __m512i lowTable = _mm512_load_si512(values.data());
    const __m512i highTable = _mm512_load_si512(values.data() + 64);
    const __m512i weights = _mm512_set1_epi16(0x0110); // high digit x16, low digit x1
    const __m512i k = _mm512_set1_epi8(char(key));
    while (n - p >= 129) {
        const __m512i a = _mm512_loadu_si512(in + p);
        const __m512i b = _mm512_loadu_si512(in + p + 64);
        const __m512i va = _mm512_permutex2var_epi8(lowTable, a, highTable);
        const __m512i vb = _mm512_permutex2var_epi8(lowTable, b, highTable);
        const __m512i bad = _mm512_or_si512(_mm512_or_si512(a, va), _mm512_or_si512(b, vb));
        if (_mm512_movepi8_mask(bad) != 0)
            return;
        const __m256i lowHalf = _mm512_cvtepi16_epi8(_mm512_maddubs_epi16(va, weights));
        const __m256i highHalf = _mm512_cvtepi16_epi8(_mm512_maddubs_epi16(vb, weights));
        const __m512i bytes = _mm512_xor_si512(_mm512_inserti64x4(_mm512_castsi256_si512(lowHalf), highHalf, 1), k);
        if constexpr (Stream)
            _mm512_stream_si512(reinterpret_cast<__m512i *>(o + w), bytes);
        else
            _mm512_storeu_si512(o + w, bytes);
        w += 64;
        p += 128;
    }
}

#endif

} // namespace

QByteArray XorHexEncode(QByteArrayView text, std::uint8_t key)
{
    QByteArray out(text.size() * 2, Qt::Uninitialized);
    XorHexEncodeTo(text, key, out.data());
    return out;
}

void XorHexEncodeTo(QByteArrayView text, std::uint8_t key, char *o)
{
    const qsizetype n = text.size();
    const auto *in = reinterpret_cast<const unsigned char *>(text.data());
    qsizetype i = 0;
#if defined(XORHEX_AVX2)
    if ((HasAvx512 || HasAvx2) && streamed(2 * n) && lineOffset(o) % 2 == 0) {
        // Byte by byte up to a cache line boundary of the result, then whole lines.
        i = qsizetype((Line - lineOffset(o)) % Line / 2);
        encodeBytes(in, 0, i, o, key);
        i += HasAvx512 ? encodeAvx512<true>(in + i, n - i, o + 2 * i, key)
                       : encodeAvx2<true>(in + i, n - i, o + 2 * i, key);
        _mm_sfence();
    }
    if (HasAvx512)
        i += encodeAvx512<false>(in + i, n - i, o + 2 * i, key);
    if (HasAvx2)
        i += encodeAvx2<false>(in + i, n - i, o + 2 * i, key);
#endif
#if defined(__SSE2__)
    i = encodeSse2(in, i, n, o, key);
#endif
    encodeBytes(in, i, n, o, key);
}

namespace {

// Phase one of decoding: groups of eight pairs while more than sixteen digits
// remain. False when it ended at a bad pair (w then counts what stays).
bool decodeGroups(const unsigned char *in, qsizetype n, char *o, std::uint8_t key, qsizetype &p, qsizetype &w)
{
#if defined(XORHEX_AVX2)
    if ((HasAvx512 || HasAvx2) && streamed(n / 2) && lineOffset(o) % 16 == 0) {
        // Two-group steps up to a cache line boundary of the result, then whole lines.
        if (!decodeSse2(in, n, o, key, p, w, qsizetype((Line - lineOffset(o)) % Line / 16)))
            return false;
        if (lineOffset(o + w) == 0) {
            if (HasAvx512)
                decodeAvx512<true>(in, n, o, key, p, w);
            else
                decodeAvx2<true>(in, n, o, key, p, w);
            _mm_sfence();
        }
    }
    if (HasAvx512)
        decodeAvx512<false>(in, n, o, key, p, w);
    if (HasAvx2)
        decodeAvx2<false>(in, n, o, key, p, w);
#endif
#if defined(__SSE2__)
    if (!decodeSse2(in, n, o, key, p, w, n))
        return false;
#endif
    int done = 0;
    while (n - p > 16) {
        if (!decodePairs(in + p, o + w, 8, key, &done))
            return false; // the partial group is dropped: w is not advanced
        w += 8;
        p += 16;
    }
    return true;
}

} // namespace

QByteArray XorHexDecode(QByteArrayView text, std::uint8_t key)
{
    const qsizetype n = text.size();
    QByteArray out(n / 2, Qt::Uninitialized);
    const auto *in = reinterpret_cast<const unsigned char *>(text.data());
    char *o = out.data();
    qsizetype p = 0;
    qsizetype w = 0;
    if (decodeGroups(in, n, o, key, p, w)) {
        // Phase two: pair by pair; the pairs before a bad one stay.
        int done = 0;
        decodePairs(in + p, o + w, int((n - p) / 2), key, &done);
        w += done;
    }
    out.truncate(w);
    return out;
}
