// Fuzzes a packet loader (binary or XML, chosen at build time): any bytes either load or raise
// PacketError; what loads must save and load again to the same rows. The binary form is also
// loaded through DataSet::setData's direct path, which must agree with the value-by-value reader.
#include "dataset/DataSet.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace vk;

namespace {
[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "round trip failed: %s\n", what);
    std::abort();
}

// setData on the bytes: the rows saved again, or nothing when it refused them.
bool loadDirect(const QByteArray &bytes, QByteArray &saved)
{
    DataSet ds;
    try {
        ds.setData(bytes);
    } catch (const PacketError &) {
        return false;
    }
    saved = ds.data();
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    QByteArray direct;
    const bool directLoaded = !FUZZ_XML && !looksLikeXmlPacket(bytes) && loadDirect(bytes, direct);
    Packet p;
    try {
        p = FUZZ_XML ? readXmlPacket(bytes) : readBinaryPacket(bytes);
    } catch (const PacketError &) {
        if (directLoaded)
            fail("setData took bytes the reader refuses");
        return 0;
    }
    try {
        (void)deltaChanges(p);
    } catch (const PacketError &) {
    }
    DataSet ds;
    try {
        ds.loadPacket(p);
    } catch (const PacketError &) {
        if (directLoaded)
            fail("setData took a packet loadPacket refuses");
        return 0;
    }
    if (!FUZZ_XML && !looksLikeXmlPacket(bytes) && (!directLoaded || direct != ds.data()))
        fail("setData and the reader disagree");
    // Whatever loaded must survive both forms unchanged.
    try {
        const QByteArray bin = ds.data();
        DataSet again;
        again.setData(bin);
        if (again.data() != bin)
            fail("binary form changed on a second trip");
        DataSet viaXml;
        viaXml.setData(ds.xmlData());
        if (viaXml.data() != bin)
            fail("XML form changed the rows");
    } catch (const std::exception &e) {
        fail(e.what());
    }
    return 0;
}
