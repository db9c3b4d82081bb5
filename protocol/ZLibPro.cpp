// Value lookups in replies and notice lines, the number check, and zlib
// compression of byte strings.
#include "protocol/ZLibPro.h"
#include "protocol/Adler32.h"

#include <QLocale>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace {

// A reply's value is megabytes of hex digits: its end is found by a scan for the first byte of
// the end mark (memchr's speed), where QByteArray::indexOf goes byte by byte.
qsizetype find(const QByteArray &text, QByteArrayView what, qsizetype from = 0)
{
    const char *begin = text.constData();
    const char *end = begin + text.size();
    const auto size = std::size_t(what.size());
    if (size == 0)
        return from <= text.size() ? from : -1;
    for (const char *p = begin + from; std::size_t(end - p) >= size; ++p) {
        p = static_cast<const char *>(std::memchr(p, what[0], std::size_t(end - p) - size + 1));
        if (!p)
            return -1;
        if (std::memcmp(p, what.data(), size) == 0)
            return p - begin;
    }
    return -1;
}

qsizetype find(const QString &text, const QString &what, qsizetype from = 0)
{
    return text.indexOf(what, from);
}

// Where the text between start and end begins, and its length; nothing when either is missing.
template <typename Text, typename View>
std::optional<std::pair<qsizetype, qsizetype>> placeBetween(const Text &text, const View &start, const View &end)
{
    const qsizetype at = find(text, start);
    if (at < 0)
        return std::nullopt;
    const qsizetype from = at + start.size();
    const qsizetype stop = find(text, end, from);
    if (stop < 0)
        return std::nullopt;
    return std::pair{from, stop - from};
}

template <typename Text, typename View>
Text valueBetween(const Text &text, const View &start, const View &end)
{
    const auto place = placeBetween(text, start, end);
    return place ? text.mid(place->first, place->second) : Text();
}

} // namespace

QByteArray GetResultValue(const QByteArray &name, const QByteArray &reply)
{
    return valueBetween(reply, name + ':', QByteArrayLiteral(";;"));
}

QByteArrayView GetResultView(const QByteArray &name, const QByteArray &reply)
{
    const auto place = placeBetween(reply, name + ':', QByteArrayLiteral(";;"));
    return place ? QByteArrayView(reply).sliced(place->first, place->second) : QByteArrayView();
}

QString GetResultValue(const QString &name, const QString &reply)
{
    return valueBetween(reply, name + QLatin1Char(':'), QStringLiteral(";;"));
}

QByteArray GetKeyValue(const QByteArray &key, const QByteArray &text)
{
    return valueBetween(text, key, QByteArrayLiteral(";"));
}

QString GetKeyValue(const QString &key, const QString &text)
{
    return valueBetween(text, key, QStringLiteral(";"));
}

bool IsFloatStr(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    // Qt would take "inf" and "nan"; the number syntax of the system has no such words.
    for (QChar c : t) {
        if (c.isLetter() && c.toLower() != QLatin1Char('e'))
            return false;
    }
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    c.toDouble(t, &ok);
    if (ok)
        return true;
    QLocale user; // the application's locale, the user's unless set otherwise
    user.setNumberOptions(QLocale::RejectGroupSeparator);
    user.toDouble(t, &ok);
    return ok;
}

std::optional<QByteArray> ZCompressBytes(QByteArrayView bytes)
{
    if (quint64(bytes.size()) > quint64(std::numeric_limits<uLong>::max()))
        return std::nullopt;
    uLongf bound = compressBound(uLong(bytes.size()));
    QByteArray out;
    try {
        out.resize(qsizetype(bound));
    } catch (...) {
        return std::nullopt;
    }
    const int rc = compress2(reinterpret_cast<Bytef *>(out.data()), &bound,
                             reinterpret_cast<const Bytef *>(bytes.data()), uLong(bytes.size()), Z_BEST_COMPRESSION);
    if (rc != Z_OK)
        return std::nullopt;
    out.truncate(qsizetype(bound));
    return out;
}

namespace {

// The zlib header zlib's inflate accepts: a check of 31, deflate, a window of at most 32 KiB and
// no preset dictionary (zlib asks for one; nothing here has one to give).
bool zlibHeader(QByteArrayView bytes)
{
    if (bytes.size() < 2)
        return false;
    const unsigned cmf = static_cast<unsigned char>(bytes[0]);
    const unsigned flg = static_cast<unsigned char>(bytes[1]);
    return (cmf * 256 + flg) % 31 == 0 && (cmf & 0x0F) == Z_DEFLATED && (cmf >> 4) + 8 <= 15 && !(flg & 0x20);
}

// A raw inflate stream kept by each thread: setting one up and tearing it down cost as much as
// inflating a small reply. It is reset before every use, so whatever a damaged or refused stream
// left in it never reaches the next one.
class ThreadInflater {
public:
    ThreadInflater() = default;
    ThreadInflater(const ThreadInflater &) = delete;
    ThreadInflater &operator=(const ThreadInflater &) = delete;
    ~ThreadInflater()
    {
        if (ready_)
            inflateEnd(&zs_);
    }

    // The stream, fresh; nothing when zlib has no memory for it.
    z_stream *fresh()
    {
        if (!ready_) {
            zs_ = z_stream{};
            ready_ = inflateInit2(&zs_, -MAX_WBITS) == Z_OK;
            return ready_ ? &zs_ : nullptr;
        }
        return inflateReset(&zs_) == Z_OK ? &zs_ : nullptr;
    }

private:
    z_stream zs_{};
    bool ready_ = false;
};

} // namespace

std::optional<QByteArray> ZDecompressBytes(QByteArrayView bytes, qsizetype maxSize, bool *tooLarge)
{
    if (tooLarge)
        *tooLarge = false;
    // zlib's own inflate of the format checks the output's Adler-32 byte by byte; the deflate
    // data are inflated raw here, and the header and the checksum checked as it checks them.
    if (!zlibHeader(bytes))
        return std::nullopt;
    const qsizetype limit = std::clamp<qsizetype>(maxSize, 0, std::numeric_limits<qsizetype>::max() - 1);
    // One byte of room past the limit shows that the stream goes beyond it.
    const qsizetype room = limit + 1;
    thread_local ThreadInflater inflater;
    z_stream *stream = inflater.fresh();
    if (!stream)
        return std::nullopt;
    z_stream &zs = *stream;
    QByteArray out;
    try {
        // Packets compress well; start at four times the input and grow.
        out.resize(std::min(room, std::max<qsizetype>(256, bytes.size() * 4)));
        zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data() + 2));
        zs.avail_in = 0;
        qsizetype inLeft = bytes.size() - 2;
        qsizetype written = 0;
        int rc = Z_OK;
        bool refused = false;
        while (rc != Z_STREAM_END) {
            if (zs.avail_in == 0 && inLeft > 0) {
                const uInt feed = uInt(std::min<qsizetype>(inLeft, std::numeric_limits<uInt>::max()));
                zs.avail_in = feed;
                inLeft -= feed;
            }
            if (written == out.size())
                out.resize(std::min(room, out.size() * 2));
            const uInt step = uInt(std::min<qsizetype>(out.size() - written, std::numeric_limits<uInt>::max()));
            zs.next_out = reinterpret_cast<Bytef *>(out.data() + written);
            zs.avail_out = step;
            rc = inflate(&zs, Z_NO_FLUSH);
            written += step - zs.avail_out;
            if (written > limit) {
                refused = true;
                break;
            }
            if (rc == Z_BUF_ERROR && zs.avail_in == 0 && inLeft == 0)
                break; // truncated stream
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                break;
        }
        const qsizetype after = qsizetype(zs.avail_in) + inLeft; // the trailer and what follows
        const char *trailer = reinterpret_cast<const char *>(zs.next_in);
        if (refused && tooLarge)
            *tooLarge = true;
        if (refused || rc != Z_STREAM_END || after < 4)
            return std::nullopt;
        const std::uint32_t expected = quint32(quint8(trailer[0])) << 24 | quint32(quint8(trailer[1])) << 16 |
                                       quint32(quint8(trailer[2])) << 8 | quint32(quint8(trailer[3]));
        if (Adler32(1, reinterpret_cast<const unsigned char *>(out.constData()), std::size_t(written)) != expected)
            return std::nullopt;
        Q_ASSERT(written <= limit);
        out.truncate(written);
        return out;
    } catch (...) {
        return std::nullopt;
    }
}
