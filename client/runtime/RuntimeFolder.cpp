// The run-time folder (see RuntimeFolder.h).
#include "runtime/RuntimeFolder.h"

#include "runtime/InstalledVersions.h"

#include <QCoreApplication>
#include <QFile>

#include <unistd.h>

bool FolderWritable(const QString &folder)
{
    // access tests write permission for the real user. A missing folder also answers false.
    return ::access(QFile::encodeName(folder).constData(), W_OK) == 0;
}

QString RuntimeFolder()
{
    const QString program = QCoreApplication::applicationDirPath();
    // Falls back to the per-user folder when the program folder is not writable.
    return FolderWritable(program) ? program : UserStateFolder();
}
