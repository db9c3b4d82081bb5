// A blocking loopback client that speaks raw bytes to the server, for the
// protocol's corner cases that a well-behaved client never produces.
#pragma once

#include <poll.h>

#include <asio.hpp>

#include <chrono>
#include <string>
#include <thread>

class RawPeer {
public:
    // receiveBuffer > 0: a small socket receive buffer, so that what the
    // peer does not read soon piles up on the server's side.
    explicit RawPeer(unsigned short port, int receiveBuffer = 0)
        : socket_(io_)
    {
        socket_.open(asio::ip::tcp::v4());
        if (receiveBuffer > 0)
            socket_.set_option(asio::socket_base::receive_buffer_size(receiveBuffer));
        socket_.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
        socket_.non_blocking(true);
    }

    // The socket does not block: a full send buffer (a server that reads slowly, as under a
    // sanitizer) waits until it can write again.
    void Send(const std::string &bytes)
    {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            asio::error_code ec;
            sent += socket_.write_some(asio::buffer(bytes.data() + sent, bytes.size() - sent), ec);
            if (ec == asio::error::would_block || ec == asio::error::try_again) {
                pollfd out{socket_.native_handle(), POLLOUT, 0};
                ::poll(&out, 1, 1000);
            } else if (ec)
                throw asio::system_error(ec, "write");
        }
    }

    // Reads until the text received so far contains the marker or the time is
    // up; returns everything received.
    std::string ReadUntil(const std::string &marker, int ms = 5000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (received_.find(marker) == std::string::npos && std::chrono::steady_clock::now() < end && pollOnce()) {
        }
        return received_;
    }

    // True when the server closes the connection within the time.
    bool Closed(int ms = 5000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end)
            if (!pollOnce())
                return true;
        return false;
    }

    std::string Take()
    {
        std::string text;
        text.swap(received_);
        return text;
    }

private:
    // False once the connection is closed.
    bool pollOnce()
    {
        char buffer[65536];
        asio::error_code error;
        const std::size_t count = socket_.read_some(asio::buffer(buffer), error);
        if (error == asio::error::would_block) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return true;
        }
        if (error)
            return false;
        received_.append(buffer, count);
        return true;
    }

    asio::io_context io_;
    asio::ip::tcp::socket socket_;
    std::string received_;
};
