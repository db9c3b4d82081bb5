// A reply's packet deflated in parts, each apart (on any thread), and joined into one zlib
// stream: the zlib header, the parts' raw deflate data one after the other (each but the last
// ending on a byte boundary), and the Adler-32 of the whole.
#pragma once

#include <QByteArray>

#include <zlib.h>

#include <optional>
#include <vector>

namespace appserver::calls {

// One part of the stream: its deflated bytes and what the join needs of its plain bytes.
struct DeflatedPart {
    QByteArray deflated;
    uLong check = 0;
    qsizetype size = 0;
    bool ok = false;
};

// Raw deflate of one part at the fastest level; a part other than the last ends on a byte
// boundary (sync flush), so the parts join into one stream.
DeflatedPart DeflatePart(const char *data, qsizetype size, bool last);

// The parts in order as one zlib stream; nothing when a part failed.
std::optional<QByteArray> JoinParts(const std::vector<DeflatedPart> &parts);

} // namespace appserver::calls
