// One short line written and echoed back on a loopback socket, both ends without Nagle: the
// transport's bound for a call, which takes four such exchanges (announce, upload, working word,
// download).
#pragma once

#include <asio.hpp>

#include <chrono>
#include <cstddef>
#include <thread>

namespace bench {

struct LoopbackEcho {
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor{io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
    asio::ip::tcp::socket socket{io};
    std::thread echo;

    LoopbackEcho()
    {
        echo = std::thread([this] {
            asio::ip::tcp::socket peer(io);
            acceptor.accept(peer);
            peer.set_option(asio::ip::tcp::no_delay(true));
            char line[64];
            asio::error_code error;
            for (;;) {
                const std::size_t n = peer.read_some(asio::buffer(line), error);
                if (error || asio::write(peer, asio::buffer(line, n), error) != n)
                    return;
            }
        });
        socket.connect(acceptor.local_endpoint());
        socket.set_option(asio::ip::tcp::no_delay(true));
    }
    ~LoopbackEcho()
    {
        socket.close();
        echo.join();
    }
    // Seconds for `exchanges` lines out and back.
    double run(int exchanges)
    {
        static const char line[] = "IGETBUF:0;\n";
        char back[sizeof line - 1];
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < exchanges; ++i) {
            asio::write(socket, asio::buffer(line, sizeof line - 1));
            asio::read(socket, asio::buffer(back));
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

} // namespace bench
