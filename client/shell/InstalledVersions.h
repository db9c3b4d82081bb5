// The versions of the signed files the client put in place, kept in the
// per-user folder, so that an older signed copy is never taken over a newer one.
#pragma once

#include <QString>

class InstalledVersions {
public:
    // An empty folder is the per-user folder.
    explicit InstalledVersions(QString folder);

    // 0 for a file never installed.
    qint64 Of(const QString &name) const;
    bool Record(const QString &name, qint64 version) const;

private:
    QString file_;
};

// The per-user folder (Qt's AppDataLocation), made when missing.
QString UserStateFolder();
