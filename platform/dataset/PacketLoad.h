// DataSet's loading of a binary packet without changes: the rows straight into a fresh store
// of the fields' types, without a Variant per value, making the checks of readBinaryPacket on
// the way (throws the same PacketError). One pass: a damaged packet throws and its store is
// dropped, so the loading dataset is never touched.
#pragma once

#include "dataset/Packet.h"
#include "dataset/RecordStore.h"

#include <optional>

namespace vk {

struct BinaryPacketLoad {
    FieldDefs fields;
    RecordStore store;
    qint64 maxAutoInc = 0; // the largest AutoInc value stored; the lowest qint64 when none
};

// Nothing when a row holds a change (Original, Modified, Deleted): such a packet is for
// readBinaryPacket.
std::optional<BinaryPacketLoad> loadPlainBinaryPacket(const QByteArray &bytes);

} // namespace vk
