// Data-interface modules: the package row's file name, the signed-manifest
// check before loading, and the demo's package form shown through module opening.
#include "ModuleFixture.h"
#include "TestKeys.h"

#include "app/SignUpdates.h"
#include "connection/LoginContext.h"
#include "forms/ModalHook.h"
#include "modules/ChildForm.h"
#include "modules/InterfacePackage.h"
#include "runtime/InstalledVersions.h"
#include "print/UnitPub.h"
#include "shell/ModuleOpener.h"
#include "shell/UMain.h"

#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

namespace {

const QString InterfaceModule = QStringLiteral(u"Zelvo0502 数据接口;数据接口");
const QString ConfigurationError = QStringLiteral(u"系统模块Zelvo0502 数据接口配置错误请与系统管理员联系！");

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The demo desktop, the built package to publish, an empty program folder
// holding only the public key, and a per-user folder of its own.
class DataInterface : public ModuleServer {
protected:
    void SetUp() override
    {
        ModuleServer::SetUp();
        const auto [privatePem, publicPem] = newKeyPair();
        writeFile(keys.filePath("signing.key"), privatePem);
        writeFile(program.filePath("update-key.pem"), publicPem);
        saved = PackageSettings();
        PackageSettings() = PackageOptions{program.path(), program.filePath("update-key.pem")};
        files = QDir(server->DataDir()).filePath("files");
        QDir().mkpath(files);
        ASSERT_TRUE(QFile::copy(QStringLiteral(PACKAGE_FILE), build.filePath("DataImport.so")));
    }
    void TearDown() override
    {
        IVK.reset();
        PackageSettings() = saved;
        ModuleServer::TearDown();
    }
    // The publisher's step; `later` dates the stored copy a minute ahead, as a
    // later publication is.
    void publish(bool later = false)
    {
        QString error;
        ASSERT_EQ(
            appserver::SignUpdateFiles(files, {build.filePath("DataImport.so")}, keys.filePath("signing.key"), &error),
            1)
            << error.toStdString();
        if (later) {
            QFile f(files + "/DataImport.so");
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            f.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
        }
    }
    // What any connection can do: store a file under any name, dated later.
    void upload(TKQW &proxy, const QString &name, const QByteArray &bytes)
    {
        writeFile(staging.filePath(name), bytes);
        QFile f(staging.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.setFileTime(QDateTime::currentDateTime().addSecs(3600), QFileDevice::FileModificationTime);
        f.close();
        ASSERT_TRUE(proxy.UpFile(staging.filePath(name), name, QString()));
    }

    QTemporaryDir keys, program, build, staging;
    QString files;
    PackageOptions saved;
};

// What the package's form showed while the hook held it.
struct SeenForm {
    int shown = 0;
    QString title, file, count, handedOver;
    int rows = -1;
};

// Answers the boxes as the fixture does and drives the package's form.
vk::ScopedModalHook formHook(SeenForm &seen, std::vector<QString> &boxes)
{
    return vk::ScopedModalHook([&seen, &boxes](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        if (r.box) {
            boxes.push_back(r.box->text);
            return vk::ModalResult::Ok;
        }
        ++seen.shown;
        seen.title = r.form->windowTitle();
        seen.handedOver = SaveExcelFile;
        r.form->show(); // the form reads the hand-over on showing
        if (auto *file = r.form->findChild<QLabel *>("LFile"))
            seen.file = file->text();
        if (auto *query = r.form->findChild<QPushButton *>("BQuery"))
            query->click();
        if (auto *grid = r.form->findChild<QTableWidget *>("Grid"))
            seen.rows = grid->rowCount();
        if (auto *count = r.form->findChild<QLabel *>("LCount"))
            seen.count = count->text();
        return vk::ModalResult::Ok;
    });
}

} // namespace

TEST(PackageFileName, OnlyABareSharedLibraryNameIsAccepted)
{
    const struct {
        const char *name;
        bool ok;
    } cases[] = {
        {"DataImport.so", true},
        {"a-b_c.1.so", true},
        {"a/b.so", false},
        {"/abs/x.so", false},
        {"../x.so", false},
        {"x..so", false},
        {"a\\b.so", false},
        {"x.dll", false},
        {"x.so.1", false},
        {".so", false},
        {"", false},
        {"x.SO", false},
        // The program's own files are never packages.
        {"Lumeno.so", false},
        {"Sarnet.so", false},
        {"Termb.so", false},
        {"lumeno.so", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsPackageFileName(QString::fromUtf8(c.name)), c.ok) << c.name;
}

TEST_F(DataInterface, TheSignedPackageIsFetchedLoadedAndItsFormShown)
{
    publish();
    Desktop d = NewDesktop();
    IVK = IKQWPtr(d.proxy);
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    SeenForm seen;
    auto formAnswers = formHook(seen, boxes);
    main.ChildExecute(InterfaceModule);
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes.back().toStdString());
    ASSERT_EQ(seen.shown, 1);
    EXPECT_EQ(seen.title, QStringLiteral(u"数据接口"));
    // The form's hint is handed over while it is shown, and only then.
    EXPECT_EQ(seen.handedOver, QStringLiteral("DataImport.xlsx"));
    EXPECT_EQ(seen.file, QStringLiteral(u"文件：DataImport.xlsx"));
    EXPECT_TRUE(SaveExcelFile.isEmpty());
    // Its query went through the server interface.
    const int items = d.proxy->GetVarDB(COMPANIES, "select count(*) from Item").toInt();
    EXPECT_GT(items, 0);
    EXPECT_EQ(seen.rows, items);
    EXPECT_EQ(seen.count, QStringLiteral(u"共 %1 行").arg(items));
    EXPECT_TRUE(QFileInfo::exists(program.filePath("DataImport.so")));
    EXPECT_TRUE(QFileInfo::exists(program.filePath("DataImport.so.manifest")));
    // Its version is the manifest beside it.
    EXPECT_GT(
        InstalledVersions(program.path(), readFile(program.filePath("update-key.pem"))).Of("DataImport.so").version, 0);
    // Nothing stays open, and the busy mark is free again.
    EXPECT_TRUE(main.MdiArea->subWindowList().size() <= 1);
    EXPECT_TRUE(main.BeginBusy());
    main.EndBusy();

    // A local copy changed after it was put in place never loads: the signed
    // copy of its version is put back and loads.
    const QByteArray published = readFile(files + "/DataImport.so");
    {
        QFile f(program.filePath("DataImport.so"));
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("x");
    }
    main.ChildExecute(InterfaceModule);
    EXPECT_EQ(seen.shown, 2);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(readFile(program.filePath("DataImport.so")), published);
}

TEST_F(DataInterface, AWrongSignatureOrABadFileNameOpensNothing)
{
    publish();
    // Signed by another key than the program's.
    const auto [otherPrivate, otherPublic] = newKeyPair();
    writeFile(keys.filePath("signing.key"), otherPrivate);
    publish();
    Desktop d = NewDesktop();
    IVK = IKQWPtr(d.proxy);
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    SeenForm seen;
    auto formAnswers = formHook(seen, boxes);
    main.ChildExecute(InterfaceModule);
    EXPECT_EQ(seen.shown, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes.back(), ConfigurationError);
    // The unverified copy was not kept.
    EXPECT_EQ(QDir(program.path()).entryList(QDir::Files | QDir::Hidden | QDir::AllDirs | QDir::NoDotAndDotDot),
              QStringList{"update-key.pem"});
    EXPECT_TRUE(main.BeginBusy());
    main.EndBusy();

    // A row naming a file outside the program folder is refused before any download.
    for (const char *bad : {"../DataImport.so", "DataImport.dll", "Lumeno.so"}) {
        Sql("DEMOSYS", QStringLiteral("UPDATE sysInterface SET BPLName = '%1' WHERE FModuleID = 'Zelvo0502'")
                           .arg(QString::fromUtf8(bad)));
        boxes.clear();
        main.ChildExecute(InterfaceModule);
        EXPECT_EQ(seen.shown, 0);
        EXPECT_EQ(boxes, std::vector<QString>{ConfigurationError}) << bad;
    }
    // No package row: nothing opens and nothing is said.
    Sql("DEMOSYS", "DELETE FROM sysInterface WHERE FModuleID = 'Zelvo0502'");
    boxes.clear();
    main.ChildExecute(InterfaceModule);
    EXPECT_EQ(seen.shown, 0);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(DataInterface, AnOlderOrOldStyleSignedServerCopyIsRefused)
{
    publish();
    Desktop d = NewDesktop();
    IVK = IKQWPtr(d.proxy);
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    SeenForm seen;
    auto formAnswers = formHook(seen, boxes);
    main.ChildExecute(InterfaceModule);
    ASSERT_EQ(seen.shown, 1);
    const QByteArray first = readFile(files + "/DataImport.so");
    const QByteArray firstManifest = readFile(files + "/DataImport.so.manifest");

    // A later publication is fetched and loaded.
    {
        QFile f(build.filePath("DataImport.so"));
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("v2");
    }
    publish(true);
    main.ChildExecute(InterfaceModule);
    ASSERT_EQ(seen.shown, 2);
    ASSERT_EQ(readFile(program.filePath("DataImport.so")), first + "v2");

    // The first publication uploaded again, with its own manifest.
    upload(*d.proxy, "DataImport.so", first);
    upload(*d.proxy, "DataImport.so.manifest", firstManifest);
    main.ChildExecute(InterfaceModule);
    EXPECT_EQ(seen.shown, 2);
    EXPECT_EQ(boxes, std::vector<QString>{ConfigurationError});
    EXPECT_EQ(readFile(program.filePath("DataImport.so")), first + "v2");

    // A new package that carries only an old detached signature.
    Sql("DEMOSYS", "UPDATE sysInterface SET BPLName = 'Old.so' WHERE FModuleID = 'Zelvo0502'");
    upload(*d.proxy, "Old.so", first);
    upload(*d.proxy, "Old.so.sig", QByteArray(64, 'x'));
    boxes.clear();
    main.ChildExecute(InterfaceModule);
    EXPECT_EQ(seen.shown, 2);
    EXPECT_EQ(boxes, std::vector<QString>{ConfigurationError});
    EXPECT_FALSE(QFileInfo::exists(program.filePath("Old.so")));
}

TEST_F(DataInterface, AClassThePackageDoesNotRegisterOpensNothing)
{
    publish();
    Sql("DEMOSYS", "UPDATE sysInterface SET ClassName = 'TFNoSuchForm' WHERE FModuleID = 'Zelvo0502'");
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    SeenForm seen;
    auto formAnswers = formHook(seen, boxes);
    main.ChildExecute(InterfaceModule);
    EXPECT_TRUE(QFileInfo::exists(program.filePath("DataImport.so"))); // fetched and checked, then unloaded
    EXPECT_EQ(seen.shown, 0);
    EXPECT_TRUE(boxes.empty());
}

namespace {

// Closes the main window inside the read of the module's package row, as a click its wait handles.
class CloseInRowReadKQW : public TKQW {
public:
    vk::Variant OpenDataDB(const QString &db, const QString &sql) override
    {
        if (main && sql.contains(QLatin1String("sysInterface")))
            std::exchange(main, nullptr)->close();
        return TKQW::OpenDataDB(db, sql);
    }
    TFMain *main = nullptr;
};

} // namespace

TEST_F(DataInterface, AMainWindowShutDownWhileThePackageRowIsReadShowsNoForm)
{
    publish();
    auto *proxy = new CloseInRowReadKQW;
    Desktop d = NewDesktop(proxy);
    IVK = IKQWPtr(d.proxy);
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    int forms = 0;
    vk::ScopedModalHook answers([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        if (r.box) {
            boxes.push_back(r.box->text);
            return r.box->buttons == vk::MsgButtons::YesNo ? vk::ModalResult::Yes : vk::ModalResult::Ok;
        }
        ++forms;
        return vk::ModalResult::Cancel;
    });
    proxy->main = &main;
    main.ChildExecute(InterfaceModule);
    EXPECT_EQ(proxy->main, nullptr) << "the package row was not read";
    EXPECT_TRUE(main.ShutDown());
    EXPECT_EQ(forms, 0);
    EXPECT_EQ(boxes, std::vector<QString>{QStringLiteral(u"是否退出系统Y/N?")});
}
