// The data contract of the preview: which pipelines a print's packets feed and
// how details follow the master and the company row follows its dataset.
#include "print/lumeno/PreviewData.h"

#include "dataset/Packet.h"

#include <gtest/gtest.h>

using lumeno::PreviewData;
using vk::DataSet;
using vk::FieldType;
using vk::Variant;

namespace {

// A packet with the given fields (all text) and no rows.
Variant packet(const QStringList &fields)
{
    DataSet ds;
    vk::FieldDefs defs;
    for (const QString &f : fields)
        defs.push_back({f, FieldType::String, 20});
    ds.createDataSet(defs);
    return Variant::fromBytes(ds.data());
}

TEST(PreviewData, PacketsFeedTheirPipelinesUpToDataCount)
{
    PreviewData data;
    const vk::VariantList details{packet({"LTDName"}), packet({"X"}), packet({"Y"})};
    data.load(packet({"VKI"}), details, 0, true);
    EXPECT_EQ(data.detailCount(), 0);
    EXPECT_EQ(data.pipelines().names(), (QStringList{"DBPipeline1", "ppDBPipeline1"}));

    // Stale packets beyond DataCount are not bound.
    data.load(packet({"VKI"}), details, 2, true);
    EXPECT_EQ(data.pipelines().names(), (QStringList{"DBPipeline1", "ppDBPipelin0", "ppDBPipelin1", "ppDBPipeline1"}));
    EXPECT_EQ(data.pipelines().find("ppDBPipelin1"), &data.detail(1));
    EXPECT_EQ(data.detail(1).name, QStringLiteral("CDS1"));
}

TEST(PreviewData, DetailsWithDmasvkiFollowTheMastersVki)
{
    struct Case {
        QStringList master, detail;
        const char *index; // nullptr: not linked
    } cases[] = {
        {{"VKI"}, {"DMASVKI", "FEntryID", "FItem"}, "DMASVKI;FEntryID"},
        {{"VKI"}, {"DMASVKI", "FItem"}, "DMASVKI"},
        {{"FBillNo"}, {"DMASVKI", "FEntryID"}, nullptr},
        {{"VKI"}, {"MASVKI", "FEntryID"}, nullptr},
    };
    for (const Case &c : cases) {
        PreviewData data;
        data.load(packet(c.master), {packet(c.detail)}, 1, true);
        if (!c.index) {
            EXPECT_EQ(data.detail(0).masterSource(), nullptr) << c.detail.join(';').toStdString();
            continue;
        }
        EXPECT_EQ(data.detail(0).masterSource(), &data.master());
        EXPECT_EQ(data.detail(0).masterFields(), QStringLiteral("VKI"));
        EXPECT_EQ(data.detail(0).indexFieldNames(), QString::fromLatin1(c.index));
    }
}

TEST(PreviewData, CompanyRowFollowsTheLastLaterDatasetWithLtd)
{
    const Variant company = packet({"LTDName", "LTDAddr", "VKI"});
    PreviewData data;
    data.load(packet({"FBillNo"}), {packet({"LTD", "A"}), company, packet({"LTD", "B"}), packet({"LTD", "C"})}, 4,
              true);
    EXPECT_EQ(data.detail(1).masterSource(), &data.detail(3)) << "the last dataset with LTD wins";
    EXPECT_EQ(data.detail(1).masterFields(), QStringLiteral("LTD"));
    EXPECT_EQ(data.detail(1).indexFieldNames(), QStringLiteral("VKI"));

    // Without a later dataset with LTD, or without VKI on the company row, nothing is linked.
    data.load(packet({"FBillNo"}), {packet({"LTD"}), company}, 2, true);
    EXPECT_EQ(data.detail(1).masterSource(), nullptr);
    data.load(packet({"FBillNo"}), {packet({"LTDName", "LTDAddr"}), packet({"LTD"})}, 2, true);
    EXPECT_EQ(data.detail(0).masterSource(), nullptr);
    // A company row with LTD itself is not made its own detail.
    data.load(packet({"FBillNo"}), {packet({"LTDName", "LTDAddr", "VKI", "LTD"})}, 1, true);
    EXPECT_EQ(data.detail(0).masterSource(), nullptr);
}

TEST(PreviewData, DamagedPacketIsRefused)
{
    PreviewData data;
    EXPECT_THROW(data.load(Variant::fromBytes("no packet"), {}, 0, true), vk::PacketError);
    EXPECT_THROW(data.load(packet({"VKI"}), {Variant()}, 1, true), vk::PacketError);
}

} // namespace
