// Publishing signed update files over the file store.
#include "app/SignUpdates.h"

#include "calls/FileStore.h"
#include "dataset/DateTime.h"
#include "protocol/UpdateManifest.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace appserver {

namespace {

QByteArray readFile(const QString &path, bool *ok)
{
    QFile file(path);
    *ok = file.open(QIODevice::ReadOnly);
    const QByteArray bytes = *ok ? file.readAll() : QByteArray();
    *ok = *ok && file.error() == QFileDevice::NoError;
    return bytes;
}

// Names the client would take for something else than a published file.
bool publishableName(const QString &name)
{
    return FileStore::ValidName(name) && !name.endsWith(QLatin1String(ManifestSuffix)) &&
           !name.endsWith(QLatin1String(".sig"));
}

} // namespace

int SignUpdateFiles(const QString &folder, const QStringList &files, const QString &privateKeyFile, QString *error)
{
    if (files.isEmpty()) {
        *error = QStringLiteral("name the files to sign");
        return -1;
    }
    bool ok = false;
    const QByteArray key = readFile(privateKeyFile, &ok);
    if (!ok) {
        *error = QStringLiteral("cannot read key file ") + privateKeyFile;
        return -1;
    }
    const QByteArray publicKey = PublicKeyOf(key);
    if (publicKey.isEmpty()) {
        *error = QStringLiteral("not an Ed25519 private key: ") + privateKeyFile;
        return -1;
    }
    const FileStore store(folder);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    struct Publication {
        QString name;
        QByteArray content, manifest;
    };
    std::vector<Publication> publications;
    for (const QString &path : files) {
        Publication p;
        p.name = QFileInfo(path).fileName();
        if (!publishableName(p.name)) {
            *error = QStringLiteral("not a file name to publish: ") + p.name;
            return -1;
        }
        p.content = readFile(path, &ok);
        if (!ok) {
            *error = QStringLiteral("cannot read ") + path;
            return -1;
        }
        // The version already published by this key, when there is one.
        qint64 previous = 0;
        QByteArray old;
        double time = 0;
        if (store.Read(p.name + QLatin1String(ManifestSuffix), old, time)) {
            if (const auto m = VerifyManifest(old, publicKey); m && m->name == p.name)
                previous = m->version;
        }
        const UpdateManifest manifest{p.name, std::max(now, previous + 1),
                                      QCryptographicHash::hash(p.content, QCryptographicHash::Sha256)};
        p.manifest = SignManifest(manifest, key, error);
        if (p.manifest.isEmpty())
            return -1;
        publications.push_back(std::move(p));
    }
    const double stamp = vk::toOleDate(QDateTime::currentDateTime());
    for (const Publication &p : publications) {
        // A client that fetches between the two writes finds the hash wrong
        // and takes the file at its next start.
        if (!store.Write(p.name + QLatin1String(ManifestSuffix), p.manifest, stamp, *error) ||
            !store.Write(p.name, p.content, stamp, *error)) {
            error->prepend(p.name + QStringLiteral(": "));
            return -1;
        }
    }
    return int(publications.size());
}

} // namespace appserver
