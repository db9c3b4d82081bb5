// Any bytes from a client, cut into reads at points the input chooses, fed to
// one server connection over a socket pair: no input may crash the parser,
// overrun a buffer or make it stop reading without closing.
#include "net/ClientConnection.h"
#include "net/ServerCore.h"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <thread>

namespace {

struct Harness {
    asio::io_context io;
    asio::executor_work_guard<asio::io_context::executor_type> work{asio::make_work_guard(io)};
    appserver::ServerCore core;
    std::thread thread;
    Harness()
    {
        core.Log.SetSink([](const std::string &) {});
        core.CallPool = std::make_unique<appserver::CallThreads>(1);
        thread = std::thread([this] { io.run(); });
    }
};

// Reads and drops whatever the server sent; false once it closed.
bool drain(int fd)
{
    char buffer[65536];
    for (;;) {
        const ssize_t got = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got == 0)
            return false;
        if (got < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

// Waits until the server took every byte sent (so the next piece is a read of
// its own), draining its answers meanwhile; false once it closed.
bool waitTaken(int serverFd, int clientFd)
{
    for (int round = 0; round < 2000; ++round) {
        if (!drain(clientFd))
            return false;
        int queued = 0;
        if (ioctl(serverFd, FIONREAD, &queued) != 0 || queued == 0)
            return true;
        pollfd wait{clientFd, POLLIN, 0};
        poll(&wait, 1, 1);
    }
    return true; // the server stopped reading without closing: the next bytes join the queue
}

} // namespace

// Byte 0: seed of the read lengths; the rest: what the client sends.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static Harness &harness = *new Harness; // runs until the process ends
    if (size < 1)
        return 0;
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
        return 0;
    asio::ip::tcp::socket socket(harness.io);
    asio::error_code error;
    socket.assign(asio::ip::tcp::v4(), fds[0], error);
    if (error) {
        close(fds[0]);
        close(fds[1]);
        return 0;
    }
    auto connection = std::make_shared<appserver::ClientConnection>(harness.core, std::move(socket));
    connection->Start();
    connection.reset(); // its handlers hold it from here

    std::uint32_t seed = data[0] * 2654435761u + 1;
    const char *bytes = reinterpret_cast<const char *>(data + 1);
    std::size_t left = size - 1;
    bool open = true;
    while (left > 0 && open) {
        seed = seed * 1103515245u + 12345u;
        const std::size_t cut = std::min<std::size_t>(left, 1 + (seed >> 16) % 64);
        if (send(fds[1], bytes, cut, MSG_NOSIGNAL) != ssize_t(cut))
            break;
        bytes += cut;
        left -= cut;
        open = waitTaken(fds[0], fds[1]);
    }
    // The client goes: the server closes its side and frees the connection.
    shutdown(fds[1], SHUT_WR);
    for (int round = 0; round < 2000 && drain(fds[1]); ++round) {
        pollfd wait{fds[1], POLLIN, 0};
        poll(&wait, 1, 1);
    }
    close(fds[1]);
    return 0;
}
