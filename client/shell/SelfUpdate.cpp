// The self-update: check, download and verify, write the checked bytes into a
// fresh file, swap.
#include "shell/SelfUpdate.h"

#include "serverapi/IKQW.h"
#include "connection/LoginContext.h"
#include "common/Captions.h"
#include "forms/MessageBox.h"
#include "runtime/InstalledVersions.h"
#include "runtime/SignedDownload.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtDebug>

#include <cstdio>
#include <unistd.h>

namespace {

const QFileDevice::Permissions NewProgramPermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
    QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;

// The program's own files beside the running program (AppName is added).
const QStringList OwnFiles = {QStringLiteral("Zelvo"),         QStringLiteral("Lumeno.so"), QStringLiteral("Sarnet.so"),
                              QStringLiteral("Termb.so"),      QStringLiteral("Dravik"),    QStringLiteral("appserver"),
                              QStringLiteral("update-key.pem")};

// `fresh` becomes N and the old N becomes N2; N exists throughout.
bool swapIn(const QString &n, const QString &fresh, const QString &n2, const QString &n3)
{
    const QByteArray a = QFile::encodeName(n), b = QFile::encodeName(fresh), c = QFile::encodeName(n2),
                     d = QFile::encodeName(n3);
    if (!QFileInfo::exists(n))
        return std::rename(b.constData(), a.constData()) == 0;
    if (::link(a.constData(), d.constData()) != 0)
        return false;
    if (std::rename(b.constData(), a.constData()) != 0) {
        ::unlink(d.constData());
        return false;
    }
    // N is new now; an N3 left behind by a failed rename is removed on the next update.
    std::rename(d.constData(), c.constData());
    return true;
}

// The checked bytes in a new file of the private folder, ready to be moved.
bool writeChecked(const QTemporaryDir &work, const QString &name, const SignedFile &file,
                  QFileDevice::Permissions permissions, QString &fresh)
{
    fresh = work.filePath(QStringLiteral("fresh-") + name);
    QString why;
    if (WriteFreshFile(fresh, file.bytes, permissions, QDateTime(), &why))
        return true;
    qWarning().noquote() << "update:" << why;
    return false;
}

} // namespace

UpdateOptions DefaultUpdateOptions()
{
    UpdateOptions o;
    o.programDir = QCoreApplication::applicationDirPath();
    o.programName = AppName.isEmpty() ? QFileInfo(QCoreApplication::applicationFilePath()).fileName() : AppName;
    o.publicKeyFile = QDir(o.programDir).filePath(QStringLiteral("update-key.pem"));
    return o;
}

bool IsProgramFileName(const QString &name)
{
    const QString programName =
        AppName.isEmpty() ? QFileInfo(QCoreApplication::applicationFilePath()).fileName() : AppName;
    // Case-blind, so no spelling of a program file passes on any file system.
    return OwnFiles.contains(name, Qt::CaseInsensitive) || name.compare(programName, Qt::CaseInsensitive) == 0;
}

bool UpdateSystemFiles(IKQW &proxy, const UpdateOptions &o)
{
    if (o.programDir.isEmpty() || !FolderWritable(o.programDir))
        return false;
    const QDir dir(o.programDir);
    const QByteArray key = ReadPublicKey(o.publicKeyFile);
    const InstalledVersions versions(o.programDir, key);
    QTemporaryDir work(dir.filePath(QStringLiteral(".update-XXXXXX")));
    if (!work.isValid())
        return false;

    const QString card = dir.filePath(o.idCardLibrary);
    if (!QFileInfo::exists(card)) {
        const SignedDownload got =
            DownloadSigned(proxy, o.idCardLibrary, work.path(), key, versions.Of(o.idCardLibrary));
        QString fresh;
        // link() puts it in place only while the name is still free; the
        // ID-card reading checks the library against its manifest at every load.
        if (got.outcome == SignedDownload::Verified &&
            writeChecked(work, o.idCardLibrary, got.file, NewProgramPermissions, fresh) &&
            ::link(QFile::encodeName(fresh).constData(), QFile::encodeName(card).constData()) == 0)
            versions.Record(o.idCardLibrary, got.file.manifest);
    }
    bool replaced = false;
    QStringList names = o.packages;
    names << o.programName;
    for (const QString &name : names) {
        const QString n = dir.filePath(name), n2 = n + QStringLiteral("2"), n3 = n + QStringLiteral("3");
        const bool present = QFileInfo::exists(n);
        // The signed version decides, against the one installed beside the file.
        const SignedDownload got = DownloadSigned(proxy, name, work.path(), key, versions.Of(name));
        QString fresh;
        if (got.outcome != SignedDownload::Verified ||
            !writeChecked(work, name, got.file, present ? QFileInfo(n).permissions() : NewProgramPermissions, fresh))
            continue;
        QFile::remove(n2);
        QFile::remove(n3);
        if (swapIn(n, fresh, n2, n3)) {
            versions.Record(name, got.file.manifest);
            replaced = true;
        }
    }
    if (replaced)
        vk::messageBox(QStringLiteral(u"系统已更新请重新启动！"), vk::CaptionHint, vk::MsgButtons::Ok,
                       vk::MsgIcon::Information);
    return replaced;
}
