// The one way the client takes a file from the server's update folder, for the
// self-update and for data-interface packages alike: N + ".manifest" and N are
// fetched into a private folder, and N's bytes are handed back only when the
// manifest verifies against the publisher's key, names N, carries a version
// newer than the installed one (or the same over a missing or changed file)
// and the SHA-256 of exactly those bytes. Only the signed version decides: the
// time stamps of the server's copies are anyone's to set. Callers put in place
// or load those bytes, never the downloaded path.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFileDevice>
#include <QString>

#include "protocol/UpdateManifest.h"
#include "runtime/InstalledVersions.h"

#include <optional>

class IKQW;

struct SignedFile {
    QByteArray bytes;    // exactly the bytes that were checked
    QByteArray manifest; // the signed manifest they were checked with
    qint64 version = 0;
};

struct SignedDownload {
    // Current: the server's signed version is the one installed.
    enum Outcome { Verified, Current, NotFetched, Refused } outcome = NotFetched;
    QString why; // said for Refused
    SignedFile file;
};

// Fetches into a private folder made in workFolder (the folder the file is
// put into later, so that renames stay on one file system). Refusals are logged;
// a name the server holds nothing of is NotFetched without a word.
SignedDownload DownloadSigned(IKQW &proxy, const QString &name, const QString &workFolder,
                              const QByteArray &publicKeyPem, const InstalledFile &installed);

// The manifest when it verifies against the key, names the file and is not
// older than minVersion; else nothing, with the reason.
std::optional<UpdateManifest> CheckManifest(const QString &name, const QByteArray &manifest,
                                            const QByteArray &publicKeyPem, qint64 minVersion, QString *why);

// The whole check for bytes and a manifest at hand (a copy kept locally); the
// version found goes to *version.
bool CheckSigned(const QString &name, const QByteArray &bytes, const QByteArray &manifest,
                 const QByteArray &publicKeyPem, qint64 minVersion, qint64 *version, QString *why);

// The publisher's public key (PEM) as installed beside the program; empty when
// it cannot be read, and then nothing verifies.
QByteArray ReadPublicKey(const QString &path);

// A regular file's bytes, read without following a link; false when it cannot.
bool ReadNoFollow(const QString &path, QByteArray &bytes, QDateTime *time = nullptr);

// Creates a file that did not exist before (no link followed) and writes the
// bytes, permissions and modification time (when valid) into it.
bool WriteFreshFile(const QString &path, const QByteArray &bytes, QFileDevice::Permissions permissions,
                    const QDateTime &time, QString *why);
