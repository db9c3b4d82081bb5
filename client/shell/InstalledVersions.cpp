// Installed versions as an INI file of the per-user folder.
#include "shell/InstalledVersions.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {
const QString Group = QStringLiteral("installed/");
}

// An empty folder means UserStateFolder(), which creates that folder as it resolves it. The INI
// file itself appears only when Record writes.
InstalledVersions::InstalledVersions(QString folder)
    : file_(QDir(folder.isEmpty() ? UserStateFolder() : folder).filePath(QStringLiteral("installed-versions.ini")))
{}

// Each call opens the file afresh, so it sees what Record wrote. A missing file, a missing key or
// a non-numeric value all read as 0.
qint64 InstalledVersions::Of(const QString &name) const
{
    return QSettings(file_, QSettings::IniFormat).value(Group + name, 0).toLongLong();
}

// The folder is made first so QSettings has somewhere to write. sync() forces the write now, so
// status() reports this save.
bool InstalledVersions::Record(const QString &name, qint64 version) const
{
    QDir().mkpath(QFileInfo(file_).absolutePath());
    QSettings settings(file_, QSettings::IniFormat);
    settings.setValue(Group + name, version);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

QString UserStateFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(folder);
    return folder;
}
