// The versions of the signed files the update put in place. Each is kept with
// its file: the signed manifest it was installed by lies beside it in the
// program folder (N + ".manifest"), written by the update only, right after
// the file. So every user of a shared program folder knows the same version
// and refuses an older signed copy, whether or not the user ever updated.
#pragma once

#include <QByteArray>
#include <QString>

struct InstalledFile {
    // The version of the manifest beside the file when it verifies against
    // the key and names the file; 0 when there is none.
    qint64 version = 0;
    // The file is there and its bytes are those the manifest names.
    bool intact = false;
    // The lowest version the update may put in place: a newer one over an
    // intact file; over a missing or changed file the same one again.
    qint64 MinimumVersion() const { return intact ? version + 1 : version; }
};

class InstalledVersions {
public:
    InstalledVersions(QString programDir, QByteArray publicKeyPem);

    InstalledFile Of(const QString &name) const;
    // Puts the manifest beside the file, replacing the one there; the file
    // must be in place already.
    bool Record(const QString &name, const QByteArray &manifest) const;

private:
    QString dir_;
    QByteArray key_;
};

// The per-user folder (Qt's AppDataLocation), made when missing.
QString UserStateFolder();
