// The rows of a result set as the client's packet writer reads them: one small cell per value and
// the texts' UTF-8 bytes as SQLite gave them in one buffer, so that a big result costs no
// allocation per row or per text. Every cell stands for the Value the row form would hold
// (value()); a value with no cell of its own (texts that do not survive UTF-8 → UTF-16 → UTF-8
// unchanged) is kept as that Value.
#pragma once

#include "tsql/Value.h"

#include <QByteArrayView>

#include <memory>
#include <vector>

namespace appserver::tsql {

class CompactRows {
public:
    enum class Kind : quint8 { Null, Int, Float, Text, Blob, Exact, Kept };
    struct Cell {
        Kind kind = Kind::Null;
        quint32 size = 0; // Text, Blob: bytes in the buffer; Exact: the scale, with InlineExact
        union {
            qint64 integer = 0; // Int; Exact with InlineExact: the scaled value
            double real;        // Float
            const char *data;   // Text, Blob: the bytes in the rows' own storage; Exact: the scaled value
            qint64 at;          // Kept: index of the value
        };
    };
    // In an Exact cell's size: the scaled value is the cell's integer.
    static constexpr quint32 InlineExact = 0x80000000u;

    CompactRows() = default;
    explicit CompactRows(int columns)
        : columns_(columns)
    {}
    // A copy holds its own bytes.
    CompactRows(const CompactRows &other);
    CompactRows &operator=(const CompactRows &other);
    // The one moved from is left empty.
    CompactRows(CompactRows &&other) noexcept { take(other); }
    CompactRows &operator=(CompactRows &&other) noexcept
    {
        if (this != &other)
            take(other);
        return *this;
    }

    // Whether the rows are kept here (the result set's row form is then empty).
    bool isUsed() const { return columns_ > 0; }
    int columnCount() const { return columns_; }
    qsizetype rowCount() const { return columns_ > 0 ? count_ / columns_ : 0; }

    // A row is its columns' cells added in order.
    void addNull() { push(Cell{}); }
    void addInt(qint64 v);
    void addFloat(double v);
    void addText(const char *utf8, qsizetype size); // as QString::fromUtf8 would read it
    void addBlob(const char *data, qsizetype size);
    void addExact(__int128 scaled, int scale); // Value::exact(scaled, scale)
    void addValue(const Value &v);

    const Cell &cell(qsizetype row, int column) const
    {
        const qsizetype i = row * columns_ + column;
        return blocks_[size_t(i / BlockCells)][size_t(i % BlockCells)];
    }
    // The bytes of a Text or Blob cell.
    static QByteArrayView bytes(const Cell &c) { return QByteArrayView(c.data, c.size); }
    const Value &kept(const Cell &c) const { return kept_[size_t(c.at)]; }
    // The value the row form holds for this cell.
    Value value(const Cell &c) const;
    // value(c).toString().size(), without the string for a Text cell.
    qsizetype textLength(const Cell &c) const;

    // Whether QString::fromUtf8(bytes).toUtf8() gives the same bytes back.
    static bool keepsUtf8(const char *utf8, qsizetype size);

    // Whether the cells written so far stay where they are while rows are added: the first
    // block moves until it has grown to its full size.
    bool settled() const { return blocks_.size() > 1 || firstCapacity_ == BlockCells; }
    qsizetype keptCount() const { return qsizetype(kept_.size()); }
    class Slice;
    // Rows [from, to), readable on another thread while this one adds rows (only once
    // settled()); keptFrom is keptCount() as it was before row `from` was added.
    Slice slice(qsizetype from, qsizetype to, qsizetype keptFrom) const;

private:
    // Cells and bytes go into blocks that never move, so that a big result grows without
    // copying what it holds.
    static constexpr qsizetype BlockCells = 8192;
    static constexpr qsizetype ChunkBytes = 256 * 1024;
    struct FreeBlock {
        void operator()(Cell *cells) const { ::operator delete(cells); }
    };
    using Block = std::unique_ptr<Cell[], FreeBlock>;
    static Block allocate(qsizetype cells);

    void push(const Cell &c)
    {
        if (next_ == end_)
            grow();
        *next_++ = c;
        ++count_;
    }
    void grow();
    void take(CompactRows &other) noexcept;
    const char *store(const char *data, qsizetype size);

    int columns_ = 0;
    qsizetype count_ = 0;
    std::vector<Block> blocks_;
    qsizetype firstCapacity_ = 0;
    Cell *next_ = nullptr; // where the next cell goes in the last block
    Cell *end_ = nullptr;
    std::vector<std::unique_ptr<char[]>> chunks_;
    char *free_ = nullptr;
    qsizetype left_ = 0;
    qsizetype chunkSize_ = 0;
    std::vector<Value> kept_;

    // The value of a cell that is not Kept.
    static Value plainValue(const Cell &c);
};

// Finished rows of compact rows that are still growing: the places of their cells, and copies
// of their kept values (the list of those moves as it grows).
class CompactRows::Slice {
public:
    const Cell &cell(qsizetype row, int column) const
    {
        const qsizetype i = row * columns_ + column - base_;
        return blocks_[size_t(i / BlockCells)][size_t(i % BlockCells)];
    }
    static QByteArrayView bytes(const Cell &c) { return CompactRows::bytes(c); }
    const Value &kept(const Cell &c) const { return kept_[size_t(c.at - keptFrom_)]; }
    Value value(const Cell &c) const { return c.kind == Kind::Kept ? kept(c) : plainValue(c); }

private:
    friend class CompactRows;
    int columns_ = 0;
    qsizetype base_ = 0; // the index of the first cell of blocks_.front()
    std::vector<const Cell *> blocks_;
    qsizetype keptFrom_ = 0;
    std::vector<Value> kept_;
};

} // namespace appserver::tsql
