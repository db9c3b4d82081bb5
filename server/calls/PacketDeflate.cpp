// Replies' packets deflated in parts on a few threads, joined into one zlib stream: the zlib
// header, the parts' raw deflate data one after the other (each but the last ending on a byte
// boundary), and the Adler-32 of the whole.
#include "calls/PacketMapping.h"

#include "calls/DeflateMemo.h"
#include "calls/DeflateParts.h"
#include "calls/PartThreads.h"

#include "dataset/Packet.h"

#include <zlib.h>

#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

namespace appserver::calls {

namespace {

// A thread's deflate state, reset for each part: a fresh one allocates and clears about 256 KiB,
// which for a small reply cost more than deflating it. A reset stream writes the same bytes.
class ThreadDeflater {
public:
    ThreadDeflater() { ready_ = deflateInit2(&zs_, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK; }
    ~ThreadDeflater()
    {
        if (ready_)
            deflateEnd(&zs_);
    }
    ThreadDeflater(const ThreadDeflater &) = delete;
    ThreadDeflater &operator=(const ThreadDeflater &) = delete;
    // The stream, reset; null when it could not be made.
    z_stream *take()
    {
        if (!ready_ || deflateReset(&zs_) != Z_OK)
            return nullptr;
        return &zs_;
    }

private:
    z_stream zs_{};
    bool ready_ = false;
};

int Threads()
{
    // Asked once: the library reads it from the system's files on every call.
    static const int threads = int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
    return threads;
}

} // namespace

namespace {

// Raw deflate of the bytes into `out` from `at` on (room is made for them); out ends where the
// deflated bytes end. False when the stream could not be made or did not take everything.
bool DeflateInto(const char *data, qsizetype size, bool last, QByteArray &out, qsizetype at, qsizetype tail)
{
    thread_local ThreadDeflater deflater;
    z_stream *stream = deflater.take();
    if (!stream)
        return false;
    z_stream &zs = *stream;
    out.resize(at + qsizetype(deflateBound(&zs, uLong(size))) + 16 + tail);
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
    zs.avail_in = uInt(size);
    zs.next_out = reinterpret_cast<Bytef *>(out.data() + at);
    zs.avail_out = uInt(out.size() - at - tail);
    const int rc = deflate(&zs, last ? Z_FINISH : Z_SYNC_FLUSH);
    out.truncate(at + qsizetype(zs.total_out));
    return last ? rc == Z_STREAM_END : rc == Z_OK && zs.avail_in == 0;
}

uLong Adler(const char *data, qsizetype size)
{
    return adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef *>(data), uInt(size));
}

constexpr char kZlibHead[2] = {'\x78', '\x01'}; // deflate, 32K window, fastest level

void AppendCheck(QByteArray &out, uLong check)
{
    const char trailer[4] = {char(check >> 24), char(check >> 16), char(check >> 8), char(check)};
    out.append(trailer, 4);
}

// The whole stream of one part written in one buffer: what JoinParts gives for the single
// DeflatePart, without the part's own buffer and the copy out of it.
std::optional<QByteArray> WholeStream(const char *data, qsizetype size)
{
    QByteArray out;
    out.reserve(qsizetype(sizeof kZlibHead) + size + size / 1000 + 64);
    out.append(kZlibHead, sizeof kZlibHead);
    if (!DeflateInto(data, size, true, out, out.size(), 4))
        return std::nullopt;
    AppendCheck(out, Adler(data, size));
    return out;
}

} // namespace

DeflatedPart DeflatePart(const char *data, qsizetype size, bool last)
{
    DeflatedPart part;
    part.size = size;
    part.check = Adler(data, size);
    part.ok = DeflateInto(data, size, last, part.deflated, 0, 0);
    return part;
}

std::optional<QByteArray> JoinParts(const std::vector<DeflatedPart> &parts)
{
    qsizetype total = 6;
    for (const DeflatedPart &part : parts) {
        if (!part.ok)
            return std::nullopt;
        total += part.deflated.size();
    }
    QByteArray out;
    out.reserve(total);
    out.append(kZlibHead, sizeof kZlibHead);
    uLong check = parts.front().check;
    for (size_t p = 0; p < parts.size(); ++p) {
        if (p > 0)
            check = adler32_combine(check, parts[p].check, z_off_t(parts[p].size));
        out.append(parts[p].deflated);
    }
    AppendCheck(out, check);
    return out;
}

std::optional<QByteArray> FastCompress(const QByteArray &bytes)
{
    const qsizetype partSize = 1 << 20;
    const int count = int(std::clamp<qsizetype>((bytes.size() + partSize - 1) / partSize, 1, Threads()));
    if (count == 1)
        return WholeStream(bytes.constData(), bytes.size());
    const qsizetype step = (bytes.size() + count - 1) / count;
    auto parts = std::vector<DeflatedPart>(size_t(count));
    RunParts(count, [&](int p) {
        const qsizetype from = std::min<qsizetype>(bytes.size(), p * step);
        const qsizetype size = std::min<qsizetype>(bytes.size(), from + step) - from;
        parts[size_t(p)] = DeflatePart(bytes.constData() + from, size, p == count - 1);
    });
    return JoinParts(parts);
}

std::optional<QByteArray> CompressedPacketOf(const tsql::ResultSet &result)
{
    const qsizetype count = result.rowCount();
    const int threads = PacketParts(count);
    if (threads == 1) {
        const QByteArray plain = PacketOf(result);
        DeflateMemo &memo = SharedDeflateMemo();
        if (std::optional<QByteArray> kept = memo.find(plain))
            return kept;
        std::optional<QByteArray> packed = FastCompress(plain);
        if (packed && plain.size() >= DeflateMemo::MinPlain && plain.size() <= DeflateMemo::MaxPlain) {
            packed->squeeze(); // the memo keeps it: without the room the plain bytes might have taken
            memo.keep(plain, *packed);
        }
        return packed;
    }
    // Each part thread writes its share of the rows and deflates it at once, so that writing and
    // compressing overlap and the plain packet is never joined into one buffer.
    const vk::FieldDefs fields = PacketFields(result);
    vk::BinaryPacketWriter head(fields, {}, false, count);
    head.appendRows(QByteArray(), count);
    const QByteArray header = head.finish();
    auto parts = std::vector<DeflatedPart>(size_t(threads) + 1);
    const qsizetype step = (count + threads - 1) / threads;
    const auto from = [&](int p) { return std::min(count, p * step); };
    RunParts(threads, [&](int p) {
        vk::BinaryPacketWriter writer(fields, from(p + 1) - from(p));
        WritePacketRows(writer, result, fields, from(p), from(p + 1));
        const QByteArray rows = writer.finish();
        parts[size_t(p) + 1] = DeflatePart(rows.constData(), rows.size(), p == threads - 1);
    });
    parts[0] = DeflatePart(header.constData(), header.size(), false);
    return JoinParts(parts);
}

} // namespace appserver::calls
