// Self-update: a file is swapped in (the old one kept as N2) only when its
// signed manifest verifies, names it, matches its bytes and is newer than the
// version installed beside it; time stamps decide nothing; what any connection
// can upload, and old signature files, install nothing; downloads follow no
// link left in the program folder.
#include "ShellFixture.h"
#include "TestKeys.h"

#include "app/SignUpdates.h"
#include "runtime/InstalledVersions.h"
#include "shell/SelfUpdate.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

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

void setTime(const QString &path, const QDateTime &when)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
}

// Warnings logged while it lives.
class WarningLog {
public:
    WarningLog() { previous_ = qInstallMessageHandler(&WarningLog::handler); }
    ~WarningLog() { qInstallMessageHandler(previous_); }
    static QStringList &lines()
    {
        static QStringList seen;
        return seen;
    }

private:
    static void handler(QtMsgType, const QMessageLogContext &, const QString &text) { lines() << text; }
    QtMessageHandler previous_ = nullptr;
};

// A program folder with old copies of the program files, the publisher's key
// made for the run, and a per-user folder of its own.
class SelfUpdate : public ShellServer {
protected:
    void SetUp() override
    {
        ShellServer::SetUp();
        const auto [privatePem, publicPem] = newKeyPair();
        writeFile(keys.filePath("signing.key"), privatePem);
        writeFile(program.filePath("update-key.pem"), publicPem);
        for (const char *name : {"Zelvo", "Lumeno.so", "Sarnet.so"}) {
            writeFile(program.filePath(name), QByteArray("old ") + name);
            setTime(program.filePath(name), QDateTime(QDate(2001, 1, 1), QTime(0, 0)));
        }
        files = QDir(server->DataDir()).filePath("files");
        QDir().mkpath(files);
        options.programDir = program.path();
        options.programName = "Zelvo";
        options.publicKeyFile = program.filePath("update-key.pem");
    }
    // The publisher's step: the file made in a folder of its own, then published.
    void publish(const QString &name, const QByteArray &bytes, int minutesLater = 0)
    {
        QTemporaryDir build;
        writeFile(build.filePath(name), bytes);
        QString error;
        ASSERT_EQ(appserver::SignUpdateFiles(files, {build.filePath(name)}, keys.filePath("signing.key"), &error), 1)
            << error.toStdString();
        if (minutesLater)
            setTime(files + "/" + name, QDateTime::currentDateTime().addSecs(60 * minutesLater));
    }
    // What any logged-in connection can do: store a file under any name, with a later time.
    void upload(Desktop &d, const QString &name, const QByteArray &bytes)
    {
        writeFile(staging.filePath(name), bytes);
        setTime(staging.filePath(name), QDateTime::currentDateTime().addSecs(3600));
        ASSERT_TRUE(d.proxy->UpFile(staging.filePath(name), name, QString()));
    }
    qint64 installed(const QString &name) const
    {
        return InstalledVersions(program.path(), readFile(program.filePath("update-key.pem"))).Of(name).version;
    }

    QTemporaryDir keys, program, staging;
    QString files;
    UpdateOptions options;
};

} // namespace

TEST_F(SelfUpdate, SignedFilesAreSwappedInAndOthersSkipped)
{
    publish("Lumeno.so", "new lumeno");
    publish("Sarnet.so", "new sarnet");
    publish("Termb.so", "card library");
    writeFile(files + "/Sarnet.so", "evil sarnet"); // changed after publishing

    Desktop d = NewDesktop();
    EXPECT_TRUE(UpdateSystemFiles(*d.proxy, options));
    EXPECT_EQ(readFile(program.filePath("Lumeno.so")), "new lumeno");
    EXPECT_EQ(readFile(program.filePath("Lumeno.so2")), "old Lumeno.so");
    EXPECT_FALSE(QFileInfo::exists(program.filePath("Lumeno.so3")));
    EXPECT_GT(installed("Lumeno.so"), 0);
    EXPECT_EQ(readFile(program.filePath("Sarnet.so")), "old Sarnet.so");
    EXPECT_FALSE(QFileInfo::exists(program.filePath("Sarnet.so2")));
    EXPECT_EQ(installed("Sarnet.so"), 0);
    // The missing card library is fetched, without a replacement of its own.
    EXPECT_EQ(readFile(program.filePath("Termb.so")), "card library");
    EXPECT_EQ(boxes, (std::vector<QString>{QStringLiteral(u"系统已更新请重新启动！")}));
    // Nothing is left of the downloads but the installed files and the N2 copy.
    // The installed versions are the manifests beside the files.
    EXPECT_EQ(QDir(program.path()).entryList(QDir::Files | QDir::Hidden | QDir::AllDirs | QDir::NoDotAndDotDot),
              (QStringList{"Lumeno.so", "Lumeno.so.manifest", "Lumeno.so2", "Sarnet.so", "Termb.so",
                           "Termb.so.manifest", "update-key.pem", "Zelvo"}));

    // Nothing newer the second time; a read-only folder turns the update off.
    boxes.clear();
    EXPECT_FALSE(UpdateSystemFiles(*d.proxy, options));
    EXPECT_TRUE(boxes.empty());
    QFile::setPermissions(program.path(), QFile::ReadOwner | QFile::ExeOwner);
    if (!FolderWritable(program.path())) {
        EXPECT_FALSE(UpdateSystemFiles(*d.proxy, options));
    }
    QFile::setPermissions(program.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(SelfUpdate, WhatAConnectionUploadsInstallsNothing)
{
    Desktop d = NewDesktop();
    publish("Lumeno.so", "signed lumeno");
    publish("Sarnet.so", "sarnet 1");
    const QByteArray lumenoManifest = readFile(files + "/Lumeno.so.manifest");
    const QByteArray sarnet1Manifest = readFile(files + "/Sarnet.so.manifest");
    ASSERT_TRUE(UpdateSystemFiles(*d.proxy, options));
    publish("Sarnet.so", "sarnet 2", 1);
    ASSERT_TRUE(UpdateSystemFiles(*d.proxy, options));
    ASSERT_EQ(readFile(program.filePath("Sarnet.so")), "sarnet 2");
    boxes.clear();

    // Another file's signed bytes and manifest under the program's name.
    upload(d, "Zelvo", "signed lumeno");
    upload(d, "Zelvo.manifest", lumenoManifest);
    // The older signed Sarnet.so again, with its own manifest.
    upload(d, "Sarnet.so", "sarnet 1");
    upload(d, "Sarnet.so.manifest", sarnet1Manifest);
    // A file dropped into the folder while the publisher publishes another one.
    upload(d, "Lumeno.so", "evil lumeno");
    publish("Dravik", "designer");
    EXPECT_EQ(readFile(files + "/Lumeno.so.manifest"), lumenoManifest);

    EXPECT_FALSE(UpdateSystemFiles(*d.proxy, options));
    EXPECT_EQ(readFile(program.filePath("Zelvo")), "old Zelvo");
    EXPECT_EQ(readFile(program.filePath("Sarnet.so")), "sarnet 2");
    EXPECT_EQ(readFile(program.filePath("Lumeno.so")), "signed lumeno");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(SelfUpdate, AnOldSignatureFileIsRefusedAndSaidSo)
{
    Desktop d = NewDesktop();
    upload(d, "Termb.so", "card library");
    upload(d, "Termb.so.sig", QByteArray(64, 'x'));
    WarningLog log;
    EXPECT_FALSE(UpdateSystemFiles(*d.proxy, options));
    EXPECT_FALSE(QFileInfo::exists(program.filePath("Termb.so")));
    const QStringList said = WarningLog::lines().filter("--sign-updates");
    ASSERT_EQ(said.size(), 1) << WarningLog::lines().join('\n').toStdString();
    EXPECT_TRUE(said.front().contains("Termb.so.sig")) << said.front().toStdString();
}

TEST_F(SelfUpdate, DownloadsFollowNoLinkInTheProgramFolder)
{
    publish("Termb.so", "card library");
    publish("Sarnet.so", "new sarnet");
    QTemporaryDir elsewhere;
    for (const char *name : {"Termb.so2", "Termb.so3", "Sarnet.so2", "Sarnet.so3"}) {
        writeFile(elsewhere.filePath(name), "precious");
        ASSERT_TRUE(QFile::link(elsewhere.filePath(name), program.filePath(name)));
    }
    Desktop d = NewDesktop();
    EXPECT_TRUE(UpdateSystemFiles(*d.proxy, options));
    for (const char *name : {"Termb.so2", "Termb.so3", "Sarnet.so2", "Sarnet.so3"})
        EXPECT_EQ(readFile(elsewhere.filePath(name)), "precious") << name;
    EXPECT_FALSE(QFileInfo(program.filePath("Termb.so")).isSymLink());
    EXPECT_EQ(readFile(program.filePath("Termb.so")), "card library");
    EXPECT_EQ(readFile(program.filePath("Sarnet.so")), "new sarnet");
}

// A copy stamped ten years ahead installs (it is signed), but its time decides
// nothing: the next publication is fetched as usual.
TEST_F(SelfUpdate, AFileStampedYearsAheadDoesNotHoldBackTheNextPublication)
{
    Desktop d = NewDesktop();
    publish("Sarnet.so", "sarnet 1");
    // What anyone who may store files can do to the stored copy's time.
    setTime(files + "/Sarnet.so", QDateTime::currentDateTime().addYears(10));
    setTime(files + "/Sarnet.so.manifest", QDateTime::currentDateTime().addYears(10));
    ASSERT_TRUE(UpdateSystemFiles(*d.proxy, options));
    ASSERT_EQ(readFile(program.filePath("Sarnet.so")), "sarnet 1");
    EXPECT_LT(QFileInfo(program.filePath("Sarnet.so")).lastModified(), QDateTime::currentDateTime().addDays(1));

    publish("Sarnet.so", "sarnet 2");
    EXPECT_TRUE(UpdateSystemFiles(*d.proxy, options));
    EXPECT_EQ(readFile(program.filePath("Sarnet.so")), "sarnet 2");
    // The same version again is no update.
    boxes.clear();
    EXPECT_FALSE(UpdateSystemFiles(*d.proxy, options));
    EXPECT_TRUE(boxes.empty());
}

// The installed version lies beside the file, so a user who never updated (no
// per-user record at all) refuses an older signed copy as well.
TEST_F(SelfUpdate, EveryUserOfTheFolderRefusesAnOlderSignedCopy)
{
    Desktop d = NewDesktop();
    publish("Sarnet.so", "sarnet 1");
    const QByteArray firstManifest = readFile(files + "/Sarnet.so.manifest");
    ASSERT_TRUE(UpdateSystemFiles(*d.proxy, options));
    publish("Sarnet.so", "sarnet 2");
    ASSERT_TRUE(UpdateSystemFiles(*d.proxy, options));
    ASSERT_EQ(readFile(program.filePath("Sarnet.so")), "sarnet 2");
    const qint64 second = installed("Sarnet.so");
    ASSERT_GT(second, 0);

    upload(d, "Sarnet.so", "sarnet 1");
    upload(d, "Sarnet.so.manifest", firstManifest);
    // Another user of the same program folder, with a home of its own.
    QTemporaryDir newUser;
    const QByteArray home = qgetenv("HOME"), data = qgetenv("XDG_DATA_HOME");
    qputenv("HOME", QFile::encodeName(newUser.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(newUser.filePath("data")));
    boxes.clear();
    const bool replaced = UpdateSystemFiles(*d.proxy, options);
    qputenv("HOME", home);
    if (data.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", data);
    EXPECT_FALSE(replaced);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(readFile(program.filePath("Sarnet.so")), "sarnet 2");
    EXPECT_EQ(installed("Sarnet.so"), second);
}
