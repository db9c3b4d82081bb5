// Fetching, checking and loading data-interface packages.
#include "modules/InterfacePackage.h"

#include "connection/LoginContext.h"
#include "dataset/Packet.h"
#include "forms/ModalHook.h"
#include "print/UnitPub.h"
#include "protocol/CallText.h"
#include "serverapi/IKQW.h"
#include "serverapi/PackageForms.h"
#include "runtime/InstalledVersions.h"
#include "shell/SelfUpdate.h"
#include "shell/WaitGuard.h"
#include "runtime/SignedDownload.h"
#include "protocol/SqlQuote.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtDebug>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include <dlfcn.h>

namespace {

[[noreturn]] void refuse(const QString &why)
{
    qWarning().noquote() << "package:" << why;
    throw std::runtime_error(why.toStdString());
}

// The package's checked bytes: the server's copy when its signed version is
// newer than the installed one or the file is missing or changed (then also
// put in place with its manifest), else the local copy, checked again against
// the manifest kept beside it. Nothing: the download failed.
std::optional<QByteArray> checkedPackage(IKQW &proxy, const QString &name, const QString &path, const PackageOptions &o)
{
    const QByteArray key = ReadPublicKey(o.publicKeyFile);
    const InstalledVersions versions(o.programDir, key);
    const SignedDownload got = DownloadSigned(proxy, name, o.programDir, key, versions.Of(name));
    if (got.outcome == SignedDownload::Refused)
        refuse(got.why);
    if (got.outcome != SignedDownload::Verified) {
        QByteArray bytes, manifest;
        QString why;
        if (!ReadNoFollow(path, bytes) || !ReadNoFollow(path + QLatin1String(ManifestSuffix), manifest) ||
            !CheckSigned(name, bytes, manifest, key, 0, nullptr, &why)) {
            if (got.outcome == SignedDownload::NotFetched)
                return std::nullopt; // the download said what went wrong
            refuse(why.isEmpty() ? QStringLiteral("%1 or its manifest cannot be read").arg(name) : why);
        }
        return bytes;
    }
    QTemporaryDir work(QDir(o.programDir).filePath(QStringLiteral(".package-XXXXXX")));
    const QString fresh = work.filePath(QStringLiteral("package"));
    const auto readable =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    QString why;
    if (!work.isValid() || !WriteFreshFile(fresh, got.file.bytes, readable, QDateTime(), &why) ||
        std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData()) != 0 ||
        !versions.Record(name, got.file.manifest))
        refuse(QStringLiteral("cannot put %1 in place %2").arg(name, why));
    return got.file.bytes;
}

// Loads exactly the checked bytes: they go into a new file of a private
// folder, which is loaded and removed, so no one can swap the file between the
// check and the load. A fresh path each time also keeps the loader from taking
// an earlier copy still loaded under the same name.
void *loadChecked(const QByteArray &bytes, const QString &name, const QString &folder)
{
    QTemporaryDir work(QDir(folder).filePath(QStringLiteral(".load-XXXXXX")));
    const QString file = work.filePath(name);
    QString why;
    if (!work.isValid() ||
        !WriteFreshFile(file, bytes, QFileDevice::ReadOwner | QFileDevice::ExeOwner, QDateTime(), &why))
        refuse(QStringLiteral("cannot load %1 %2").arg(name, why));
    void *handle = dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        refuse(QString::fromLocal8Bit(dlerror()));
    return handle;
}

class Registry final : public IPackageRegistry {
public:
    void RegisterClass(const char *className, PackageFormFactory create) override
    {
        if (className && create)
            classes[className] = create;
    }
    std::map<std::string, PackageFormFactory> classes;
};

struct Unload {
    void operator()(void *handle) const { dlclose(handle); }
};

// SaveExcelFile holds the form's hint only while the form is shown.
struct HandOver {
    explicit HandOver(const QString &hint) { SaveExcelFile = hint; }
    ~HandOver() { SaveExcelFile.clear(); }
};

} // namespace

PackageOptions &PackageSettings()
{
    static PackageOptions options = [] {
        const UpdateOptions update = DefaultUpdateOptions();
        return PackageOptions{update.programDir, update.publicKeyFile};
    }();
    return options;
}

bool IsPackageFileName(const QString &name)
{
    return name.size() > 3 && name.endsWith(QLatin1String(".so")) && !name.contains(QLatin1Char('/')) &&
           !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1String("..")) && !name.contains(QChar(0)) &&
           !IsProgramFileName(name);
}

void OpenInterfaceModule(IKQW &proxy, const QString &moduleId, QWidget *owner, const PackageOptions &o)
{
    // The reads and the fetch wait for the server; the main window may shut down meanwhile.
    const TAfterWait after(owner);
    const vk::Variant rows =
        proxy.OpenDataDB(DBNAME, QStringLiteral("select * from sysInterface where FModuleID=") + QuotedSql(moduleId));
    if (owner && !after.MayGoOn())
        return;
    const vk::Packet packet = rows.isBytes() ? vk::readPacket(rows.toBytes()) : vk::Packet{};
    if (packet.rows.empty())
        return;
    const auto text = [&](const char *field) {
        const int i = packet.fieldIndex(QString::fromLatin1(field));
        return i < 0 ? QString() : packet.rows.front().values.value(i).toString().trimmed();
    };
    const QString name = text("BPLName"), className = text("ClassName");
    if (!IsPackageFileName(name))
        refuse(QStringLiteral("not a package file name: ") + name);
    const QString path = QDir(o.programDir).absoluteFilePath(name);
    const std::optional<QByteArray> bytes = checkedPackage(proxy, name, path, o);
    if (!bytes || (owner && !after.MayGoOn()))
        return;
    std::unique_ptr<void, Unload> handle(loadChecked(*bytes, name, o.programDir));
    auto entry = reinterpret_cast<RegisterPackageFormsFn>(dlsym(handle.get(), PackageEntryPoint));
    if (!entry)
        refuse(name + QStringLiteral(" registers no forms"));
    Registry registry;
    entry(registry);
    const auto found = registry.classes.find(className.toStdString());
    if (found == registry.classes.end())
        return;
    std::unique_ptr<QDialog> form(found->second(owner));
    if (!form)
        return;
    HandOver handOver(form->toolTip());
    vk::execModal(form.get());
}
