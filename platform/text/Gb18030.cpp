// iconv-based GB18030 conversion; one iconv handle per call keeps it thread-safe.
#include "text/Gb18030.h"

#include <cerrno>
#include <iconv.h>
#include <stdexcept>

namespace vk {
namespace {

QByteArray convert(const char *to, const char *from, const QByteArray &in, bool replaceInvalid)
{
    if (in.isEmpty())
        return QByteArray(in.isNull() ? QByteArray() : QByteArray(""));
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " + to);
    QByteArray out;
    out.resize(in.size() * 4 + 16);
    char *src = const_cast<char *>(in.constData());
    size_t srcLeft = static_cast<size_t>(in.size());
    char *dst = out.data();
    size_t dstLeft = static_cast<size_t>(out.size());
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
    iconv_close(cd);
    out.resize(dst - out.data());
    return out;
}

} // namespace

QByteArray toGb18030(const QString &text)
{
    return convert("GB18030", "UTF-8", text.toUtf8(), true);
}

QString fromGb18030(const QByteArray &bytes)
{
    return QString::fromUtf8(convert("UTF-8", "GB18030", bytes, true));
}

int gbByteLength(const QString &text)
{
    return static_cast<int>(toGb18030(text).size());
}

} // namespace vk
