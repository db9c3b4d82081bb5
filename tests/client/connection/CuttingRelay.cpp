// Relay that splits, merges and cuts the byte streams between client and server.
#include "CuttingRelay.h"

#include <string_view>

namespace tcptest {

// One accepted client and its server connection. Both sockets and the timer run their handlers on
// one strand, so the two io threads never run this pair's handlers together.
struct CuttingRelay::Pair {
    explicit Pair(asio::io_context &io)
        : strand(asio::make_strand(io))
        , client(strand)
        , server(strand)
        , timer(strand)
    {}
    asio::strand<asio::io_context::executor_type> strand;
    asio::ip::tcp::socket client;
    asio::ip::tcp::socket server;
    asio::steady_timer timer;
    // Each direction reuses its own buffer: a new read starts only after the previous piece has
    // been written on, so a buffer is never filled while it is still being sent.
    std::vector<char> fromClient = std::vector<char>(65536);
    std::vector<char> fromServer = std::vector<char>(65536);
    std::string clientTail; // the last client bytes, so a text split over reads is still seen
    // Bytes left, counted over both directions together, before a deliberate cut.
    long budget = 0;
    bool cutting = true;
    // Set once by cut; any handler that runs later sees it and stops.
    bool closed = false;
    // The last phase recognised from client text, kept until another marker arrives.
    Phase phase = Handshake;
};

CuttingRelay::CuttingRelay(std::uint16_t serverPort, int cuts, Limits limits, unsigned seed)
    : acceptor_(io_, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0))
    , serverPort_(serverPort)
    , cutTarget_(cuts)
    , limits_(limits)
    , random_(seed)
{
    // The acceptor was bound to port 0, so the system chose a free loopback port; clients connect
    // to port_.
    port_ = acceptor_.local_endpoint().port();
    accept();
    // Two threads run the handlers; the shared random generator and the trigger lists are locked
    // for this reason.
    for (int i = 0; i < 2; ++i)
        threads_.emplace_back([this] { io_.run(); });
}

CuttingRelay::~CuttingRelay()
{
    // Stopping the context ends both run loops, so the joins return even if connections are still
    // open.
    io_.stop();
    for (auto &thread : threads_)
        thread.join();
}

void CuttingRelay::CutWhenClientSends(std::string text, int times)
{
    // Triggers are read and counted down on the io threads, so they are added under the same lock.
    std::lock_guard guard(randomLock_);
    triggers_.emplace_back(std::move(text), times);
}

void CuttingRelay::RunAndCutWhenClientSends(std::string text, std::function<void()> step)
{
    std::lock_guard guard(randomLock_);
    // A step fires once: pump removes it when its text is seen.
    steps_.emplace_back(std::move(text), std::move(step));
}

int CuttingRelay::random(int low, int high)
{
    // Both bounds are inclusive; random(1, 3) can return 1, 2 or 3.
    std::lock_guard guard(randomLock_);
    return std::uniform_int_distribution<int>(low, high)(random_);
}

void CuttingRelay::accept()
{
    auto pair = std::make_shared<Pair>(io_);
    acceptor_.async_accept(pair->client, [this, pair](const asio::error_code &error) {
        if (error)
            return;
        // Accepting again first lets the next client in while this one is still being connected.
        accept();
        pair->budget = random(1, limits_.MaxBytes);
        // Only cuts already made count here, so pairs accepted before any cut happens may all be
        // cutting.
        pair->cutting = cuts_.load() < cutTarget_;
        asio::error_code ignored;
        pair->server.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), serverPort_), ignored);
        // If the server cannot be reached, the client simply loses its connection and nothing is
        // counted.
        if (ignored) {
            pair->client.close(ignored);
            return;
        }
        // Small pieces must not wait for acknowledgements.
        pair->client.set_option(asio::ip::tcp::no_delay(true), ignored);
        pair->server.set_option(asio::ip::tcp::no_delay(true), ignored);
        if (pair->cutting) {
            pair->timer.expires_after(std::chrono::milliseconds(random(limits_.MinMs, limits_.MaxMs)));
            // cut cancels this timer, so after any other cut the wait ends with an error and cuts
            // nothing.
            pair->timer.async_wait([this, pair](const asio::error_code &error) {
                if (!error)
                    cut(pair, true);
            });
        }
        asio::post(pair->strand, [this, pair] {
            pump(pair, true);
            pump(pair, false);
        });
    });
}

void CuttingRelay::pump(const std::shared_ptr<Pair> &pair, bool fromClient)
{
    if (pair->closed)
        return;
    auto &source = fromClient ? pair->client : pair->server;
    auto &buffer = fromClient ? pair->fromClient : pair->fromServer;
    // A MaxPiece of 2 splits the stream into reads of one or two bytes; zero or less reads as much
    // as the buffer holds.
    const std::size_t piece = limits_.MaxPiece <= 0 ? buffer.size() : std::size_t(random(1, limits_.MaxPiece));
    source.async_read_some(
        asio::buffer(buffer.data(), piece), [this, pair, fromClient](const asio::error_code &error, std::size_t count) {
            // End of stream or an error on either side closes both sides without counting a cut.
            if (error || pair->closed) {
                cut(pair, false);
                return;
            }
            auto &buffer = fromClient ? pair->fromClient : pair->fromServer;
            if (fromClient) {
                pair->clientTail.append(buffer.data(), count);
                bool triggered = false;
                std::function<void()> step;
                {
                    std::lock_guard guard(randomLock_);
                    // Triggers take precedence: when one fires, no step is looked at for this
                    // piece.
                    for (auto &[text, times] : triggers_)
                        if (times > 0 && pair->clientTail.find(text) != std::string::npos) {
                            --times;
                            triggered = true;
                            break;
                        }
                    for (auto it = steps_.begin(); !triggered && it != steps_.end(); ++it)
                        if (pair->clientTail.find(it->first) != std::string::npos) {
                            step = std::move(it->second);
                            steps_.erase(it);
                            break;
                        }
                }
                // The step runs after the lock is released; its cut and the dropped piece count
                // neither as deliberate nor as triggered.
                if (step) {
                    step();
                    pair->clientTail.clear();
                    cut(pair, false);
                    return;
                }
                // Trimming after the search lets a text split over reads match: with "IGE" kept, a
                // next piece "TBUF:" completes "IGETBUF:".
                if (pair->clientTail.size() > 64)
                    pair->clientTail.erase(0, pair->clientTail.size() - 64);
                if (triggered) {
                    ++triggeredCuts_;
                    cut(pair, false);
                    return;
                }
            }
            if (fromClient) {
                // The client's last text tells the phase the transfer is in.
                const std::string_view text(buffer.data(), count);
                // Only the current piece is looked at; when it has several markers, Download wins
                // over Working, and Working over Upload.
                if (text.find("IGETBUF:") != text.npos)
                    pair->phase = Download;
                else if (text.find("VKBUFFOVER;") != text.npos || text.find("LONDBUF") != text.npos)
                    pair->phase = Working;
                else if (text.find("IVKGO") != text.npos || text.find("IVKBUF:") != text.npos)
                    pair->phase = Upload;
            }
            if (pair->cutting) {
                pair->budget -= long(count);
                if (pair->budget <= 0) {
                    // Forward part of the piece, then cut: the peer sees a broken line.
                    const std::size_t part = count / 2;
                    asio::error_code ignored;
                    asio::write(fromClient ? pair->server : pair->client, asio::buffer(buffer.data(), part), ignored);
                    cut(pair, true);
                    return;
                }
            }
            auto &target = fromClient ? pair->server : pair->client;
            asio::async_write(target, asio::buffer(buffer.data(), count),
                              [this, pair, fromClient](const asio::error_code &error, std::size_t) {
                                  if (error) {
                                      cut(pair, false);
                                      return;
                                  }
                                  // The next read in this direction waits until this piece has
                                  // been written.
                                  pump(pair, fromClient);
                              });
        });
}

void CuttingRelay::cut(const std::shared_ptr<Pair> &pair, bool deliberate)
{
    if (pair->closed)
        return;
    pair->closed = true;
    // Cancelling stops the pending timed cut from counting this pair a second time.
    pair->timer.cancel();
    asio::error_code ignored;
    pair->client.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    pair->server.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    pair->client.close(ignored);
    pair->server.close(ignored);
    // Only deliberate cuts raise cuts_, which is what accept compares with the cut target.
    if (deliberate) {
        ++cuts_;
        ++phaseCuts_[pair->phase];
    }
}

} // namespace tcptest
