// A reply's deflate state is kept per thread and reset between replies: every reply must still
// be zlib's own stream of its bytes at the fastest level, whatever replies went before it.
#include "calls/PacketMapping.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <gtest/gtest.h>
#include <zlib.h>

namespace {

QByteArray ZlibFastest(const QByteArray &bytes)
{
    uLongf size = compressBound(uLong(bytes.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    const int rc = compress2(reinterpret_cast<Bytef *>(out.data()), &size,
                             reinterpret_cast<const Bytef *>(bytes.constData()), uLong(bytes.size()), Z_BEST_SPEED);
    EXPECT_EQ(rc, Z_OK);
    out.truncate(qsizetype(size));
    return out;
}

TEST(PacketDeflate, EveryReplyIsZlibsStreamAfterOthers)
{
    QRandomGenerator random(7);
    // Large, small, empty, repetitive and random replies in turn on one thread.
    QList<QByteArray> replies;
    replies << QByteArray(300000, 'a') << QByteArrayLiteral("x") << QByteArray();
    for (int n : {17, 4096, 70000, 5}) {
        QByteArray b(n, Qt::Uninitialized);
        for (char &c : b)
            c = char(random.bounded(n % 2 ? 256 : 4));
        replies << b;
    }
    replies << replies.front();
    for (const QByteArray &reply : replies) {
        const auto packed = appserver::calls::FastCompress(reply);
        ASSERT_TRUE(packed.has_value());
        EXPECT_EQ(*packed, ZlibFastest(reply)) << reply.size() << " bytes";
    }
}

} // namespace
