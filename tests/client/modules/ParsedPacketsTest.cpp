// Definition packets decoded once for the same bytes: what comes back is always what the bytes
// hold, however the kept packets come and go.
#include "modules/ParsedPackets.h"

#include <gtest/gtest.h>

namespace {

QByteArray packetBytes(const QString &name, int rows, const QString &text)
{
    vk::Packet p;
    p.fields.push_back(vk::FieldDef(QStringLiteral("FName"), vk::FieldType::String, 40));
    p.fields.push_back(vk::FieldDef(QStringLiteral("FIndex"), vk::FieldType::Integer));
    p.params.append({QStringLiteral("name"), vk::Variant(name)});
    for (int i = 0; i < rows; ++i) {
        vk::PacketRow row;
        row.values = {vk::Variant(text + QString::number(i)), vk::Variant(i)};
        p.rows.push_back(row);
    }
    return vk::writeBinaryPacket(p);
}

void expectSame(const vk::Packet &got, const vk::Packet &want, const QString &what)
{
    SCOPED_TRACE(what.toStdString());
    EXPECT_EQ(got.fields, want.fields);
    ASSERT_EQ(got.params.size(), want.params.size());
    for (qsizetype i = 0; i < got.params.size(); ++i) {
        EXPECT_EQ(got.params[i].first, want.params[i].first);
        EXPECT_TRUE(got.params[i].second == want.params[i].second);
    }
    ASSERT_EQ(got.rows.size(), want.rows.size());
    for (qsizetype r = 0; r < got.rows.size(); ++r) {
        EXPECT_EQ(got.rows[r].state, want.rows[r].state);
        ASSERT_EQ(got.rows[r].values.size(), want.rows[r].values.size());
        for (qsizetype c = 0; c < got.rows[r].values.size(); ++c)
            EXPECT_TRUE(got.rows[r].values[c] == want.rows[r].values[c]) << "row " << r << " column " << c;
    }
}

TEST(ParsedPackets, EveryReadGivesWhatItsBytesHold)
{
    // Packets of the same length that differ in one byte, one that differs in its parameter only,
    // and more packets than are kept, read again and again in an order that brings back packets
    // long dropped, from bytes of their own (not shared with the first read).
    std::vector<QByteArray> packets = {packetBytes(QStringLiteral("a"), 3, QStringLiteral("x")),
                                       packetBytes(QStringLiteral("a"), 3, QStringLiteral("y")),
                                       packetBytes(QStringLiteral("b"), 3, QStringLiteral("x")),
                                       packetBytes(QStringLiteral("a"), 0, QStringLiteral("x"))};
    for (int i = 0; i < 12; ++i)
        packets.push_back(packetBytes(QStringLiteral("m%1").arg(i), i + 1, QStringLiteral(u"名称")));
    ASSERT_EQ(packets[0].size(), packets[1].size());
    const int order[] = {0, 1, 0, 2, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 15, 1, 14, 2, 3, 3};
    for (const int i : order) {
        const QByteArray own(packets[size_t(i)].constData(), packets[size_t(i)].size());
        expectSame(ParsedPacket(vk::Variant::fromBytes(own)), vk::readPacket(own), QStringLiteral("packet %1").arg(i));
    }
    // A packet changed after it was read is read anew.
    QByteArray changed = packets[0];
    changed.replace(QByteArray("x0"), QByteArray("z0"));
    ASSERT_NE(changed, packets[0]);
    expectSame(ParsedPacket(vk::Variant::fromBytes(changed)), vk::readPacket(changed), QStringLiteral("changed"));
}

TEST(ParsedPackets, NoBytesIsNoPacketAndDamagedBytesRaise)
{
    EXPECT_TRUE(ParsedPacket(vk::Variant()).rows.empty());
    EXPECT_TRUE(ParsedPacket(vk::Variant(QStringLiteral("text"))).fields.empty());
    const QByteArray good = packetBytes(QStringLiteral("a"), 2, QStringLiteral("x"));
    const QByteArray cut = good.left(good.size() - 3);
    for (int i = 0; i < 2; ++i)
        EXPECT_THROW(ParsedPacket(vk::Variant::fromBytes(cut)), vk::PacketError);
    expectSame(ParsedPacket(vk::Variant::fromBytes(good)), vk::readPacket(good), QStringLiteral("after the damaged"));
}

} // namespace
