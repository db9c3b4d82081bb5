// DataSet's loading of a binary packet without changes: the rows straight into a fresh store
// of the fields' types, without a Variant per value, making the checks of readBinaryPacket on
// the way (throws the same PacketError). One pass: a damaged packet throws and its store is
// dropped, so the loading dataset is never touched.
#pragma once

#include "dataset/Packet.h"
#include "dataset/RecordStore.h"

#include <QtEndian>

#include <bit>
#include <cstring>
#include <optional>

namespace vk {

struct BinaryPacketLoad {
    FieldDefs fields;
    RecordStore store;
    qint64 maxAutoInc = 0; // the largest AutoInc value stored; the lowest qint64 when none
};

// Nothing when a row holds a change (Original, Modified, Deleted): such a packet is for
// readBinaryPacket.
std::optional<BinaryPacketLoad> loadPlainBinaryPacket(const QByteArray &bytes);

// True when the n bytes at p are a decimal as Bcd::toString writes it ("-12.5", "0", "3"): such
// bytes need no parse. Byte by byte, for any length.
bool isNormalDecimalByteWise(const char *p, qsizetype n);

// The word-wise check: 1 <= n <= 8, 8 bytes readable from p.
inline bool isShortNormalDecimal(const char *p, qsizetype n)
{
    quint64 word;
    std::memcpy(&word, p, sizeof word);
    word = qFromLittleEndian(word);
    constexpr quint64 lowBits = 0x7F7F7F7F7F7F7F7FULL;
    constexpr quint64 highBits = 0x8080808080808080ULL;
    // Each byte's high bit set where the byte is no digit, among the text's n bytes.
    const quint64 t = word ^ 0x3030303030303030ULL;
    const quint64 inText = n == 8 ? ~0ULL : (quint64(1) << (8 * n)) - 1;
    quint64 others = (((t & lowBits) + 0x7676767676767676ULL) | t) & highBits & inText;
    const bool negative = p[0] == '-';
    const qsizetype intStart = negative ? 1 : 0;
    if (negative)
        others &= ~quint64(0x80);
    qsizetype intEnd = n;
    qsizetype fracDigits = 0;
    if (others) {
        // Only a point may remain, once, with digits after it and no trailing zero.
        if (others & (others - 1))
            return false;
        intEnd = std::countr_zero(others) / 8;
        if (p[intEnd] != '.')
            return false;
        fracDigits = n - intEnd - 1;
        if (fracDigits == 0 || p[n - 1] == '0')
            return false;
    }
    const qsizetype intDigits = intEnd - intStart;
    if (intDigits <= 0 || (intDigits > 1 && p[intStart] == '0'))
        return false;
    // "-0" is written "0".
    return !(negative && intDigits == 1 && p[intStart] == '0' && fracDigits == 0);
}

// readable: the bytes that may be read from p (at least n); with 8 of them a text of up to 8
// bytes (a list's quantities and prices) is checked a word at a time.
inline bool isNormalDecimal(const char *p, qsizetype n, qsizetype readable)
{
    return n >= 1 && n <= 8 && readable >= 8 ? isShortNormalDecimal(p, n) : isNormalDecimalByteWise(p, n);
}

} // namespace vk
