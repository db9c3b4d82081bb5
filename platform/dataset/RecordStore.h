// RecordStore: the rows of a dataset held column by column in compact typed arrays, so that a
// loaded dataset takes about the room of its packet. The texts of a row (all its text columns)
// are one block of UTF-8 in a shared buffer, found by one offset per row, each text with its
// length in front as in the packet. Rows are only ever appended; the dataset keeps its own
// order and drops rows logically.
#pragma once

#include "dataset/FieldType.h"

#include <QByteArray>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vk {

class RecordStore {
public:
    RecordStore() = default;
    explicit RecordStore(const QList<FieldType> &types);

    void addColumn(FieldType type);
    int columnCount() const { return static_cast<int>(columns_.size()); }
    quint32 rowCount() const { return rows_; }
    void clear(); // drops the rows, keeps the columns
    void reserve(quint32 rows);
    // Gives back spare capacity (after a bulk load).
    void squeeze();
    // Room for about this many bytes of row texts ahead of a bulk load.
    void reserveTexts(qsizetype bytes);
    // The row texts a buffer holds are bounded by what a block's offset can address; a write
    // beyond raises DataSetError and changes nothing. A lower bound can be set (never a higher).
    static constexpr qsizetype kMaxTextBytes = 0x7FFFFFFF;
    void setTextLimit(qsizetype bytes);

    quint32 appendRow();               // a row of nulls
    quint32 appendRows(quint32 count); // count rows of nulls at once; returns the first
    quint32 copyRow(quint32 src);
    void copyInto(quint32 dst, quint32 src);

    bool isNull(quint32 row, int col) const { return (nullByte(row, col) >> (col & 7)) & 1; }
    Variant get(quint32 row, int col) const;
    // get(row, col).toDouble() for integers (not Currency), floats and decimals of up to 15
    // digits, without a Variant, into out; false for any other value, Null included. A flag and
    // an out value rather than an optional: its flag byte read back wide stalls the loads.
    bool quickNumber(quint32 row, int col, double &out) const;
    // A cell as it is stored, read without a Variant (a change packet writes it straight out):
    // integers (Currency scaled), floats and OLE dates, booleans, and texts and decimals as the
    // UTF-8 get() would encode back to; blobs are Other.
    struct Stored {
        enum Form : quint8 { Null, Int, Double, Bool, Utf8, Other };
        Form form = Null;
        qint64 integer = 0; // Int; Bool as 0 or 1
        double number = 0;  // Double
        const char *utf8 = nullptr;
        qsizetype size = 0; // Utf8
    };
    Stored stored(quint32 row, int col) const;
    // The first count cells of a row as stored() gives them, in one pass: the row's null flags
    // and its block of texts are read once, front to back (a change packet reads whole rows).
    void storedRow(quint32 row, int count, Stored *out) const;
    // value must already be coerced to the column's field type (see coerceToFieldType).
    void set(quint32 row, int col, const Variant &value);

    // Bulk loading, without a Variant per value; the value must suit the column (set() explains).
    // In line: a load calls them for every number of every row.
    void setInt(quint32 row, int col, qint64 value) // integer columns; Currency as scaled
    {
        Column &c = columns_[col];
        Q_ASSERT(row < rows_ && (c.kind == Kind::Int32 || c.kind == Kind::Int64));
        if (c.kind == Kind::Int32)
            c.i32[row] = static_cast<qint32>(value);
        else
            c.i64[row] = value;
        setNull(row, col, false);
    }
    void setDouble(quint32 row, int col, double value) // Float, and dates as OLE dates
    {
        Column &c = columns_[col];
        Q_ASSERT(row < rows_ && (c.kind == Kind::Double));
        c.dbl[row] = value;
        setNull(row, col, false);
    }
    void setBool(quint32 row, int col, bool value)
    {
        Column &c = columns_[col];
        Q_ASSERT(row < rows_ && (c.kind == Kind::Bool));
        c.b[row] = value ? 1 : 0;
        setNull(row, col, false);
    }
    void setUtf8(quint32 row, int col, const char *utf8, qsizetype size); // as QString::toUtf8 gives it
    void setBytes(quint32 row, int col, const QByteArray &value);

    // Several texts of a row at once, as setUtf8 one after the other would store them: a stored
    // row's block is written once, not once per text (an edit posting many texts).
    struct TextValue {
        int col; // a text column
        QByteArray utf8;
    };
    bool isTextColumn(int col) const { return columns_[col].kind == Kind::Text; }
    void setTexts(quint32 row, const std::vector<TextValue> &texts);
    // A loaded row's texts in column order, as setUtf8 one after the other would store them:
    // the block is grown once for them all, its count written once (a load's hot path).
    struct Utf8Span {
        int col; // a text column
        const char *utf8;
        qsizetype size;
        // How many bytes in front of utf8 hold its length as an unsigned LEB128 (a packet's
        // text), or 0. Texts whose lengths are in their shortest form and that follow one another
        // in memory and in the block are copied with their lengths in one go.
        int lengthBytes = 0;
    };
    void setUtf8Run(quint32 row, const Utf8Span *texts, qsizetype count);
    // Texts of a row given as set() takes them (a new row's post), as set() one after the other
    // would store them: encoded side by side with their lengths and written as one run.
    struct TextVariant {
        int col; // a text column
        const Variant *value;
    };
    void setTextValues(quint32 row, const TextVariant *texts, qsizetype count);

    // Orders two rows by a column: nulls first, texts by code point or case-insensitively.
    int compare(quint32 a, quint32 b, int col, bool caseInsensitive) const;

    // Bytes held (capacity, not size), for the memory figures.
    std::size_t memoryBytes() const;

private:
    enum class Kind : quint8 { Int32, Int64, Double, Bool, Text, Bytes };
    struct Column {
        FieldType type;
        Kind kind;
        int slot = -1; // texts: the place in the row's block
        std::vector<qint32> i32;
        std::vector<qint64> i64;
        std::vector<double> dbl;
        std::vector<quint8> b;
        std::vector<QByteArray> bytes;
    };
    struct Text {
        const char *data;
        quint32 size;
    };
    static constexpr quint32 NoBlock = ~0u;
    static Kind kindOf(FieldType type);
    static Stored storedValue(const Column &c, quint32 row); // a non-null cell not of a text column
    void grow(Column &c);
    Text text(quint32 row, int slot) const;
    QString decoded(int slot, Text t) const;
    void setText(quint32 row, int slot, const char *utf8, qsizetype size);
    qsizetype blockSize(quint32 at) const;
    void compactTexts();
    // Room for n more bytes at the end of a text buffer (grown by doubling); where they go.
    char *textRoom(int buffer, qsizetype n);
    // Raises when n more bytes would pass the texts' limit.
    void requireTextRoom(int buffer, qsizetype n) const;
    qsizetype textLimit_ = kMaxTextBytes;

    std::vector<Column> columns_;
    quint32 rows_ = 0;
    // The null flags row by row, a bit per column (bit c % 8 of the row's byte c / 8): a loaded
    // row clears its flags in the bytes of one row, not in a bit vector per column.
    std::vector<quint8> nulls_;
    int nullStride_ = 0;      // bytes per row
    std::vector<int> slotOf_; // by column: its text slot, or -1
    const quint8 &nullByte(quint32 row, int col) const { return nulls_[std::size_t(row) * nullStride_ + (col >> 3)]; }
    quint8 &nullByte(quint32 row, int col) { return nulls_[std::size_t(row) * nullStride_ + (col >> 3)]; }
    void setNull(quint32 row, int col, bool null)
    {
        quint8 &b = nullByte(row, col);
        b = null ? quint8(b | (1u << (col & 7))) : quint8(b & ~(1u << (col & 7)));
    }
    // A row's block: a 16-bit count of texts, then each text as an unsigned LEB128 length and
    // its bytes; a slot at or past the count is empty. Edits write a new block at the end and
    // leave the old one behind until the buffers are compacted. A block lives in one of two
    // buffers, named by the top bit of its offset: the loaded rows' buffer, sealed at its exact
    // size once a load is done, and the buffer of the blocks written after that, so that the
    // first edit of a big dataset does not copy all its texts into a bigger buffer.
    const char *block(quint32 ref) const { return texts_[ref >> 31].constData() + (ref & 0x7FFFFFFFu); }
    int textSlots_ = 0;
    std::vector<quint32> textBlock_; // per row: its block, or NoBlock
    QByteArray texts_[2];
    qsizetype textsUsed_[2] = {0, 0}; // bytes of each buffer in use; the rest is room
    bool sealed_ = false;
    qsizetype textGarbage_ = 0;
    quint32 lastBlockRow_ = NoBlock; // the row whose block ends the buffer: it grows in place

    // Reading: the fields of one row read one after the other walk its block once (where each
    // text starts, as far as it was walked), and a column that holds the same text row after
    // row (codes, a parent's keys, small decimals) decodes it once. Any change of a block
    // makes the walk stale.
    quint64 textChanges_ = 0;
    mutable quint64 walkedChanges_ = 0;
    mutable quint32 walkedRow_ = NoBlock;
    mutable int walkedSlots_ = 0;              // starts known for slots 0 … walkedSlots_
    mutable std::vector<quint32> walkedStart_; // by slot: its length's offset in the block
    struct LastText {
        std::string utf8;
        QString text;
        bool set = false;
    };
    mutable std::vector<LastText> lastText_; // by slot
};

} // namespace vk
