// Self-update: a signed newer file is swapped in (the old one kept as N2), a
// file whose signature does not verify is left alone.
#include "ShellFixture.h"
#include "TestKeys.h"

#include "app/SignUpdates.h"
#include "shell/FileSignature.h"
#include "shell/SelfUpdate.h"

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

} // namespace

TEST_F(ShellServer, SignedFilesAreSwappedInAndTamperedOnesSkipped)
{
    QTemporaryDir program;
    const auto [privatePem, publicPem] = newKeyPair();
    writeFile(program.filePath("update-key.pem"), publicPem);
    writeFile(program.filePath("signing.key"), privatePem);
    writeFile(program.filePath("Lumeno.so"), "old lumeno");
    writeFile(program.filePath("Sarnet.so"), "old sarnet");
    for (const char *name : {"Lumeno.so", "Sarnet.so"}) {
        QFile f(program.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.setFileTime(QDateTime(QDate(2001, 1, 1), QTime(0, 0)), QFileDevice::FileModificationTime);
    }

    const QString files = QDir(server->DataDir()).filePath("files");
    QDir().mkpath(files);
    writeFile(files + "/Lumeno.so", "new lumeno");
    writeFile(files + "/Sarnet.so", "new sarnet");
    QString error;
    const auto stored = QDir(files).entryList(QDir::Files).size(); // with the demo's print templates
    ASSERT_EQ(appserver::SignUpdateFolder(files, program.filePath("signing.key"), &error), stored)
        << error.toStdString();
    writeFile(files + "/Sarnet.so", "evil sarnet"); // changed after signing
    EXPECT_TRUE(VerifyFileSignature("new lumeno", readFile(files + "/Lumeno.so.sig"), publicPem));
    EXPECT_FALSE(VerifyFileSignature("new lumenO", readFile(files + "/Lumeno.so.sig"), publicPem));

    Desktop d = NewDesktop();
    UpdateOptions options;
    options.programDir = program.path();
    options.programName = "Zelvo";
    options.publicKeyFile = program.filePath("update-key.pem");
    EXPECT_TRUE(UpdateSystemFiles(*d.proxy, options));
    EXPECT_EQ(readFile(program.filePath("Lumeno.so")), "new lumeno");
    EXPECT_EQ(readFile(program.filePath("Lumeno.so2")), "old lumeno");
    EXPECT_FALSE(QFileInfo::exists(program.filePath("Lumeno.so3")));
    EXPECT_EQ(readFile(program.filePath("Sarnet.so")), "old sarnet");
    EXPECT_FALSE(QFileInfo::exists(program.filePath("Sarnet.so2")));
    EXPECT_EQ(boxes, (std::vector<QString>{QStringLiteral(u"系统已更新请重新启动！")}));

    // Nothing newer the second time; a read-only folder turns the update off.
    boxes.clear();
    EXPECT_FALSE(UpdateSystemFiles(*d.proxy, options));
    EXPECT_TRUE(boxes.empty());
    QFile::setPermissions(program.path(), QFile::ReadOwner | QFile::ExeOwner);
    if (!FolderWritable(program.path()))
        EXPECT_FALSE(UpdateSystemFiles(*d.proxy, options));
    QFile::setPermissions(program.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
