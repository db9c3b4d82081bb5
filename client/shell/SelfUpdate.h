// The client's update of its own program files from the server's copies: the
// program, Lumeno.so, Sarnet.so, and the ID-card library when it is missing.
// A file is put in place only when its signed manifest on the server verifies
// against the public key shipped with the program, names the file, carries the
// SHA-256 of the downloaded bytes and a version newer than the one installed
// (the manifest kept beside the file, see InstalledVersions.h); time stamps
// decide nothing. The swap never leaves N missing. A program folder the user
// cannot write turns the update off.
#pragma once

#include "runtime/RuntimeFolder.h"

#include <QString>
#include <QStringList>

class IKQW;

struct UpdateOptions {
    QString programDir;    // the folder of the running program
    QString programName;   // the program's file name (AppName)
    QString publicKeyFile; // PEM; missing: nothing is installed
    QString idCardLibrary = QStringLiteral("Termb.so");
    QStringList packages = {QStringLiteral("Lumeno.so"), QStringLiteral("Sarnet.so")};
};

// The running program's options: its folder, AppName, "update-key.pem" beside
// it.
UpdateOptions DefaultUpdateOptions();

// The file names of the program itself, which no data-interface package may take.
bool IsProgramFileName(const QString &name);

// Checks and swaps in the newer files; true when at least one was replaced
// (after saying "系统已更新请重新启动！").
bool UpdateSystemFiles(IKQW &proxy, const UpdateOptions &options = DefaultUpdateOptions());
