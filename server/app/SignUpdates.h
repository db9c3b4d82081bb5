// Publishing client update files: each file the operator names is copied into
// the server's update folder under its own name, with a manifest beside it,
// N + ".manifest" (name, version, SHA-256), signed with the publisher's Ed25519
// key. Nothing else of the folder is signed, so a file that reached the folder
// any other way (an upload) is never published.
#pragma once

#include <QString>
#include <QStringList>

namespace appserver {

// Publishes the files (paths) into the folder with the private key of a PEM
// file. A file's version is the publishing time in seconds since 1970 (UTC),
// and always above the version of its manifest already in the folder.
// Returns the number published, or -1 with the reason; every file is read and
// checked before anything is written.
int SignUpdateFiles(const QString &folder, const QStringList &files, const QString &privateKeyFile, QString *error);

} // namespace appserver
