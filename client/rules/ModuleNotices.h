// The notices of a document action, sent to the other desktops once its
// batch succeeded: one line per module.
#pragma once

#include <QString>

#include <functional>

class TVKTCPClient;

// The lines of Notices (each ending "\r"; a last line without it is not
// sent) that name a module no earlier line named, sent from the last kept to
// the first, each followed by ";", through send.
void SendModuleNotices(const QString &Notices, const std::function<void(const QString &)> &send);
// The same through the desktop lines of the transport (the program's own when null).
void SendModuleNotices(const QString &Notices, TVKTCPClient *tcp = nullptr);
