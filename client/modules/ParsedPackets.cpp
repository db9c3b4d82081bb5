// Decoded definition packets kept by their bytes (see ParsedPackets.h).
#include "modules/ParsedPackets.h"

#include <array>

namespace {

struct Kept {
    QByteArray bytes;
    vk::Packet packet;
};

// A list opening decodes two (its operations and its columns); a few more cover moving between
// modules. The oldest goes first.
constexpr std::size_t KeptPackets = 8;

} // namespace

vk::Packet ParsedPacket(const vk::Variant &v)
{
    if (!v.isBytes())
        return vk::Packet{};
    const QByteArray bytes = v.toBytes();
    thread_local std::array<Kept, KeptPackets> kept;
    thread_local std::size_t next = 0;
    for (const Kept &k : kept)
        if (!k.bytes.isNull() && k.bytes == bytes)
            return k.packet;
    vk::Packet packet = vk::readPacket(bytes);
    kept[next] = {bytes, packet};
    next = (next + 1) % KeptPackets;
    return packet;
}
