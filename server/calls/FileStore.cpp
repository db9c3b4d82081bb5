// File store on the local file system, with atomic replacement.
#include "calls/FileStore.h"

#include "dataset/DateTime.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cstdio>

namespace appserver {

FileStore::FileStore(QString root)
    : root_(std::move(root))
{}

// Plain joining: the name is checked, and no path rule of Qt may redirect it.
QString FileStore::PathOf(const QString &name) const
{
    return root_ + QLatin1Char('/') + name;
}

bool FileStore::ValidName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name.contains(QLatin1String("..")))
        return false;
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return false;
    // A drive prefix, and a leading ":" that Qt would read as a resource path.
    if (name.startsWith(QLatin1Char(':')) || (name.size() >= 2 && name.at(1) == QLatin1Char(':')))
        return false;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    }
    return true;
}

bool FileStore::Time(const QString &name, double &oleTime) const
{
    const QFileInfo info(PathOf(name));
    if (!ValidName(name) || !info.isFile())
        return false;
    oleTime = vk::toOleDate(info.lastModified().toLocalTime());
    return true;
}

bool FileStore::Read(const QString &name, QByteArray &content, double &oleTime) const
{
    if (!Time(name, oleTime))
        return false;
    QFile file(PathOf(name));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    content = file.readAll();
    return file.error() == QFileDevice::NoError;
}

bool FileStore::Write(const QString &name, const QByteArray &content, double oleTime, QString &error) const
{
    if (!ValidName(name)) {
        error = QStringLiteral("refused file name");
        return false;
    }
    if (!QDir().mkpath(root_)) {
        error = QStringLiteral("cannot create the file store");
        return false;
    }
    const QString target = PathOf(name);
    QTemporaryFile temp(QDir(root_).filePath(QStringLiteral(".upload-XXXXXX")));
    if (!temp.open() || temp.write(content) != content.size() || !temp.flush()) {
        error = QStringLiteral("cannot write: ") + temp.errorString();
        return false;
    }
    const QDateTime when = vk::localFromOleDate(oleTime);
    if (when.isValid())
        temp.setFileTime(when, QFileDevice::FileModificationTime);
    temp.close();
    if (std::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(target).constData()) != 0) {
        error = QStringLiteral("cannot replace the file");
        return false;
    }
    temp.setAutoRemove(false);
    return true;
}

} // namespace appserver
