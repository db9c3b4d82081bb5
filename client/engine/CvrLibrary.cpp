// The ID-card reader library binding (see CvrLibrary.h).
#include "engine/CvrLibrary.h"

#include "connection/StartupConfig.h"
#include "runtime/SignedDownload.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <dlfcn.h>

namespace {

using IntOfInt = int (*)(int);
using IntOfNone = int (*)();
using IntOfBuffer = int (*)(std::uint32_t *);

void *handle = nullptr;
QString &folderOverride()
{
    static QString folder;
    return folder;
}

template <class F>
F Entry(const char *name)
{
    return handle ? reinterpret_cast<F>(dlsym(handle, name)) : nullptr;
}

} // namespace

void SetCvrLibraryFolder(const QString &folder)
{
    folderOverride() = folder;
}

QString CvrLibraryFolder()
{
    return folderOverride().isEmpty() ? ProgramDir() : folderOverride();
}

bool CVRLoad()
{
    CVRUnload();
    const QDir dir(CvrLibraryFolder());
    const QString name = QStringLiteral("Termb.so");
    QByteArray bytes, manifest;
    if (!ReadNoFollow(dir.filePath(name), bytes) ||
        !ReadNoFollow(dir.filePath(name + QLatin1String(ManifestSuffix)), manifest))
        return false;
    const QByteArray key = ReadPublicKey(dir.filePath(QStringLiteral("update-key.pem")));
    QString why;
    if (!CheckSigned(name, bytes, manifest, key, 0, nullptr, &why)) {
        qWarning().noquote() << "Termb.so:" << why;
        return false;
    }
    // Exactly the checked bytes are loaded, from a file of a private folder.
    QTemporaryDir work(QDir::temp().filePath(QStringLiteral("termb-XXXXXX")));
    const QString file = QDir(work.path()).filePath(name);
    if (!work.isValid() ||
        !WriteFreshFile(file, bytes, QFileDevice::ReadOwner | QFileDevice::ExeOwner, QDateTime(), &why))
        return false;
    handle = dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
    return handle != nullptr;
}

void CVRUnload()
{
    if (handle)
        dlclose(handle);
    handle = nullptr;
}

bool CVRLoaded()
{
    return handle != nullptr;
}

int CVRInitComm(int port)
{
    const auto f = Entry<IntOfInt>("CVR_InitComm");
    return f ? f(port) : 0;
}

int CVRCloseComm()
{
    const auto f = Entry<IntOfNone>("CVR_CloseComm");
    return f ? f() : 0;
}

int CVRAuthenticate()
{
    const auto f = Entry<IntOfNone>("CVR_Authenticate");
    return f ? f() : 0;
}

int CVRReadContent(int mode)
{
    const auto f = Entry<IntOfInt>("CVR_Read_Content");
    return f ? f(mode) : 0;
}

int CVRGetManuID(std::uint32_t *buffer)
{
    const auto f = Entry<IntOfBuffer>("GetManuID");
    return f ? f(buffer) : 0;
}
