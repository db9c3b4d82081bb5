// The packet of a query's first result set, written and deflated in parts while SQLite still
// steps its later rows: on a big list most of the packet is ready when the last row is read.
// The header (field sizes, row count) waits for the end; the join is the same zlib stream as
// CompressedPacketOf gives.
#pragma once

#include "calls/DeflateParts.h"
#include "dataset/Packet.h"
#include "tsql/RowsObserver.h"

#include <QByteArray>

#include <deque>
#include <future>
#include <memory>
#include <optional>
#include <vector>

namespace appserver::calls {

class PacketStream final : public tsql::RowsObserver {
public:
    PacketStream() = default;
    ~PacketStream() override;
    PacketStream(const PacketStream &) = delete;
    PacketStream &operator=(const PacketStream &) = delete;

    bool begin(const std::vector<tsql::Column> &columns, int count) override;
    void rowsAdded(const tsql::CompactRows &rows, qsizetype count) override;
    void end(const tsql::CompactRows &rows, qsizetype count) override;
    void abandon() noexcept override;

    // The compressed packet of the result set the stream watched to its end (the batch's first);
    // nothing when it watched none, or not all of it: the caller writes the packet itself.
    std::optional<QByteArray> packet(const tsql::ResultSet &result) const;

private:
    void join() noexcept;
    void reset() noexcept;

    vk::FieldDefs fields_; // the types the rows are written by
    bool watching_ = false;
    bool whole_ = false;    // end() came with parts written
    qsizetype cut_ = 0;     // rows handed out so far
    qsizetype keptCut_ = 0; // kept values of those rows
    qsizetype rows_ = 0;    // rows at end()
    // The parts in row order; the workers fill theirs, the last is the tail end() writes.
    std::vector<std::unique_ptr<DeflatedPart>> parts_;
    std::deque<std::future<void>> workers_; // the parts under way, oldest first
};

} // namespace appserver::calls
