#include "calls/PacketStream.h"

#include "calls/PacketMapping.h"
#include "calls/PartThreads.h"

#include <algorithm>

namespace appserver::calls {

namespace {

// At most this many parts are written at once: a part takes less time than stepping its rows,
// so a few keep up with the query without taking the machine.
int MaxWorkers()
{
    static const int workers = int(std::clamp(std::thread::hardware_concurrency() / 2, 1u, 3u));
    return workers;
}

// Rows [from, to) as a deflated part of the stream (never the last).
void WritePart(const tsql::CompactRows::Slice &rows, const vk::FieldDefs &fields, qsizetype from, qsizetype to,
               bool last, DeflatedPart &part)
{
    try {
        vk::BinaryPacketWriter writer(fields, to - from);
        WritePacketRows(writer, rows, fields, from, to);
        const QByteArray bytes = writer.finish();
        part = DeflatePart(bytes.constData(), bytes.size(), last);
    } catch (...) {
        part.ok = false;
    }
}

bool SameTypes(const vk::FieldDefs &a, const vk::FieldDefs &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].type != b[i].type)
            return false;
    return true;
}

} // namespace

PacketStream::~PacketStream()
{
    join();
}

void PacketStream::join() noexcept
{
    for (std::future<void> &worker : workers_)
        worker.wait();
    workers_.clear();
}

void PacketStream::reset() noexcept
{
    join();
    watching_ = false;
    whole_ = false;
    cut_ = 0;
    keptCut_ = 0;
    rows_ = 0;
    parts_.clear();
}

bool PacketStream::begin(const std::vector<tsql::Column> &columns, int count)
{
    reset();
    if (int(columns.size()) != count)
        return false;
    std::optional<vk::FieldDefs> fields = PacketFieldTypes(columns);
    if (!fields)
        return false;
    fields_ = std::move(*fields);
    watching_ = true;
    return true;
}

void PacketStream::rowsAdded(const tsql::CompactRows &rows, qsizetype count)
{
    if (!watching_ || count <= cut_ || !rows.settled())
        return;
    if (int(workers_.size()) >= MaxWorkers()) {
        workers_.front().wait();
        workers_.pop_front();
    }
    const qsizetype from = cut_;
    auto slice = std::make_shared<const tsql::CompactRows::Slice>(rows.slice(from, count, keptCut_));
    cut_ = count;
    keptCut_ = rows.keptCount();
    parts_.push_back(std::make_unique<DeflatedPart>());
    DeflatedPart *part = parts_.back().get();
    bool queued = false;
    try {
        std::promise<void> done;
        workers_.push_back(done.get_future());
        queued = true;
        PartThreads().Post([slice, fields = fields_, from, count, part, done = std::move(done)]() mutable {
            WritePart(*slice, fields, from, count, false, *part);
            done.set_value();
        });
    } catch (...) {
        if (queued)
            workers_.pop_back();
        // No thread: written here.
        WritePart(*slice, fields_, from, count, false, *part);
    }
}

void PacketStream::end(const tsql::CompactRows &rows, qsizetype count)
{
    if (!watching_ || parts_.empty()) {
        // Too few rows to have started: the caller writes the packet as usual.
        reset();
        return;
    }
    parts_.push_back(std::make_unique<DeflatedPart>());
    WritePart(rows.slice(cut_, count, keptCut_), fields_, cut_, count, true, *parts_.back());
    join();
    rows_ = count;
    whole_ = true;
}

void PacketStream::abandon() noexcept
{
    reset();
}

std::optional<QByteArray> PacketStream::packet(const tsql::ResultSet &result) const
{
    if (!whole_ || result.rowCount() != rows_)
        return std::nullopt;
    const vk::FieldDefs fields = PacketFields(result);
    if (!SameTypes(fields, fields_))
        return std::nullopt;
    vk::BinaryPacketWriter head(fields, {}, false, rows_);
    head.appendRows(QByteArray(), rows_);
    const QByteArray header = head.finish();
    std::vector<DeflatedPart> parts;
    parts.reserve(parts_.size() + 1);
    parts.push_back(DeflatePart(header.constData(), header.size(), false));
    for (const std::unique_ptr<DeflatedPart> &part : parts_)
        parts.push_back(*part);
    return JoinParts(parts);
}

} // namespace appserver::calls
