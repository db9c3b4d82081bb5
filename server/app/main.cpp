// appserver: the reference application server. Listens on 127.0.0.1:4848
// unless told otherwise (outside loopback only with --trust-network), serves
// the call set over the data folder, logs one line per connection and call,
// sends "SYSUPDATE" to every desktop on SIGUSR1 and stops cleanly on Ctrl+C
// (SIGINT) or SIGTERM.
#include "app/ListenAddress.h"
#include "app/ServerAssembly.h"
#include "app/SignUpdates.h"
#include "demo/DemoAccount.h"
#include "net/AppServer.h"
#include "net/ServerMemory.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <string>

namespace {

void usage(std::FILE *out)
{
    std::fprintf(out, "usage: appserver [--listen ADDRESS [--trust-network]] [--port N] [--data DIR] [--buffer BYTES]\n"
                      "                 [--init-demo]\n"
                      "       appserver [--data DIR] --sign-updates KEYFILE FILE...\n"
                      "  --listen  address to listen on (default 127.0.0.1)\n"
                      "  --trust-network  allow a --listen address outside loopback: every connection\n"
                      "             is trusted (no login is checked), so anyone who reaches the port\n"
                      "             runs any SQL and reads and writes any file of the data folder\n"
                      "  --port    TCP port (default 4848)\n"
                      "  --data    data folder (default ./appserver-data)\n"
                      "  --buffer  receive buffer size announced to clients (default 65536)\n"
                      "  --sign-updates KEYFILE FILE...  publish the named files into the data folder's\n"
                      "             \"files\" folder, each with a manifest (name, version, SHA-256)\n"
                      "             signed with the Ed25519 private key (PEM), and exit\n"
                      "  --init-demo  make the demo account's missing databases, even when the\n"
                      "             folder holds others (a folder without databases gets them anyway)\n"
                      "Signals: SIGUSR1 sends \"SYSUPDATE\" to every connected desktop;\n"
                      "SIGINT (Ctrl+C) or SIGTERM stops the server.\n");
}

bool parseNumber(const char *text, long long low, long long high, long long &value)
{
    char *end = nullptr;
    value = std::strtoll(text, &end, 10);
    return end && *end == '\0' && end != text && value >= low && value <= high;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::string address = "127.0.0.1";
    long long port = 4848;
    QString dataDir = QDir::current().filePath(QStringLiteral("appserver-data"));
    appserver::TransportSettings settings;
    bool initDemo = false;
    bool trustNetwork = false;
    QString signKey;
    QStringList signFiles;

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        long long number = 0;
        if (arg == "--help" || arg == "-h") {
            usage(stdout);
            return 0;
        } else if (arg == "--sign-updates" && hasValue) {
            signKey = QString::fromLocal8Bit(argv[++i]);
            // The files to sign follow the key, up to the next option.
            while (i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0)
                signFiles << QString::fromLocal8Bit(argv[++i]);
        } else if (arg == "--init-demo") {
            initDemo = true;
        } else if (arg == "--trust-network") {
            trustNetwork = true;
        } else if (arg == "--listen" && hasValue) {
            address = argv[++i];
        } else if (arg == "--port" && hasValue && parseNumber(argv[i + 1], 0, 65535, number)) {
            port = number;
            ++i;
        } else if (arg == "--data" && hasValue) {
            dataDir = QString::fromLocal8Bit(argv[++i]);
        } else if (arg == "--buffer" && hasValue && parseNumber(argv[i + 1], 61, 64 << 20, number)) {
            settings.RecvBufferSize = number;
            ++i;
        } else {
            std::fprintf(stderr, "appserver: bad argument \"%s\"\n", arg.c_str());
            usage(stderr);
            return 2;
        }
    }

    if (!signKey.isEmpty()) {
        QString error;
        const int count =
            appserver::SignUpdateFiles(QDir(dataDir).filePath(QStringLiteral("files")), signFiles, signKey, &error);
        if (count < 0) {
            std::fprintf(stderr, "appserver: %s\n", error.toLocal8Bit().constData());
            return 1;
        }
        std::fprintf(stderr, "appserver: %d file(s) published\n", count);
        return 0;
    }

    if (!appserver::IsLoopbackAddress(address)) {
        if (!trustNetwork) {
            std::fprintf(stderr,
                         "appserver: refusing to listen on %s: it is not a loopback address, and every connection is\n"
                         "trusted (any client that reaches the port runs any SQL and reads and writes any file of the\n"
                         "data folder). Listen on 127.0.0.1, or add --trust-network on a network you trust.\n",
                         address.c_str());
            return 2;
        }
        std::fprintf(stderr,
                     "appserver: WARNING: listening on %s with --trust-network: every client that reaches the port\n"
                     "runs any SQL and reads and writes any file of the data folder.\n",
                     address.c_str());
    }

    // Signals are taken by sigwait below, so every thread must block them.
    sigset_t waited;
    sigemptyset(&waited);
    sigaddset(&waited, SIGINT);
    sigaddset(&waited, SIGTERM);
    sigaddset(&waited, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &waited, nullptr);

    // Every client holds a socket and its SQL session database files: the
    // hard limit, not the soft default, says how many clients fit.
    appserver::RaiseFileLimit();
    appserver::KeepReplyMemory();
    appserver::AppServer server(settings);
    try {
        QString demoMessage;
        if (initDemo && !appserver::demo::PrepareDemoData(QDir(dataDir).absolutePath(), true, &demoMessage))
            throw std::runtime_error(demoMessage.toStdString());
        if (!demoMessage.isEmpty())
            std::fprintf(stderr, "appserver: %s\n", demoMessage.toLocal8Bit().constData());
        appserver::AssembleServer(server, QDir(dataDir).absolutePath());
        server.Start(address, static_cast<std::uint16_t>(port));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "appserver: %s\n", error.what());
        return 1;
    }

    for (;;) {
        int caught = 0;
        if (sigwait(&waited, &caught) != 0)
            continue;
        if (caught == SIGUSR1) {
            server.BroadcastSysUpdate();
            continue;
        }
        break;
    }
    server.Stop();
    return 0;
}
