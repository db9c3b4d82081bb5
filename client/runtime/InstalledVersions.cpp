// Installed versions read from the manifests beside the installed files.
#include "runtime/InstalledVersions.h"

#include "runtime/SignedDownload.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <optional>

InstalledVersions::InstalledVersions(QString programDir, QByteArray publicKeyPem)
    : dir_(std::move(programDir))
    , key_(std::move(publicKeyPem))
{}

// A missing manifest, or one that fails CheckManifest, yields version 0 and not intact.
InstalledFile InstalledVersions::Of(const QString &name) const
{
    const QDir dir(dir_);
    QByteArray manifest, bytes;
    if (!ReadNoFollow(dir.filePath(name + QLatin1String(ManifestSuffix)), manifest))
        return {};
    QString why;
    const std::optional<UpdateManifest> m = CheckManifest(name, manifest, key_, 0, &why);
    if (!m)
        return {};
    InstalledFile out;
    out.version = m->version;
    // The version is reported even when the file is missing or fails CheckSigned against this same
    // manifest; only intact turns false.
    out.intact = ReadNoFollow(dir.filePath(name), bytes) && CheckSigned(name, bytes, manifest, key_, 0, nullptr, &why);
    return out;
}

bool InstalledVersions::Record(const QString &name, const QByteArray &manifest) const
{
    // Written aside and renamed over the old one: never half a manifest.
    QTemporaryDir work(QDir(dir_).filePath(QStringLiteral(".manifest-XXXXXX")));
    const QString fresh = work.filePath(QStringLiteral("manifest"));
    QString why;
    // Any failed step returns false and leaves the old manifest in place. The work folder is
    // removed when work goes out of scope.
    return work.isValid() &&
           WriteFreshFile(fresh, manifest,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                              QFileDevice::ReadOther,
                          QDateTime(), &why) &&
           std::rename(QFile::encodeName(fresh).constData(),
                       QFile::encodeName(QDir(dir_).filePath(name + QLatin1String(ManifestSuffix))).constData()) == 0;
}

QString UserStateFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(folder);
    return folder;
}
