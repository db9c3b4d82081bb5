// Self-update: a file is swapped in (the old one kept as N2) only when its
// signed manifest verifies, names it, matches its bytes and is newer than the
// installed version; what any connection can upload, and old signature files,
// install nothing; downloads follow no link left in the program folder.
#include "ShellFixture.h"
#include "TestKeys.h"

#include "app/SignUpdates.h"
#include "shell/InstalledVersions.h"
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
        options.stateFolder = state.path();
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
    qint64 installed(const QString &name) const { return InstalledVersions(state.path()).Of(name); }

    QTemporaryDir keys, program, state, staging;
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
    EXPECT_EQ(QDir(program.path()).entryList(QDir::Files | QDir::Hidden | QDir::AllDirs | QDir::NoDotAndDotDot),
              (QStringList{"Lumeno.so", "Lumeno.so2", "Sarnet.so", "Termb.so", "Termb.so.manifest", "update-key.pem",
                           "Zelvo"}));

    // Nothing newer the second time; a read-only folder turns the update off.
    boxes.clear();
    EXPECT_FALSE(UpdateSystemFiles(*d.proxy, options));
    EXPECT_TRUE(boxes.empty());
    QFile::setPermissions(program.path(), QFile::ReadOwner | QFile::ExeOwner);
    if (!FolderWritable(program.path()))
        EXPECT_FALSE(UpdateSystemFiles(*d.proxy, options));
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
