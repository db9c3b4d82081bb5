// Making and copying the demo template (see DemoTemplate.h).
#include "support/DemoTemplate.h"

#include "demo/DemoAccount.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFile>
#include <QSaveFile>

#include <sqlite3.h>

namespace appserver::testing {
namespace {

const QString CurrentName = QStringLiteral("current");

// Moves a database's write-ahead log into its file, so that the folder is whole without it.
bool Checkpoint(const QString &file, QString *error)
{
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        *error = "cannot checkpoint " + file + ": " + QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_close(db);
    return rc == SQLITE_OK;
}

bool CopyTree(const QString &from, const QString &to)
{
    const QDir source(from);
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = QDir(to).filePath(source.relativeFilePath(path));
        if (it.fileInfo().isDir()) {
            if (!QDir().mkpath(target))
                return false;
        } else if (!path.endsWith(QLatin1String("-shm")) && !QFile::copy(path, target)) {
            return false;
        }
    }
    return true;
}

} // namespace

QString DemoTemplateRoot()
{
    return qEnvironmentVariable("ZELVO_DEMO_TEMPLATE");
}

bool MakeDemoTemplate(const QString &root, QString *error)
{
    // A new folder each time: a test of another run still copying the older one is not disturbed.
    const QString name =
        QStringLiteral("t%1-%2").arg(QDateTime::currentMSecsSinceEpoch()).arg(QCoreApplication::applicationPid());
    const QString folder = QDir(root).filePath(name);
    if (!QDir().mkpath(folder)) {
        *error = "cannot create " + folder;
        return false;
    }
    QString message;
    if (!demo::PrepareDemoData(folder, false, &message)) {
        *error = message;
        return false;
    }
    for (const QString &db : QDir(folder).entryList({QStringLiteral("*.db")}, QDir::Files))
        if (!Checkpoint(QDir(folder).filePath(db), error))
            return false;
    QSaveFile current(QDir(root).filePath(CurrentName));
    if (!current.open(QIODevice::WriteOnly) || current.write(name.toUtf8()) < 0 || !current.commit()) {
        *error = "cannot write " + current.fileName();
        return false;
    }
    for (const QString &old : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (old != name)
            QDir(QDir(root).filePath(old)).removeRecursively();
    return true;
}

bool CopyDemoTemplate(const QString &root, const QString &dataDir)
{
    if (root.isEmpty())
        return false;
    QFile current(QDir(root).filePath(CurrentName));
    if (!current.open(QIODevice::ReadOnly))
        return false;
    const QString name = QString::fromUtf8(current.readAll()).trimmed();
    const QString folder = QDir(root).filePath(name);
    if (name.isEmpty() || !QDir(folder).exists())
        return false;
    if (CopyTree(folder, dataDir))
        return true;
    // Half a copy is no data folder: leave it empty for the server to fill.
    const QDir target(dataDir);
    for (const QString &entry : target.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString path = target.filePath(entry);
        if (QFileInfo(path).isDir())
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
    }
    return false;
}

bool CopyDemoDatabase(const QString &dataDir, const QString &from, const QString &to, QString *error)
{
    const QString source = QDir(dataDir).filePath(from + QStringLiteral(".db"));
    const QString target = QDir(dataDir).filePath(to + QStringLiteral(".db"));
    if (!QFileInfo::exists(source) || QFileInfo::exists(target)) {
        *error = "cannot copy " + source + " to " + target;
        return false;
    }
    // The backup reads through SQLite, so pages still in the source's write-ahead log come along.
    sqlite3 *in = nullptr;
    sqlite3 *out = nullptr;
    int rc = sqlite3_open_v2(source.toUtf8().constData(), &in, SQLITE_OPEN_READONLY, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_open_v2(target.toUtf8().constData(), &out, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_backup *copy = sqlite3_backup_init(out, "main", in, "main");
        if (copy) {
            sqlite3_backup_step(copy, -1);
            sqlite3_backup_finish(copy);
        }
        rc = sqlite3_errcode(out);
    }
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(out, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        *error = "cannot copy " + source + ": " + QString::fromUtf8(sqlite3_errmsg(out ? out : in));
    sqlite3_close(out);
    sqlite3_close(in);
    return rc == SQLITE_OK;
}

} // namespace appserver::testing
