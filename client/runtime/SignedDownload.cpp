// Download, manifest check and link-safe file access for signed files.
#include "runtime/SignedDownload.h"

#include "protocol/UpdateManifest.h"
#include "serverapi/IKQW.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtDebug>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Fd {
    int fd;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

mode_t modeOf(QFileDevice::Permissions p)
{
    mode_t mode = 0;
    const struct {
        QFileDevice::Permission qt;
        mode_t bit;
    } bits[] = {
        {QFileDevice::ReadOwner, S_IRUSR}, {QFileDevice::WriteOwner, S_IWUSR}, {QFileDevice::ExeOwner, S_IXUSR},
        {QFileDevice::ReadGroup, S_IRGRP}, {QFileDevice::WriteGroup, S_IWGRP}, {QFileDevice::ExeGroup, S_IXGRP},
        {QFileDevice::ReadOther, S_IROTH}, {QFileDevice::WriteOther, S_IWOTH}, {QFileDevice::ExeOther, S_IXOTH}};
    for (const auto &b : bits) {
        if (p & b.qt)
            mode |= b.bit;
    }
    return mode;
}

SignedDownload refused(const QString &why)
{
    qWarning().noquote() << "update:" << why;
    return SignedDownload{SignedDownload::Refused, why, {}};
}

} // namespace

QByteArray ReadPublicKey(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool ReadNoFollow(const QString &path, QByteArray &bytes, QDateTime *time)
{
    Fd f{::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
    struct stat st {};
    if (f.fd < 0 || ::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    QFile file;
    if (!file.open(f.fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return false;
    bytes = file.readAll();
    if (file.error() != QFileDevice::NoError || bytes.size() != st.st_size)
        return false;
    if (time)
        *time = QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
    return true;
}

bool WriteFreshFile(const QString &path, const QByteArray &bytes, QFileDevice::Permissions permissions,
                    const QDateTime &time, QString *why)
{
    Fd f{::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
    if (f.fd < 0) {
        *why = QStringLiteral("cannot create %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(f.fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *why = QStringLiteral("cannot write ") + path;
            return false;
        }
        done += n;
    }
    bool good = ::fchmod(f.fd, modeOf(permissions)) == 0 && ::fsync(f.fd) == 0;
    if (good && time.isValid()) {
        const qint64 ms = time.toMSecsSinceEpoch();
        const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(ms / 1000), long(ms % 1000) * 1000000}};
        good = ::futimens(f.fd, times) == 0;
    }
    if (!good)
        *why = QStringLiteral("cannot finish ") + path;
    return good;
}

std::optional<UpdateManifest> CheckManifest(const QString &name, const QByteArray &manifest,
                                            const QByteArray &publicKeyPem, qint64 minVersion, QString *why)
{
    std::optional<UpdateManifest> m = VerifyManifest(manifest, publicKeyPem);
    if (!m)
        *why = QStringLiteral("%1: the manifest is not signed by the program's key").arg(name);
    else if (m->name != name)
        *why = QStringLiteral("%1: the manifest is for %2").arg(name, m->name);
    else if (m->version < minVersion)
        *why = QStringLiteral("%1: version %2 is older than the installed version").arg(name).arg(m->version);
    else
        return m;
    return std::nullopt;
}

bool CheckSigned(const QString &name, const QByteArray &bytes, const QByteArray &manifest,
                 const QByteArray &publicKeyPem, qint64 minVersion, qint64 *version, QString *why)
{
    const std::optional<UpdateManifest> m = CheckManifest(name, manifest, publicKeyPem, minVersion, why);
    if (!m)
        return false;
    if (QCryptographicHash::hash(bytes, QCryptographicHash::Sha256) != m->sha256) {
        *why = QStringLiteral("%1: the file is not the one its manifest names").arg(name);
        return false;
    }
    if (version)
        *version = m->version;
    return true;
}

SignedDownload DownloadSigned(IKQW &proxy, const QString &name, const QString &workFolder,
                              const QByteArray &publicKeyPem, const InstalledFile &installed)
{
    // Private (0700) and new: nothing else can place or swap a file in it.
    QTemporaryDir work(QDir(workFolder).filePath(QStringLiteral(".download-XXXXXX")));
    if (!work.isValid())
        return refused(QStringLiteral("%1: cannot make a download folder in %2").arg(name, workFolder));
    const QString manifestName = name + QLatin1String(ManifestSuffix);
    const QString manifestPath = work.filePath(QStringLiteral("manifest")),
                  filePath = work.filePath(QStringLiteral("file"));
    const qint64 minVersion = installed.MinimumVersion();
    QByteArray manifest;
    if (!proxy.DownFile(manifestPath, manifestName, 0, true, QString()) || !ReadNoFollow(manifestPath, manifest)) {
        // Files published before manifests carried a bare signature beside them.
        if (proxy.CheckFile(name + QStringLiteral(".sig"), 0, QString()))
            return refused(QStringLiteral("%1 has only an old signature file (%1.sig) on the server, which is no "
                                          "longer accepted: publish it again with appserver --sign-updates")
                               .arg(name));
        if (!proxy.CheckFile(name, 0, QString()))
            return {}; // nothing published under the name
        return refused(QStringLiteral("%1 has no signed manifest (%2) on the server").arg(name, manifestName));
    }
    // The manifest alone says whether the file is worth fetching.
    QString why;
    const std::optional<UpdateManifest> m = CheckManifest(name, manifest, publicKeyPem, installed.version, &why);
    if (!m)
        return refused(why);
    if (m->version < minVersion)
        return SignedDownload{SignedDownload::Current, {}, {}};

    SignedDownload result;
    if (!proxy.DownFile(filePath, name, 0, true, QString()) || !ReadNoFollow(filePath, result.file.bytes))
        return result; // NotFetched: the download said what went wrong
    if (!CheckSigned(name, result.file.bytes, manifest, publicKeyPem, minVersion, &result.file.version, &why))
        return refused(why);
    result.outcome = SignedDownload::Verified;
    result.file.manifest = manifest;
    return result;
}
