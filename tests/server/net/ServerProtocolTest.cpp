// The server's side of the protocol spoken to with raw bytes: resumption
// semantics of a connection number, numbers that are positive and distinct,
// texts split or run together, the error reply when nothing is pending,
// protocol errors that close the connection, and packed arguments bounded by
// the request limit.
#include "RawPeer.h"
#include "support/TestAppServer.h"

#include "net/CallTable.h"
#include "net/Exchange.h"
#include "protocol/CallText.h"
#include "protocol/WireKeys.h"
#include "protocol/XorHex.h"
#include "protocol/ZLibPro.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>

using appserver::Exchange;
using appserver::testing::TestAppServer;

namespace {

TEST(ExchangeTest, ACallTakenBeforeTheLastOneFinishedKnowsItIsNotAlone)
{
    // A client may announce a new request while the last call still runs.
    Exchange exchange(1);
    ASSERT_TRUE(exchange.Announce(0, 1000).StartCall);
    exchange.TakeRequest();
    EXPECT_FALSE(exchange.EarlierCallRunning());
    EXPECT_EQ(exchange.Announce(3, 1000).Held, 0);
    Exchange::Ack ack;
    ASSERT_EQ(exchange.AddChunk(0, "abc", 3, ack), Exchange::ChunkResult::Accepted);
    ASSERT_TRUE(ack.StartCall);
    exchange.TakeRequest();
    EXPECT_TRUE(exchange.EarlierCallRunning());
    exchange.Finish("Result:1;;", false);
    EXPECT_FALSE(exchange.EarlierCallRunning());
}

TEST(ExchangeTest, AnnouncementsResumeOrStartOver)
{
    struct Step {
        const char *What;
        std::int64_t Announce; // -1: a chunk of Chunk bytes instead
        int Chunk;
        std::int64_t ExpectAck;
        bool ExpectStart;
    };
    // One request of 10 bytes, its resumption, its completion, a repeat of
    // the announcement after the last acknowledgement was lost, then a new
    // request once the reply went out in full.
    Exchange exchange(1);
    std::int64_t held = 0;
    const std::vector<Step> steps = {
        {"announce", 10, 0, 0, false},
        {"chunk", -1, 4, 4, false},
        {"announce again after a break", 10, 0, 4, false},
        {"chunk", -1, 6, 10, true},
        {"announce again: ack lost", 10, 0, 10, false},
    };
    for (const Step &step : steps) {
        Exchange::Ack ack;
        if (step.Announce >= 0) {
            ack = exchange.Announce(step.Announce, 1000);
        } else {
            const QByteArray data(step.Chunk, 'x');
            ASSERT_EQ(exchange.AddChunk(held, data.constData(), data.size(), ack), Exchange::ChunkResult::Accepted)
                << step.What;
        }
        held = ack.Held;
        EXPECT_EQ(ack.Held, step.ExpectAck) << step.What;
        EXPECT_EQ(ack.StartCall, step.ExpectStart) << step.What;
    }
    EXPECT_EQ(exchange.TakeRequest().Size(), 10);
    exchange.Finish("Result:1;;", false);
    QByteArray reply;
    std::int64_t count = 0;
    bool last = false;
    ASSERT_TRUE(exchange.ReplyChunk(0, 100, reply, count, last));
    EXPECT_TRUE(last);
    EXPECT_EQ(exchange.Announce(10, 1000).Held, 0); // a new request of the same length
    EXPECT_EQ(exchange.State(), Exchange::Phase::Uploading);

    // Chunks that do not fit are refused, at the wrong offset only re-synced.
    Exchange::Ack ack;
    const QByteArray big(11, 'x');
    EXPECT_EQ(exchange.AddChunk(0, big.constData(), big.size(), ack), Exchange::ChunkResult::Error);
    EXPECT_EQ(exchange.AddChunk(3, big.constData(), 1, ack), Exchange::ChunkResult::Resync);
    // Beyond the size bound: acknowledged whole, answered with the error reply.
    const Exchange::Ack refused = exchange.Announce(5000, 1000);
    EXPECT_TRUE(refused.Refused);
    EXPECT_EQ(refused.Held, 5000);
    std::int64_t size = 0;
    EXPECT_TRUE(exchange.WantReply(size));
    EXPECT_EQ(size, appserver::ErrorReply.size());
}

class ServerProtocolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        appserver::TransportSettings settings;
        settings.RecvBufferSize = 100;
        settings.MaxRequestSize = 1000;
        server = std::make_unique<TestAppServer>(settings);
        server->Calls().Register("Count", [this](const appserver::CallContext &) {
            ++runs;
            return QByteArray("Result:1;;");
        });
        server->Start();
    }

    // Handshake on a fresh socket; returns the number.
    std::string Handshake(RawPeer &peer)
    {
        peer.Send("SERVERSETING;WSARecv");
        peer.Send("BufferSize");
        EXPECT_EQ(peer.ReadUntil("\n"), "100\n");
        peer.Take();
        peer.Send("GetConnDNA");
        const std::string answer = peer.ReadUntil("\n");
        peer.Take();
        EXPECT_EQ(answer.substr(0, 8), WireConst::DnaPrefix);
        return answer.substr(8, answer.size() - 9);
    }

    // Uploads one call text in a single chunk, waits and fetches the reply.
    static std::string RunCall(RawPeer &peer, const QByteArray &callText)
    {
        const std::string payload = ("VKSERVER:" + XorHexEncode(callText, WireKey::Request)).toStdString();
        peer.Send("IVKBUF:" + std::to_string(payload.size()) + "\r\n");
        EXPECT_EQ(peer.ReadUntil("\n"), "IVKGO:0\n");
        peer.Take();
        // The working word answers "VKBUFFOVER;"; the announcement follows
        // when the call is done.
        peer.Send("IVKGO0000000000:" + payload + "IVKGO0000000000;\r\nVKBUFFOVER;");
        for (int i = 0; i < 250; ++i) {
            const std::string got = peer.ReadUntil("LONDBUFF:");
            if (got.find('\n', got.find("LONDBUFF:")) != std::string::npos)
                break;
            peer.ReadUntil("\x01", 20); // the rest of the line
        }
        peer.Take();
        peer.Send("IGETBUF:0;");
        peer.ReadUntil(";\n");
        const std::string text = peer.Take();
        const std::string head = "IVKLO0000000000:", tail = "IVKLO0000000000;\n";
        if (text.size() < head.size() + tail.size() || text.compare(0, head.size(), head) != 0)
            return "no reply: " + text;
        return text.substr(head.size(), text.size() - head.size() - tail.size());
    }

    std::unique_ptr<TestAppServer> server;
    std::atomic<int> runs{0};
};

TEST_F(ServerProtocolTest, NumbersArePositiveDistinctAndUnknownOnesAreReplaced)
{
    std::set<std::string> numbers;
    for (int i = 0; i < 5; ++i) {
        RawPeer peer(server->Port());
        const std::string dna = Handshake(peer);
        EXPECT_GT(std::stoll(dna), 0);
        numbers.insert(dna);
    }
    EXPECT_EQ(numbers.size(), 5u);

    RawPeer peer(server->Port());
    peer.Send("RecConnDNA:12345\r");
    const std::string answer = peer.ReadUntil("\n");
    ASSERT_EQ(answer.substr(0, 3), "Re:");
    EXPECT_GT(std::stoll(answer.substr(3)), 0);
}

TEST_F(ServerProtocolTest, ResumedRequestRunsOnceAndItsReplyComesAgain)
{
    const QByteArray payload = "VKSERVER:" + XorHexEncode("Count();", WireKey::Request);
    const std::string length = std::to_string(payload.size());
    std::string dna;
    {
        RawPeer peer(server->Port());
        dna = Handshake(peer);
        peer.Send("IVKBUF:" + length + "\r\n");
        EXPECT_EQ(peer.ReadUntil("\n"), "IVKGO:0\n");
        peer.Take();
        // Two texts run together: the chunk and the end of the upload.
        peer.Send("IVKGO0000000000:" + payload.toStdString() + "IVKGO0000000000;\r\nVKBUFFOVER;");
        const std::string text = peer.ReadUntil("LONDBUFF:");
        EXPECT_NE(text.find("WAIT\n"), std::string::npos);
        EXPECT_LT(text.find("WAIT\n"), text.find("LONDBUFF:"));
    } // the connection breaks before the download

    RawPeer again(server->Port());
    again.Send("RecConnDNA:" + dna + "\r");
    EXPECT_EQ(again.ReadUntil("\n"), "OK\n");
    again.Take();
    // A client that missed the last acknowledgement announces again: the
    // request is complete, so nothing is uploaded or run a second time.
    again.Send("IVKBUF:" + length + "\r\n");
    EXPECT_EQ(again.ReadUntil("\n"), "IVKGO:" + length + "\n");
    again.Take();
    again.Send("LONDBUF");
    EXPECT_EQ(again.ReadUntil("LONDBUFF:10\n"), "WAIT\nLONDBUFF:10\n");
    again.Take();
    again.Send("IGETBUF:0;");
    EXPECT_EQ(again.ReadUntil(";\n"), "IVKLO0000000000:Result:1;;IVKLO0000000000;\n");
    EXPECT_EQ(runs.load(), 1);

    again.Send("RecClosDNA\n");
    EXPECT_TRUE(again.Closed());
}

// The reply is announced once whichever comes first: the client's ask for it or the end of the
// call; a call that ends before the ask is announced in the ask's answer.
TEST_F(ServerProtocolTest, TheReplyIsAnnouncedWhetherTheCallEndsBeforeOrAfterTheAsk)
{
    std::mutex gate;
    std::atomic<bool> returned{false};
    server->Calls().Register("Gated", [&](const appserver::CallContext &) {
        std::lock_guard wait(gate);
        returned = true;
        return QByteArray("Result:2;;");
    });
    const std::string payload = ("VKSERVER:" + XorHexEncode("Gated();", WireKey::Request)).toStdString();
    for (const bool askFirst : {true, false}) {
        SCOPED_TRACE(askFirst ? "asked while the call runs" : "asked after the call ended");
        RawPeer peer(server->Port());
        Handshake(peer);
        std::unique_lock held(gate);
        returned = false;
        peer.Send("IVKBUF:" + std::to_string(payload.size()) + "\r\n");
        EXPECT_EQ(peer.ReadUntil("\n"), "IVKGO:0\n");
        peer.Take();
        peer.Send("IVKGO0000000000:" + payload + "IVKGO0000000000;\r\n");
        EXPECT_EQ(peer.ReadUntil("\n"), "IVKGO:" + std::to_string(payload.size()) + "\n");
        peer.Take();
        if (askFirst) {
            peer.Send("VKBUFFOVER;");
            EXPECT_EQ(peer.ReadUntil("WAIT\n"), "WAIT\n");
            peer.Take();
            held.unlock();
            EXPECT_EQ(peer.ReadUntil("LONDBUFF:10\n"), "LONDBUFF:10\n");
        } else {
            held.unlock();
            while (!returned)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // The call's end reaches the number a moment after the handler returns.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_EQ(peer.ReadUntil("\n", 100), "");
            peer.Send("VKBUFFOVER;");
            EXPECT_EQ(peer.ReadUntil("LONDBUFF:10\n"), "WAIT\nLONDBUFF:10\n");
        }
        peer.Take();
        peer.Send("IGETBUF:0;");
        EXPECT_EQ(peer.ReadUntil(";\n"), "IVKLO0000000000:Result:2;;IVKLO0000000000;\n");
        // Announced once: nothing follows.
        peer.Take();
        EXPECT_EQ(peer.ReadUntil("\n", 100), "");
    }
}

TEST_F(ServerProtocolTest, WaitingWithNothingPendingGetsTheErrorReply)
{
    RawPeer peer(server->Port());
    Handshake(peer);
    peer.Send("LONDBUF");
    EXPECT_EQ(peer.ReadUntil("LONDBUFF:14\n"), "WAIT\nLONDBUFF:14\n");
    peer.Take();
    peer.Send("IGETBUF:0;");
    EXPECT_EQ(peer.ReadUntil(";\n"), "IVKLO0000000000:Result:Error;;IVKLO0000000000;\n");
}

TEST_F(ServerProtocolTest, ProtocolErrorsCloseTheConnection)
{
    const std::vector<std::vector<std::string>> cases = {
        {"HELLO"},                                                      // no such text
        {"IVKBUF:-4\r\n"},                                              // negative length
        {"IVKBUF:5\r\n", "IVKGO0000000000:123456IVKGO0000000000;\r\n"}, // chunk beyond the total
        {"IGETBUF:0;"},                                                 // no reply to fetch
        {"RecConnDNA:12x\r"},                                           // not a number
    };
    for (const auto &texts : cases) {
        RawPeer peer(server->Port());
        Handshake(peer);
        for (const std::string &text : texts)
            peer.Send(text);
        EXPECT_TRUE(peer.Closed()) << texts.back();
    }
}

TEST_F(ServerProtocolTest, PackedArgumentThatInflatesPastTheRequestLimitIsRefused)
{
    // Both deltas are far below the limit of 1000 on the wire. The first
    // inflates to less and goes on to the call (which fails on it as no
    // packet); the second inflates to 64 KiB and is refused with the error reply.
    const auto update = [](qsizetype inflated) {
        const QByteArray delta = XorHexEncode(*ZCompressBytes(QByteArray(inflated, '\0')), WireKey::PackedData);
        return CallText("UpdateDataDB")
            .arg("DBNAME", QByteArray("ACC"))
            .arg("SQLSTR", QByteArray())
            .arg("Delta", delta)
            .text();
    };
    RawPeer peer(server->Port());
    Handshake(peer);
    EXPECT_EQ(RunCall(peer, update(900)), appserver::WrapReply("Result:0;;").toStdString());
    const QByteArray bomb = update(64 * 1024);
    ASSERT_LT(bomb.size() * 2 + 9, 1000);
    EXPECT_EQ(RunCall(peer, bomb), appserver::ErrorReply.toStdString());
    const auto log = server->LogLines();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string &line) {
        return line.find("UpdateDataDB") != std::string::npos && line.find("request limit") != std::string::npos;
    }));
}

} // namespace
