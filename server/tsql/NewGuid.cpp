// New keys from the system's random source, read in blocks: one read serves a few hundred keys,
// where a read per key made a pool of thousands of keys cost milliseconds. Each thread draws
// from its own block and every byte serves one key only, so keys are as unique as the source's
// bytes, across threads and sessions alike.
#include "tsql/NewGuid.h"

#include <QRandomGenerator>

#include <array>
#include <cerrno>
#include <cstdint>

#if __has_include(<sys/random.h>)
#include <sys/random.h>
#define TSQL_HAVE_GETRANDOM 1
#endif

namespace appserver::tsql {

namespace {

constexpr std::size_t KeyBytes = 16;
constexpr std::size_t BlockWords = 1024; // 4 KiB: 256 keys

struct RandomBlock {
    std::array<quint32, BlockWords> words;
    std::size_t used = sizeof(words); // bytes taken; a new block is read first
};

void refill(RandomBlock &block)
{
    auto *bytes = reinterpret_cast<unsigned char *>(block.words.data());
    std::size_t filled = 0;
#ifdef TSQL_HAVE_GETRANDOM
    while (filled < sizeof(block.words)) {
        const ssize_t n = getrandom(bytes + filled, sizeof(block.words) - filled, 0);
        if (n > 0)
            filled += std::size_t(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;
    }
#endif
    if (filled < sizeof(block.words))
        QRandomGenerator::system()->fillRange(block.words.data(), qsizetype(BlockWords));
    block.used = 0;
}

} // namespace

void writeNewGuid(char *out)
{
    thread_local RandomBlock block;
    if (block.used + KeyBytes > sizeof(block.words))
        refill(block);
    unsigned char key[KeyBytes];
    const auto *bytes = reinterpret_cast<const unsigned char *>(block.words.data()) + block.used;
    for (std::size_t i = 0; i < KeyBytes; ++i)
        key[i] = bytes[i];
    block.used += KeyBytes;
    key[6] = std::uint8_t((key[6] & 0x0F) | 0x40); // version 4: random
    key[8] = std::uint8_t((key[8] & 0x3F) | 0x80); // the variant of RFC 4122
    static constexpr char digits[] = "0123456789ABCDEF";
    char *p = out;
    *p++ = '{';
    for (std::size_t i = 0; i < KeyBytes; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            *p++ = '-';
        *p++ = digits[key[i] >> 4];
        *p++ = digits[key[i] & 0x0F];
    }
    *p = '}';
}

} // namespace appserver::tsql
