// Adler-32 (see Adler32.h). A 32-byte block b[0..31] adds sum(b) to s1 and
// 32 * s1 + sum((32 - i) * b[i]) to s2; up to 5552 bytes run between the reductions modulo
// 65521, as in zlib, so no sum passes 32 bits.
#include "protocol/Adler32.h"

#include <zlib.h>

#include <algorithm>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define ZELVO_ADLER_AVX2 1
#endif

namespace {

constexpr std::uint32_t Base = 65521;
constexpr std::size_t MaxRun = 5552; // the most bytes between reductions

#ifdef ZELVO_ADLER_AVX2
__attribute__((target("avx2"))) std::uint32_t sumLanes(__m256i v)
{
    __m128i x = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    x = _mm_add_epi32(x, _mm_shuffle_epi32(x, 0x4E));
    x = _mm_add_epi32(x, _mm_shuffle_epi32(x, 0xB1));
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(x));
}

__attribute__((target("avx2"))) std::uint32_t adlerAvx2(std::uint32_t adler, const unsigned char *p, std::size_t size)
{
    std::uint32_t s1 = adler & 0xFFFF;
    std::uint32_t s2 = adler >> 16;
    const __m256i weights = _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14,
                                             13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
    const __m256i ones = _mm256_set1_epi16(1);
    const __m256i zero = _mm256_setzero_si256();
    while (size >= 32) {
        std::size_t blocks = std::min(size, MaxRun) / 32;
        size -= blocks * 32;
        s2 += s1 * static_cast<std::uint32_t>(blocks * 32);
        __m256i sum1 = zero;   // the bytes, by lane
        __m256i before = zero; // sum1 as each block began, summed
        __m256i sum2 = zero;   // the bytes weighted by their place in the block
        do {
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
            before = _mm256_add_epi32(before, sum1);
            sum1 = _mm256_add_epi32(sum1, _mm256_sad_epu8(b, zero));
            sum2 = _mm256_add_epi32(sum2, _mm256_madd_epi16(_mm256_maddubs_epi16(b, weights), ones));
            p += 32;
        } while (--blocks);
        sum2 = _mm256_add_epi32(sum2, _mm256_slli_epi32(before, 5));
        s1 = (s1 + sumLanes(sum1)) % Base;
        s2 = (s2 + sumLanes(sum2)) % Base;
    }
    for (; size > 0; --size) {
        s1 += *p++;
        s2 += s1;
    }
    return ((s2 % Base) << 16) | (s1 % Base);
}

bool hasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

} // namespace

std::uint32_t Adler32(std::uint32_t adler, const unsigned char *bytes, std::size_t size)
{
#ifdef ZELVO_ADLER_AVX2
    if (hasAvx2())
        return adlerAvx2(adler, bytes, size);
#endif
    while (size > 0) {
        const uInt step = static_cast<uInt>(std::min<std::size_t>(size, 1u << 30));
        adler = static_cast<std::uint32_t>(::adler32(adler, bytes, step));
        bytes += step;
        size -= step;
    }
    return adler;
}
