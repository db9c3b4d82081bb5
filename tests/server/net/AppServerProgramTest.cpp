// The appserver program as an operator runs it: it reports where it listens,
// logs connections, sends "SYSUPDATE" to the desktops on SIGUSR1 and stops
// cleanly on Ctrl+C; it listens outside loopback only when told the network is
// trusted; its publishing step signs only the files it is given.
#include "RawPeer.h"
#include "TestKeys.h"

#include "protocol/UpdateManifest.h"
#include "protocol/WireKeys.h"
#include "protocol/XorHex.h"
#include "support/DemoTemplate.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>

namespace {

// A data folder holding the run's demo template, so that the program starts on a
// complete account (a start on an empty folder makes it, which is tested in-process:
// DemoAccountTest, DemoTemplateTest). Without a template the program makes it.
QString StoreFolder(const QTemporaryDir &data)
{
    const QString store = data.path() + "/store";
    QDir().mkpath(store);
    appserver::testing::CopyDemoTemplate(appserver::testing::DemoTemplateRoot(), store);
    return store;
}

// Waits until the program's log holds the pattern; returns the log. A start that
// makes the demo account takes well over ten seconds under a sanitizer on a busy
// machine, so the limit is only there to end a hung run.
QString WaitForLog(QProcess &process, QString &log, const QRegularExpression &pattern, int ms = 120000)
{
    QElapsedTimer timer;
    timer.start();
    while (!pattern.match(log).hasMatch() && timer.elapsed() < ms) {
        process.waitForReadyRead(50);
        log += QString::fromUtf8(process.readAllStandardError());
    }
    return log;
}

TEST(AppServerProgramTest, BroadcastsOnSigusr1AndStopsOnCtrlC)
{
    QTemporaryDir data;
    QProcess process;
    process.start(QStringLiteral(APPSERVER_PATH),
                  {"--listen", "127.0.0.1", "--port", "0", "--data", StoreFolder(data)});
    ASSERT_TRUE(process.waitForStarted());
    QString log;
    const QRegularExpression listening("listening on 127\\.0\\.0\\.1:(\\d+)");
    const auto match = listening.match(WaitForLog(process, log, listening));
    ASSERT_TRUE(match.hasMatch()) << log.toStdString();
    const unsigned short port = match.captured(1).toUShort();

    RawPeer desktop(port);
    desktop.Send("TYPE:DESKTOP;" + XorHexEncode("DBNAME:0001;USERID:u1;LoginUser:u1;", WireKey::Request).toStdString() +
                 "\n");
    ASSERT_TRUE(WaitForLog(process, log, QRegularExpression("message login .* account=0001")).contains("account=0001"));

    ::kill(pid_t(process.processId()), SIGUSR1);
    EXPECT_EQ(desktop.ReadUntil("\n"), "SYSUPDATE\n");

    ::kill(pid_t(process.processId()), SIGINT);
    ASSERT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    log += QString::fromUtf8(process.readAllStandardError());
    EXPECT_TRUE(log.contains("connect 127.0.0.1:")) << log.toStdString();
    EXPECT_TRUE(log.contains("stopped")) << log.toStdString();
}

TEST(AppServerProgramTest, ListensOutsideLoopbackOnlyOnATrustedNetwork)
{
    QTemporaryDir data;
    // Refused before anything is made or bound.
    for (const char *address : {"0.0.0.0", "::", "192.0.2.1"}) {
        QProcess refused;
        refused.start(QStringLiteral(APPSERVER_PATH),
                      {"--listen", address, "--port", "0", "--data", data.path() + "/refused"});
        ASSERT_TRUE(refused.waitForFinished(60000)) << address;
        EXPECT_EQ(refused.exitCode(), 2) << address;
        const QString log = QString::fromUtf8(refused.readAllStandardError());
        EXPECT_TRUE(log.contains(QStringLiteral("refusing to listen on %1").arg(address))) << log.toStdString();
        EXPECT_TRUE(log.contains("--trust-network")) << log.toStdString();
        EXPECT_FALSE(QDir(data.path() + "/refused").exists()) << address;
    }

    // Told so, it listens on every interface (a port of its choice; nothing is sent) and warns.
    QProcess process;
    process.start(QStringLiteral(APPSERVER_PATH),
                  {"--listen", "0.0.0.0", "--trust-network", "--port", "0", "--data", StoreFolder(data)});
    ASSERT_TRUE(process.waitForStarted());
    QString log;
    const QRegularExpression listening("listening on 0\\.0\\.0\\.0:(\\d+)");
    ASSERT_TRUE(listening.match(WaitForLog(process, log, listening)).hasMatch()) << log.toStdString();
    EXPECT_TRUE(log.contains("WARNING: listening on 0.0.0.0 with --trust-network")) << log.toStdString();
    ::kill(pid_t(process.processId()), SIGINT);
    ASSERT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitCode(), 0);
}

// Runs the publishing step; its exit code.
int SignUpdates(const QStringList &arguments, QString &log)
{
    QProcess process;
    process.start(QStringLiteral(APPSERVER_PATH), arguments);
    if (!process.waitForFinished(120000))
        return -1;
    log = QString::fromUtf8(process.readAllStandardError());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(AppServerProgramTest, SignUpdatesPublishesOnlyTheFilesNamed)
{
    QTemporaryDir data, build;
    const auto [privatePem, publicPem] = newKeyPair();
    WriteFile(build.filePath("update.key"), privatePem);
    WriteFile(build.filePath("Sarnet.so"), "sarnet");
    // What any connection can have uploaded into the update folder.
    QDir().mkpath(data.filePath("files"));
    WriteFile(data.filePath("files/Lumeno.so"), "uploaded");

    QString log;
    // Without files, nothing is signed.
    EXPECT_NE(SignUpdates({"--data", data.path(), "--sign-updates", build.filePath("update.key")}, log), 0);
    EXPECT_TRUE(log.contains("name the files")) << log.toStdString();
    ASSERT_EQ(
        SignUpdates(
            {"--sign-updates", build.filePath("update.key"), build.filePath("Sarnet.so"), "--data", data.path()}, log),
        0)
        << log.toStdString();
    EXPECT_EQ(ReadFile(data.filePath("files/Sarnet.so")), "sarnet");
    const auto manifest = VerifyManifest(ReadFile(data.filePath("files/Sarnet.so.manifest")), publicPem);
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->name, "Sarnet.so");
    EXPECT_EQ(manifest->sha256, QCryptographicHash::hash("sarnet", QCryptographicHash::Sha256));
    EXPECT_EQ(QDir(data.filePath("files")).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"Lumeno.so", "Sarnet.so", "Sarnet.so.manifest"}));

    // Publishing again gives a higher version.
    ASSERT_EQ(
        SignUpdates(
            {"--data", data.path(), "--sign-updates", build.filePath("update.key"), build.filePath("Sarnet.so")}, log),
        0);
    const auto again = VerifyManifest(ReadFile(data.filePath("files/Sarnet.so.manifest")), publicPem);
    ASSERT_TRUE(again);
    EXPECT_GT(again->version, manifest->version);
}

} // namespace
