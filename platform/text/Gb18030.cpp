// iconv-based GB18030 conversion; one iconv handle per call keeps it thread-safe.
#include "text/Gb18030.h"

#include <cerrno>
#include <iconv.h>
#include <stdexcept>

namespace vk {
namespace {

iconv_t openConverter(const char *to, const char *from)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " + to);
    return cd;
}

// Converts in and puts the result behind what out holds.
void convertInto(iconv_t cd, const QByteArray &in, bool replaceInvalid, QByteArray &out)
{
    const qsizetype start = out.size();
    out.resize(start + in.size() * 4 + 16);
    char *src = const_cast<char *>(in.constData());
    size_t srcLeft = static_cast<size_t>(in.size());
    char *dst = out.data() + start;
    size_t dstLeft = static_cast<size_t>(out.size() - start);
    while (srcLeft > 0) {
        size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        if (r != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG) {
            const qsizetype used = dst - out.data();
            out.resize(out.size() * 2);
            dst = out.data() + used;
            dstLeft = static_cast<size_t>(out.size() - used);
            continue;
        }
        if (!replaceInvalid)
            break;
        // EILSEQ or EINVAL: skip one input byte and put in U+FFFD (UTF-8 EF BF BD).
        ++src;
        --srcLeft;
        if (dstLeft < 3) {
            const qsizetype used = dst - out.data();
            out.resize(out.size() * 2);
            dst = out.data() + used;
            dstLeft = static_cast<size_t>(out.size() - used);
        }
        *dst++ = '\xEF';
        *dst++ = '\xBF';
        *dst++ = '\xBD';
        dstLeft -= 3;
    }
    out.resize(dst - out.data());
}

QByteArray convert(const char *to, const char *from, const QByteArray &in, bool replaceInvalid)
{
    if (in.isEmpty())
        return QByteArray(in.isNull() ? QByteArray() : QByteArray(""));
    iconv_t cd = openConverter(to, from);
    QByteArray out;
    convertInto(cd, in, replaceInvalid, out);
    iconv_close(cd);
    return out;
}

bool isAscii(QByteArrayView bytes)
{
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

} // namespace

QByteArray toGb18030(const QString &text)
{
    if (text.isEmpty())
        return convert("GB18030", "UTF-8", text.toUtf8(), true);
    // GB18030 writes ASCII as ASCII: only the runs of other characters go through iconv, so
    // that the SQL of a call is not converted character by character.
    const QChar *chars = text.constData();
    const qsizetype size = text.size();
    QByteArray out;
    out.reserve(size + 16);
    iconv_t cd = nullptr;
    for (qsizetype at = 0; at < size;) {
        qsizetype end = at;
        if (chars[at].unicode() < 0x80) {
            while (end < size && chars[end].unicode() < 0x80)
                ++end;
            // The run written in one go: a call's SQL is mostly ASCII, and appending it a
            // character at a time cost more than the rest of the call's client work.
            const qsizetype from = out.size();
            out.resize(from + (end - at));
            char *dst = out.data() + from;
            for (qsizetype i = at; i < end; ++i)
                *dst++ = char(chars[i].unicode());
        } else {
            while (end < size && chars[end].unicode() >= 0x80)
                ++end;
            if (!cd)
                cd = openConverter("GB18030", "UTF-8");
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            convertInto(cd, QStringView(text).sliced(at, end - at).toUtf8(), true, out);
        }
        at = end;
    }
    if (cd)
        iconv_close(cd);
    return out;
}

QString fromGb18030(const QByteArray &bytes)
{
    // A byte below 0x80 may be the second of a character, so only a text of ASCII alone is taken
    // as it is.
    if (!bytes.isEmpty() && isAscii(bytes))
        return QString::fromLatin1(bytes);
    return QString::fromUtf8(convert("UTF-8", "GB18030", bytes, true));
}

int gbByteLength(const QString &text)
{
    return static_cast<int>(toGb18030(text).size());
}

} // namespace vk
