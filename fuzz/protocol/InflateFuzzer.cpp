// Fuzzes inflating: ZDecompressBytes takes exactly the streams zlib's own inflate takes, with the
// same bytes, and refuses the others. The input is a stream as it stands, or (first byte odd) data
// compressed at a level the second byte picks, then one byte of the stream changed or the stream
// cut where the next bytes say: damage deep in a valid stream, which random bytes rarely reach.
#include "protocol/ZLibPro.h"

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr qsizetype Limit = 1 << 16;

void check(bool ok)
{
    if (!ok)
        std::abort();
}

QByteArray streamOf(const std::uint8_t *data, std::size_t size)
{
    if (size < 6 || !(data[0] & 1))
        return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
    const int level = data[1] % 10;
    const std::uint32_t at = data[2] | std::uint32_t(data[3]) << 8;
    const std::uint8_t flip = data[4];
    const bool cut = data[5] & 1;
    const auto *body = reinterpret_cast<const Bytef *>(data + 6);
    uLongf packed = compressBound(uLong(size - 6));
    QByteArray stream(qsizetype(packed), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef *>(stream.data()), &packed, body, uLong(size - 6), level) != Z_OK)
        return {};
    stream.truncate(qsizetype(packed));
    const qsizetype place = qsizetype(at % std::uint32_t(stream.size()));
    if (cut)
        stream.truncate(place);
    else
        stream[place] = char(stream[place] ^ flip);
    return stream;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray stream = streamOf(data, size);
    QByteArray expected(Limit + 1, Qt::Uninitialized);
    uLongf length = uLongf(expected.size());
    uLong used = uLong(stream.size());
    const bool zlibTakes = uncompress2(reinterpret_cast<Bytef *>(expected.data()), &length,
                                       reinterpret_cast<const Bytef *>(stream.constData()), &used) == Z_OK &&
                           qsizetype(length) <= Limit;
    bool tooLarge = false;
    const auto ours = ZDecompressBytes(stream, Limit, &tooLarge);
    check(ours.has_value() == zlibTakes);
    if (ours)
        check(ours->size() == qsizetype(length) && std::memcmp(ours->constData(), expected.constData(), length) == 0);
    return 0;
}
