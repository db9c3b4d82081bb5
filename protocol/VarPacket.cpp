// Data packets as byte-array variants: conversions to and from byte strings
// and memory streams, their compression, and the variant arrays that the bill
// batch and bill-data calls carry.
#include "protocol/VarPacket.h"
#include "protocol/WireKeys.h"
#include "protocol/WireWords.h"
#include "protocol/XorHex.h"
#include "protocol/ZLibPro.h"

#include "text/Gb18030.h"

namespace {

const QByteArray StringOpen(WireWord::VarStringOpen);
const QByteArray StringClose(WireWord::VarStringClose);
const QByteArray PacketOpen(WireWord::VarPacketOpen);
const QByteArray PacketClose(WireWord::VarPacketClose);

// Takes the elements between open and close markers from pos onwards; pos
// ends after the last element taken (the rest of the text is what is left).
template <typename Store>
void takeElements(const QByteArray &text, qsizetype &pos, const QByteArray &open, const QByteArray &close, Store store)
{
    for (;;) {
        const qsizetype at = text.indexOf(open, pos);
        if (at < 0)
            return;
        const qsizetype from = at + open.size();
        const qsizetype end = text.indexOf(close, from);
        if (end < 0)
            return; // a truncated element: nothing more can be read
        store(XorHexDecode(QByteArrayView(text).sliced(from, end - from), WireKey::PackedData));
        pos = end + close.size();
    }
}

// Null stays Null; anything that is not a packet, or fails, gives Unassigned.
template <typename Transform>
vk::Variant transformPacket(const vk::Variant &packet, Transform transform)
{
    if (packet.isNull())
        return vk::Variant::null();
    try {
        if (!packet.isBytes())
            return {};
        auto result = transform(packet.toBytes());
        return result ? vk::Variant::fromBytes(*result) : vk::Variant();
    } catch (...) {
        return {};
    }
}

} // namespace

vk::Variant StrToVarBytes(const QByteArray &text)
{
    if (text.isEmpty())
        return vk::Variant::null();
    return vk::Variant::fromBytes(text);
}

QByteArray VarBytesToStr(const vk::Variant &packet)
{
    if (packet.isNullOrUnassigned())
        return {};
    return packet.toBytes();
}

vk::Variant StreamToVar(QBuffer &stream)
{
    try {
        return vk::Variant::fromBytes(stream.data());
    } catch (...) {
        return vk::Variant::fromBytes(QByteArray());
    }
}

void VarToStream(const vk::Variant &packet, QBuffer &stream)
{
    QByteArray bytes;
    try {
        bytes = VarBytesToStr(packet);
    } catch (...) {
        bytes.clear();
    }
    const bool wasOpen = stream.isOpen();
    const auto mode = stream.openMode();
    if (wasOpen)
        stream.close();
    stream.setData(bytes);
    if (wasOpen)
        stream.open(mode);
    stream.seek(0);
}

vk::Variant CompressVar(const vk::Variant &packet)
{
    return transformPacket(packet, ZCompressBytes);
}

vk::Variant DecompressVar(const vk::Variant &packet, qsizetype maxSize)
{
    return transformPacket(packet, [maxSize](QByteArrayView bytes) { return ZDecompressBytes(bytes, maxSize); });
}

namespace {

// The digits go straight behind what text holds: a bill's delta is large, and a copy of
// its digits made only to be appended is as large again.
void AppendXorHex(QByteArray &text, QByteArrayView bytes)
{
    const qsizetype at = text.size();
    text.resize(at + 2 * bytes.size());
    XorHexEncodeTo(bytes, WireKey::PackedData, text.data() + at);
}

} // namespace

void EncodeVarArray(const vk::Variant &array, QByteArray &text)
{
    for (const vk::Variant &element : array.toArray()) {
        if (element.isString()) {
            text += StringOpen;
            AppendXorHex(text, vk::toGb18030(element.toString()));
            text += StringClose;
        } else {
            text += PacketOpen;
            AppendXorHex(text, VarBytesToStr(element));
            text += PacketClose;
        }
    }
}

vk::Variant DecodeVarArray(const QByteArray &text, qsizetype maxSize)
{
    vk::VariantList items;
    qsizetype pos = 0;
    takeElements(text, pos, StringOpen, StringClose,
                 [&](const QByteArray &bytes) { items.append(vk::Variant(vk::fromGb18030(bytes))); });
    takeElements(text, pos, PacketOpen, PacketClose,
                 [&](const QByteArray &bytes) { items.append(DecompressVar(StrToVarBytes(bytes), maxSize)); });
    return vk::Variant::array(items);
}
