// Fetching, checking and loading data-interface packages.
#include "modules/InterfacePackage.h"

#include "connection/LoginContext.h"
#include "dataset/DateTime.h"
#include "dataset/Packet.h"
#include "forms/ModalHook.h"
#include "print/UnitPub.h"
#include "protocol/CallText.h"
#include "serverapi/IKQW.h"
#include "serverapi/PackageForms.h"
#include "shell/FileSignature.h"
#include "shell/SelfUpdate.h"
#include "protocol/SqlQuote.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include <dlfcn.h>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

[[noreturn]] void refuse(const QString &why)
{
    throw std::runtime_error(why.toStdString());
}

bool verified(const QString &file, const QString &signature, const PackageOptions &o)
{
    return VerifyFileSignature(readAll(file), readAll(signature), readAll(o.publicKeyFile));
}

// Brings the server's copy when it is newer or the file is missing; the copy
// replaces the old one only once its signature verifies. False: the download
// failed.
bool fetchIfNewer(IKQW &proxy, const QString &name, const QString &path, const PackageOptions &o)
{
    const QFileInfo info(path);
    if (info.exists() && !proxy.CheckFile(name, vk::toOleDate(info.lastModified()), QString()))
        return true;
    const QString temp = path + QStringLiteral("2"), tempSig = temp + QStringLiteral(".sig");
    QFile::remove(temp);
    QFile::remove(tempSig);
    const bool fetched = proxy.DownFile(temp, name, 1.0 / 86400.0, true, QString()) &&
                         proxy.DownFile(tempSig, name + QStringLiteral(".sig"), 0, true, QString());
    if (!fetched) {
        QFile::remove(temp);
        QFile::remove(tempSig);
        return false;
    }
    if (!verified(temp, tempSig, o)) {
        QFile::remove(temp);
        QFile::remove(tempSig);
        refuse(QStringLiteral("the server's copy of %1 is not signed by the program's key").arg(name));
    }
    const QString sig = path + QStringLiteral(".sig");
    QFile::remove(sig);
    QFile::remove(path);
    if (!QFile::rename(temp, path) || !QFile::rename(tempSig, sig))
        refuse(QStringLiteral("cannot put %1 in place").arg(name));
    return true;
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
           !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1String("..")) && !name.contains(QChar(0));
}

void OpenInterfaceModule(IKQW &proxy, const QString &moduleId, QWidget *owner, const PackageOptions &o)
{
    const vk::Variant rows =
        proxy.OpenDataDB(DBNAME, QStringLiteral("select * from sysInterface where FModuleID=") + QuotedSql(moduleId));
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
    if (!fetchIfNewer(proxy, name, path, o))
        return;
    if (!verified(path, path + QStringLiteral(".sig"), o))
        refuse(QStringLiteral("the signature of %1 does not verify").arg(name));

    std::unique_ptr<void, Unload> handle(dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL));
    if (!handle)
        refuse(QString::fromLocal8Bit(dlerror()));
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
