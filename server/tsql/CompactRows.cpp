/*
 * Stores a result set's rows as one flat run of cells, row after row. The cells sit in blocks that
 * stay where they are once the first block has reached full size. Text bytes, blob bytes and wide
 * exact values are copied into byte chunks that grow, and any other value is kept in a side vector
 * of Values that cells point to by index. Each add method builds one cell and pushes it: push
 * calls grow() when the current block is full, and store() takes bytes from the current chunk.
 * value() and Slice turn cells back into Values, a copy stores every byte again, and a move hands
 * the blocks and chunks over.
 */
#include "tsql/CompactRows.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace appserver::tsql {

CompactRows::CompactRows(const CompactRows &other)
    : columns_(other.columns_)
    , kept_(other.kept_)
{
    // Cells are pushed one by one into fresh blocks, and the bytes of each Text, Blob and
    // out-of-cell Exact cell are stored again in this object's chunks, so the copy points into
    // nothing of the original's.
    for (qsizetype i = 0; i < other.count_; ++i) {
        Cell c = other.blocks_[size_t(i / BlockCells)][size_t(i % BlockCells)];
        if (c.kind == Kind::Text || c.kind == Kind::Blob)
            c.data = store(c.data, c.size);
        else if (c.kind == Kind::Exact && !(c.size & InlineExact))
            c.data = store(c.data, sizeof(__int128));
        push(c);
    }
}

CompactRows &CompactRows::operator=(const CompactRows &other)
{
    // The temporary copy is move-assigned, and take() frees the old blocks and chunks by replacing
    // them.
    if (this != &other)
        *this = CompactRows(other);
    return *this;
}

CompactRows::Block CompactRows::allocate(qsizetype cells)
{
    // Cells are plain data: the storage is not filled before the cells are written.
    return Block(static_cast<Cell *>(::operator new(size_t(cells) * sizeof(Cell))));
}

void CompactRows::grow()
{
    // The first block starts with 16 cells and doubles (16, 32, and so on up to 8192), copying its
    // cells each time. Until it is full size, cell addresses change, which is why slice() waits
    // for settled().
    if (blocks_.size() == 1 && firstCapacity_ < BlockCells) {
        // The first block grows as needed (most results are a few rows), the others are whole.
        const qsizetype capacity = std::min(2 * firstCapacity_, BlockCells);
        Block bigger = allocate(capacity);
        std::memcpy(static_cast<void *>(bigger.get()), blocks_.front().get(), size_t(count_) * sizeof(Cell));
        blocks_.front() = std::move(bigger);
        firstCapacity_ = capacity;
        next_ = blocks_.front().get() + count_;
        end_ = blocks_.front().get() + capacity;
        return;
    }
    // Every block after the first has BlockCells cells from the start.
    const qsizetype capacity = blocks_.empty() ? 16 : BlockCells;
    if (blocks_.empty())
        firstCapacity_ = capacity;
    blocks_.push_back(allocate(capacity));
    next_ = blocks_.back().get();
    end_ = next_ + capacity;
}

void CompactRows::take(CompactRows &other) noexcept
{
    columns_ = std::exchange(other.columns_, 0);
    count_ = std::exchange(other.count_, 0);
    blocks_ = std::move(other.blocks_);
    // Clearing the moved-from vectors makes sure the other object is left empty.
    other.blocks_.clear();
    firstCapacity_ = std::exchange(other.firstCapacity_, 0);
    next_ = std::exchange(other.next_, nullptr);
    end_ = std::exchange(other.end_, nullptr);
    chunks_ = std::move(other.chunks_);
    other.chunks_.clear();
    free_ = std::exchange(other.free_, nullptr);
    left_ = std::exchange(other.left_, 0);
    chunkSize_ = std::exchange(other.chunkSize_, 0);
    kept_ = std::move(other.kept_);
    other.kept_.clear();
}

void CompactRows::addInt(qint64 v)
{
    Cell c;
    c.kind = Kind::Int;
    c.integer = v;
    push(c);
}

void CompactRows::addFloat(double v)
{
    Cell c;
    c.kind = Kind::Float;
    c.real = v;
    push(c);
}

const char *CompactRows::store(const char *data, qsizetype size)
{
    if (size > left_) {
        // When the bytes do not fit, a new chunk is taken: 4096 bytes first, then doubling up to
        // ChunkBytes (4096, 8192, and so on up to 262144). A longer value gets a chunk of its own
        // size, and whatever was left in the old chunk goes unused.
        const qsizetype last = chunks_.empty() ? 0 : chunkSize_;
        chunkSize_ = std::clamp<qsizetype>(2 * last, 4096, ChunkBytes);
        const qsizetype chunk = std::max(chunkSize_, size);
        chunks_.push_back(std::make_unique_for_overwrite<char[]>(size_t(chunk)));
        free_ = chunks_.back().get();
        left_ = chunk;
    }
    char *at = free_;
    // For size 0 nothing is copied, so a null data pointer (SQLite's empty blob) is never read.
    if (size > 0)
        std::memcpy(at, data, size_t(size));
    free_ += size;
    left_ -= size;
    return at;
}

void CompactRows::addText(const char *utf8, qsizetype size)
{
    // The size has to fit the cell's quint32. Text that would not come back the same through
    // fromUtf8 is kept as its QString Value, so value() gives what the row form holds.
    if (size > std::numeric_limits<quint32>::max() || !keepsUtf8(utf8, size))
        return addValue(Value(QString::fromUtf8(utf8, size)));
    Cell c;
    c.kind = Kind::Text;
    c.size = quint32(size);
    c.data = store(utf8, size);
    push(c);
}

void CompactRows::addBlob(const char *data, qsizetype size)
{
    if (size > std::numeric_limits<quint32>::max())
        return addValue(Value(QByteArray(data, size)));
    Cell c;
    c.kind = Kind::Blob;
    c.size = quint32(size);
    c.data = store(data, size);
    push(c);
}

void CompactRows::addExact(__int128 scaled, int scale)
{
    Cell c;
    c.kind = Kind::Exact;
    // The scale sits in size, with the high bit InlineExact as a flag. For example, 123.45 comes
    // as scaled 12345 with scale 2; it fits in a qint64, so it stays in the cell.
    c.size = quint32(scale);
    // Most numbers fit the cell itself: no bytes to store for them.
    if (scaled >= std::numeric_limits<qint64>::min() && scaled <= std::numeric_limits<qint64>::max()) {
        c.size |= InlineExact;
        c.integer = qint64(scaled);
    } else {
        // Otherwise the 16 raw bytes go into a chunk, and plainValue copies them back out.
        c.data = store(reinterpret_cast<const char *>(&scaled), sizeof scaled);
    }
    push(c);
}

void CompactRows::addValue(const Value &v)
{
    // A null Value becomes a Null cell, not a kept Value.
    if (v.isNull())
        return addNull();
    Cell c;
    c.kind = Kind::Kept;
    c.at = qint64(kept_.size());
    kept_.push_back(v);
    push(c);
}

Value CompactRows::value(const Cell &c) const
{
    return c.kind == Kind::Kept ? kept_[size_t(c.at)] : plainValue(c);
}

Value CompactRows::plainValue(const Cell &c)
{
    switch (c.kind) {
    case Kind::Null: return Value();
    case Kind::Int: return Value(c.integer);
    case Kind::Float: return Value(c.real);
    case Kind::Text: return Value(QString::fromUtf8(c.data, c.size));
    // SQLite gives no pointer for an empty blob, and the row form holds a null byte array.
    case Kind::Blob: return Value(c.size == 0 ? QByteArray() : QByteArray(c.data, c.size));
    case Kind::Exact: {
        if (c.size & InlineExact)
            return Value::exact(c.integer, int(c.size & ~InlineExact));
        __int128 scaled;
        std::memcpy(&scaled, c.data, sizeof scaled);
        return Value::exact(scaled, int(c.size));
    }
    case Kind::Kept: break;
    }
    return Value();
}

CompactRows::Slice CompactRows::slice(qsizetype from, qsizetype to, qsizetype keptFrom) const
{
    Slice s;
    s.columns_ = columns_;
    if (to <= from || columns_ <= 0)
        return s;
    // Finds the first and last block the rows touch. With 4 columns and rows [3000, 5000), the
    // cells run from 12000 to 19999, which is blocks 1 and 2, with base_ 8192.
    const qsizetype first = from * columns_ / BlockCells;
    const qsizetype last = (to * columns_ - 1) / BlockCells;
    s.base_ = first * BlockCells;
    for (qsizetype b = first; b <= last; ++b)
        s.blocks_.push_back(blocks_[size_t(b)].get());
    s.keptFrom_ = keptFrom;
    // The kept values are copied because kept_ can reallocate while rows are added. Slice::kept
    // subtracts keptFrom to find them.
    s.kept_.assign(kept_.begin() + keptFrom, kept_.end());
    return s;
}

qsizetype CompactRows::textLength(const Cell &c) const
{
    if (c.kind != Kind::Text)
        return value(c).toString().size();
    // UTF-16 units: one per sequence, two for a four-byte one.
    qsizetype units = 0;
    const auto *p = reinterpret_cast<const unsigned char *>(c.data);
    // Counts the bytes that are not continuation bytes (10xxxxxx), plus one more for each
    // four-byte lead. For example, "aé😀" is 1+2+4 bytes, which gives 3 leads plus 1, so 4 units.
    // This is right because Text cells have passed keepsUtf8.
    for (quint32 i = 0; i < c.size; ++i)
        units += ((p[i] & 0xC0) != 0x80) + (p[i] >= 0xF0);
    return units;
}

bool CompactRows::keepsUtf8(const char *utf8, qsizetype size)
{
    const auto *p = reinterpret_cast<const unsigned char *>(utf8);
    const auto *end = p + size;
    // fromUtf8 drops a byte order mark in front.
    if (size >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        return false;
    const auto tail = [&](const unsigned char *q, int n) {
        // Checks that n continuation bytes follow, all within the buffer.
        if (end - q < n)
            return false;
        for (int k = 0; k < n; ++k) {
            if ((q[k] & 0xC0) != 0x80)
                return false;
        }
        return true;
    };
    while (p < end) {
        // Eight ASCII bytes at a time.
        if (end - p >= 8) {
            quint64 word;
            std::memcpy(&word, p, 8);
            // If no byte has its high bit set, all eight bytes are ASCII and are skipped at once.
            if ((word & 0x8080808080808080ull) == 0) {
                p += 8;
                continue;
            }
        }
        const unsigned char b = *p;
        if (b < 0x80) {
            ++p;
        } else if (b >= 0xC2 && b <= 0xDF) {
            if (!tail(p + 1, 1))
                return false;
            p += 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            if (!tail(p + 1, 2))
                return false;
            // No overlong form, no surrogate.
            if ((b == 0xE0 && p[1] < 0xA0) || (b == 0xED && p[1] >= 0xA0))
                return false;
            p += 3;
        } else if (b >= 0xF0 && b <= 0xF4) {
            if (!tail(p + 1, 3))
                return false;
            // No overlong form, nothing past U+10FFFF.
            if ((b == 0xF0 && p[1] < 0x90) || (b == 0xF4 && p[1] >= 0x90))
                return false;
            p += 4;
        } else {
            // Lone continuation bytes, C0, C1 and F5 to FF cannot start a sequence here.
            return false;
        }
    }
    return true;
}

} // namespace appserver::tsql
