// The single place where the call set and the demo data are plugged in.
#include "app/ServerAssembly.h"

#include "net/CoreCalls.h"

#include <QDir>

#include <stdexcept>

namespace appserver {

void AssembleServer(AppServer &server, const QString &dataDir)
{
    if (!QDir().mkpath(dataDir))
        throw std::runtime_error("cannot create the data folder " + dataDir.toStdString());

    // Data first: the demo account's databases, made on first start.
    // (server/demo plugs in here.)

    RegisterCoreCalls(server.Calls());
    // The proxy's call set over the account databases.
    // (server/calls plugs in here; it may replace the core calls.)
}

} // namespace appserver
