// Puts the server together over a data folder: the calls the transport
// answers itself, the call set, and the data the calls need on first start.
// The program and the in-process test server both go through here, so they
// serve the same calls.
#pragma once

#include "net/AppServer.h"

#include <QString>

namespace appserver {

// Registers every call and prepares the data folder (created if missing).
// Throws std::runtime_error when the data folder cannot be prepared.
void AssembleServer(AppServer &server, const QString &dataDir);

} // namespace appserver
