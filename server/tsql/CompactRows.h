// The rows of a result set as the client's packet writer reads them: one small cell per value and
// the texts' UTF-8 bytes as SQLite gave them in one buffer, so that a big result costs no
// allocation per row or per text. Every cell stands for the Value the row form would hold
// (value()); a value with no cell of its own (exact numbers, texts that do not survive
// UTF-8 → UTF-16 → UTF-8 unchanged) is kept as that Value.
#pragma once

#include "tsql/Value.h"

#include <QByteArrayView>

#include <vector>

namespace appserver::tsql {

class CompactRows {
public:
    enum class Kind : quint8 { Null, Int, Float, Text, Blob, Kept };
    struct Cell {
        Kind kind = Kind::Null;
        quint32 size = 0; // Text, Blob: bytes in the buffer
        union {
            qint64 integer = 0; // Int
            double real;        // Float
            qint64 at;          // Text, Blob: offset in the buffer; Kept: index of the value
        };
    };

    CompactRows() = default;
    explicit CompactRows(int columns)
        : columns_(columns)
    {}

    // Whether the rows are kept here (the result set's row form is then empty).
    bool isUsed() const { return columns_ > 0; }
    int columnCount() const { return columns_; }
    qsizetype rowCount() const { return columns_ > 0 ? qsizetype(cells_.size()) / columns_ : 0; }

    // A row is its columns' cells added in order.
    void addNull() { cells_.push_back(Cell{}); }
    void addInt(qint64 v);
    void addFloat(double v);
    void addText(const char *utf8, qsizetype size); // as QString::fromUtf8 would read it
    void addBlob(const char *data, qsizetype size);
    void addValue(const Value &v);

    const Cell &cell(qsizetype row, int column) const { return cells_[size_t(row * columns_ + column)]; }
    // The bytes of a Text or Blob cell.
    QByteArrayView bytes(const Cell &c) const { return QByteArrayView(buffer_.data() + c.at, c.size); }
    const Value &kept(const Cell &c) const { return kept_[size_t(c.at)]; }
    // The value the row form holds for this cell.
    Value value(const Cell &c) const;
    // value(c).toString().size(), without the string for a Text cell.
    qsizetype textLength(const Cell &c) const;

    // Whether QString::fromUtf8(bytes).toUtf8() gives the same bytes back.
    static bool keepsUtf8(const char *utf8, qsizetype size);

private:
    qint64 store(const char *data, qsizetype size);

    int columns_ = 0;
    std::vector<Cell> cells_;
    std::vector<char> buffer_;
    std::vector<Value> kept_;
};

} // namespace appserver::tsql
