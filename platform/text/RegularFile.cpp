/*
 * Reads a whole file through one POSIX descriptor: the regular-file test and the size limit are
 * checked with fstat on the descriptor that is then read, not on a path looked up a second time.
 * The read grows its buffer to at most maxBytes + 1 bytes, and getting that extra byte proves the
 * file outgrew the limit. Each failure writes a message naming the file into *why, so why must not
 * be null. isRegularFile checks a path with stat instead, following links.
 */
#include "text/RegularFile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vk {

namespace {

QString systemReason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Closes the descriptor on every return path of the read; -1, from a failed open, is left alone.
struct Descriptor {
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

std::optional<QByteArray> readRegularFile(const QString &fileName, qint64 maxBytes, QString *why)
{
    // Non-blocking, so that opening a FIFO nobody writes to returns at once.
    const Descriptor file{::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0) {
        *why = QStringLiteral(u"不能打开文件“%1”：%2").arg(fileName, systemReason());
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) {
        *why = QStringLiteral(u"不能读取文件“%1”：%2").arg(fileName, systemReason());
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        *why = notRegularFileMessage(fileName);
        return std::nullopt;
    }
    const auto tooLarge = [&] {
        *why = tooLargeFileMessage(fileName, maxBytes);
        return std::nullopt;
    };
    if (st.st_size > maxBytes)
        return tooLarge();
    // The size read above may be out of date: one byte past the limit is asked for to tell.
    QByteArray bytes(qsizetype(st.st_size) + 1, Qt::Uninitialized);
    // done counts the bytes read so far; the buffer always has room for at least one more until
    // done reaches its size.
    qsizetype done = 0;
    for (;;) {
        if (done == bytes.size()) {
            // Only a full buffer of maxBytes + 1 bytes gets here with done > maxBytes: the extra
            // byte was read, so the file holds more than the limit.
            if (done > maxBytes)
                return tooLarge();
            // Example: st_size 10 and maxBytes 100 give an 11-byte buffer; if all 11 arrive, it
            // grows to min(11 * 2 + 4096, 101) = 101.
            bytes.resize(std::min<qsizetype>(done * 2 + 4096, maxBytes + 1));
        }
        const ssize_t n = ::read(file.fd, bytes.data() + done, size_t(bytes.size() - done));
        // A read cut short by a signal is retried.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *why = QStringLiteral(u"不能读取文件“%1”：%2").arg(fileName, systemReason());
            return std::nullopt;
        }
        // End of file: done may be below the size fstat gave, and the truncate below drops the
        // unused room.
        if (n == 0)
            break;
        done += n;
    }
    if (done > maxBytes)
        return tooLarge();
    bytes.truncate(done);
    return bytes;
}

QString notRegularFileMessage(const QString &fileName)
{
    return QStringLiteral(u"“%1”不是普通文件，不能读取").arg(fileName);
}

QString tooLargeFileMessage(const QString &fileName, qint64 maxBytes)
{
    return QStringLiteral(u"文件“%1”超过 %2 字节").arg(fileName).arg(maxBytes);
}

bool isRegularFile(const QString &fileName)
{
    struct stat st {};
    return ::stat(QFile::encodeName(fileName).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace vk
