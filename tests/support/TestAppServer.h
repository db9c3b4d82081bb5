// An appserver inside the test process: 127.0.0.1, a free port, a temporary
// data folder, the same calls and data as the program. Register extra call
// handlers or init steps before Start(); everything stops with the object.
//
//   appserver::testing::TestAppServer server;
//   server.Calls().Register("MyCall", handler);   // optional
//   server.AddInitStep([](const QString &dir) {}); // optional
//   server.Start();
//   connect to 127.0.0.1:server.Port()  (or server.Address())
#pragma once

#include "net/AppServer.h"

#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace appserver::testing {

class TestAppServer {
public:
    explicit TestAppServer(TransportSettings settings = {});
    ~TestAppServer();

    // Extra or replaced call handlers; may be used before and after Start.
    CallTable &Calls() { return server_.Calls(); }
    // Runs after the server is assembled over the data folder, before it listens.
    void AddInitStep(std::function<void(const QString &dataDir)> step);

    // Assembles, runs the init steps and listens. Throws on failure.
    void Start();
    void Stop() { server_.Stop(); }

    quint16 Port() const { return server_.Port(); }
    QString Address() const { return QStringLiteral("127.0.0.1:%1").arg(Port()); }
    QString DataDir() const { return dir_.path(); }
    AppServer &Server() { return server_; }

    // The log lines so far (the server writes nothing to the terminal).
    std::vector<std::string> LogLines() const;

private:
    QTemporaryDir dir_;
    AppServer server_;
    std::vector<std::function<void(const QString &)>> initSteps_;
    mutable std::mutex logLock_;
    std::vector<std::string> log_;
};

} // namespace appserver::testing
