// Column-wise row storage (see RecordStore.h).
#include "dataset/RecordStore.h"

#include "dataset/DataSet.h"

#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vk {

RecordStore::RecordStore(const QList<FieldType> &types)
{
    for (FieldType t : types)
        addColumn(t);
}

RecordStore::Kind RecordStore::kindOf(FieldType type)
{
    switch (type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Word:
    case FieldType::AutoInc: return Kind::Int32;
    case FieldType::LargeInt:
    case FieldType::Currency: return Kind::Int64;
    case FieldType::Float:
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime: return Kind::Double;
    case FieldType::Boolean: return Kind::Bool;
    case FieldType::Blob:
    case FieldType::Graphic: return Kind::Bytes;
    default: return Kind::Text; // texts, GUIDs and BCD as normalised decimal text
    }
}

void RecordStore::addColumn(FieldType type)
{
    Column c;
    c.type = type;
    c.kind = kindOf(type);
    if (c.kind == Kind::Text) {
        c.slot = textSlots_++; // the rows' blocks hold no text for it yet: empty
        textBlock_.resize(rows_, NoBlock);
    }
    for (quint32 i = 0; i < rows_; ++i)
        grow(c);
    const int col = columnCount();
    const int stride = (col + 8) / 8;
    if (stride != nullStride_) {
        // A byte more per row: the rows' flags spread out, the new byte all nulls.
        std::vector<quint8> spread(std::size_t(rows_) * stride, 0xFF);
        for (quint32 r = 0; r < rows_; ++r)
            std::memcpy(spread.data() + std::size_t(r) * stride, nulls_.data() + std::size_t(r) * nullStride_,
                        std::size_t(nullStride_));
        nulls_ = std::move(spread);
        nullStride_ = stride;
    }
    slotOf_.push_back(c.slot);
    columns_.push_back(std::move(c));
    for (quint32 r = 0; r < rows_; ++r)
        setNull(r, col, true);
}

void RecordStore::clear()
{
    ++textChanges_;
    for (Column &c : columns_) {
        Column fresh;
        fresh.type = c.type;
        fresh.kind = c.kind;
        fresh.slot = c.slot;
        c = std::move(fresh);
    }
    rows_ = 0;
    nulls_ = {};
    textBlock_ = {};
    texts_[0] = QByteArray();
    texts_[1] = QByteArray();
    textsUsed_[0] = textsUsed_[1] = 0;
    sealed_ = false;
    textGarbage_ = 0;
    lastBlockRow_ = NoBlock;
}

void RecordStore::reserve(quint32 rows)
{
    if (textSlots_ > 0)
        textBlock_.reserve(rows);
    nulls_.reserve(std::size_t(rows) * nullStride_);
    for (Column &c : columns_) {
        switch (c.kind) {
        case Kind::Int32: c.i32.reserve(rows); break;
        case Kind::Int64: c.i64.reserve(rows); break;
        case Kind::Double: c.dbl.reserve(rows); break;
        case Kind::Bool: c.b.reserve(rows); break;
        case Kind::Text: break;
        case Kind::Bytes: c.bytes.reserve(rows); break;
        }
    }
}

void RecordStore::reserveTexts(qsizetype bytes)
{
    const int buffer = sealed_ ? 1 : 0;
    if (textSlots_ > 0 && texts_[buffer].size() - textsUsed_[buffer] < bytes)
        texts_[buffer].resize(textsUsed_[buffer] + bytes);
}

void RecordStore::squeeze()
{
    nulls_.shrink_to_fit();
    for (Column &c : columns_) {
        c.i32.shrink_to_fit();
        c.i64.shrink_to_fit();
        c.dbl.shrink_to_fit();
        c.b.shrink_to_fit();
        c.bytes.shrink_to_fit();
    }
    textBlock_.shrink_to_fit();
    if (textGarbage_ > 0)
        compactTexts();
    for (int b = 0; b < 2; ++b) {
        texts_[b].resize(textsUsed_[b]);
        texts_[b].squeeze();
    }
    sealed_ = true;
}

void RecordStore::grow(Column &c)
{
    switch (c.kind) {
    case Kind::Int32: c.i32.push_back(0); break;
    case Kind::Int64: c.i64.push_back(0); break;
    case Kind::Double: c.dbl.push_back(0); break;
    case Kind::Bool: c.b.push_back(0); break;
    case Kind::Text: break;
    case Kind::Bytes: c.bytes.emplace_back(); break;
    }
}

quint32 RecordStore::appendRow()
{
    for (Column &c : columns_)
        grow(c);
    if (textSlots_ > 0)
        textBlock_.push_back(NoBlock);
    nulls_.insert(nulls_.end(), std::size_t(nullStride_), quint8(0xFF));
    return rows_++;
}

quint32 RecordStore::appendRows(quint32 count)
{
    const quint32 first = rows_;
    const std::size_t n = std::size_t(rows_) + count;
    nulls_.resize(n * nullStride_, 0xFF);
    for (Column &c : columns_) {
        switch (c.kind) {
        case Kind::Int32: c.i32.resize(n, 0); break;
        case Kind::Int64: c.i64.resize(n, 0); break;
        case Kind::Double: c.dbl.resize(n, 0); break;
        case Kind::Bool: c.b.resize(n, 0); break;
        case Kind::Text: break;
        case Kind::Bytes: c.bytes.resize(n); break;
        }
    }
    if (textSlots_ > 0)
        textBlock_.resize(n, NoBlock);
    rows_ += count;
    return first;
}

quint32 RecordStore::copyRow(quint32 src)
{
    quint32 r = appendRow();
    copyInto(r, src);
    return r;
}

void RecordStore::copyInto(quint32 dst, quint32 src)
{
    ++textChanges_;
    if (textSlots_ > 0) {
        // Blocks are never changed in place once shared, so sharing the bytes is safe.
        textBlock_[dst] = textBlock_[src];
        if (lastBlockRow_ == src || lastBlockRow_ == dst)
            lastBlockRow_ = NoBlock;
    }
    if (nullStride_ > 0)
        std::memmove(&nullByte(dst, 0), &nullByte(src, 0), std::size_t(nullStride_)); // dst may be src
    for (int i = 0; i < columnCount(); ++i) {
        Column &c = columns_[i];
        switch (c.kind) {
        case Kind::Int32: c.i32[dst] = c.i32[src]; break;
        case Kind::Int64: c.i64[dst] = c.i64[src]; break;
        case Kind::Double: c.dbl[dst] = c.dbl[src]; break;
        case Kind::Bool: c.b[dst] = c.b[src]; break;
        case Kind::Text: break; // the block above
        case Kind::Bytes: c.bytes[dst] = c.bytes[src]; break;
        }
    }
}

Variant RecordStore::get(quint32 row, int col) const
{
    Q_ASSERT(row < rows_ && col >= 0 && col < columnCount());
    const Column &c = columns_[col];
    if (isNull(row, col))
        return Variant::null();
    switch (c.kind) {
    case Kind::Int32: return Variant(c.i32[row]);
    case Kind::Int64:
        if (c.type == FieldType::Currency)
            return Variant(Currency::fromScaled(c.i64[row]));
        return Variant(c.i64[row]);
    case Kind::Double:
        if (c.type == FieldType::Float)
            return Variant(c.dbl[row]);
        return Variant::fromOleDate(c.dbl[row]);
    case Kind::Bool: return Variant(c.b[row] != 0);
    case Kind::Text: {
        QString s = decoded(c.slot, text(row, c.slot));
        if (c.type == FieldType::Bcd || c.type == FieldType::FmtBcd)
            return Variant(Bcd::fromString(s));
        return Variant(std::move(s));
    }
    case Kind::Bytes: return Variant::fromBytes(c.bytes[row]);
    }
    return Variant::null();
}

namespace {

// A decimal's text (as Bcd keeps it: an optional '-', digits, an optional '.' and digits) to the
// double QString::toDouble gives: with at most 15 digits the digits and the power of ten are
// exact doubles, so one division rounds correctly, as the full conversion does. False beyond that.
bool exactDecimal(const char *p, quint32 n, double &out)
{
    static constexpr double powers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const char *end = p + n;
    const bool negative = p < end && *p == '-';
    p += negative;
    quint64 digits = 0;
    int count = 0;
    int scale = -1; // digits after the point; -1 before it
    for (; p < end; ++p) {
        if (*p == '.' && scale < 0) {
            scale = 0;
            continue;
        }
        if (*p < '0' || *p > '9' || ++count > 15)
            return false;
        digits = digits * 10 + quint64(*p - '0');
        scale += scale >= 0;
    }
    if (count == 0)
        return false;
    const double v = double(digits) / powers[std::max(scale, 0)];
    out = negative ? -v : v;
    return true;
}

} // namespace

namespace {

// The case-insensitive order of two texts as QString gives it (letters folded, the first
// difference, else the shorter first) when it is decided within ASCII bytes: up to there the
// bytes are the UTF-16 units. Nothing when a byte of another character comes first.
std::optional<int> compareAsciiFolded(const char *a, quint32 na, const char *b, quint32 nb)
{
    const quint32 n = std::min(na, nb);
    for (quint32 i = 0; i < n; ++i) {
        int ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
        if ((ca | cb) & 0x80)
            return std::nullopt;
        ca += ca >= 'A' && ca <= 'Z' ? 'a' - 'A' : 0;
        cb += cb >= 'A' && cb <= 'Z' ? 'a' - 'A' : 0;
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return na == nb ? 0 : (na < nb ? -1 : 1);
}

} // namespace

bool RecordStore::quickNumber(quint32 row, int col, double &out) const
{
    Q_ASSERT(row < rows_ && col >= 0 && col < columnCount());
    const Column &c = columns_[col];
    if (isNull(row, col))
        return false;
    switch (c.kind) {
    case Kind::Int32: out = double(c.i32[row]); return true;
    case Kind::Int64:
        if (c.type == FieldType::Currency)
            return false;
        out = double(c.i64[row]);
        return true;
    case Kind::Double:
        if (c.type != FieldType::Float)
            return false;
        out = c.dbl[row];
        return true;
    case Kind::Text:
        if (c.type != FieldType::Bcd && c.type != FieldType::FmtBcd)
            return false;
        {
            const Text t = text(row, c.slot);
            return exactDecimal(t.data, t.size, out);
        }
    default: return false;
    }
}

namespace {

// Copies n code units as bytes while they are ASCII; false at the first that is not (the bytes
// written so far are then of no use). Eight units a step where SSE2 is: keys are mostly long.
bool copyAscii(const QChar *u, qsizetype n, char *o)
{
    qsizetype k = 0;
#if defined(__SSE2__)
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
    for (; k + 8 <= n; k += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(u + k));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, high), _mm_setzero_si128())) != 0xFFFF)
            return false;
        _mm_storel_epi64(reinterpret_cast<__m128i *>(o + k), _mm_packus_epi16(v, v));
    }
#endif
    for (; k < n; ++k) {
        if (u[k].unicode() >= 0x80)
            return false;
        o[k] = char(u[k].unicode());
    }
    return true;
}

quint32 readLength(const char *&p)
{
    quint32 v = 0;
    for (int shift = 0;; shift += 7) {
        const auto b = static_cast<quint8>(*p++);
        v |= quint32(b & 0x7F) << shift;
        if (!(b & 0x80))
            return v;
    }
}

int encodeLength(char *buf, quint32 v)
{
    int n = 0;
    do {
        const quint8 b = v & 0x7F;
        v >>= 7;
        buf[n++] = static_cast<char>(v ? (b | 0x80) : b);
    } while (v);
    return n;
}

int lengthBytes(quint32 v)
{
    return v < 0x80 ? 1 : v < 0x4000 ? 2 : v < 0x200000 ? 3 : v < 0x10000000 ? 4 : 5;
}

quint16 blockCount(const char *block)
{
    quint16 count;
    std::memcpy(&count, block, 2);
    return count;
}

} // namespace

Q_ALWAYS_INLINE RecordStore::Stored RecordStore::storedValue(const Column &c, quint32 row)
{
    Stored s;
    switch (c.kind) {
    case Kind::Int32:
        s.form = Stored::Int;
        s.integer = c.i32[row];
        break;
    case Kind::Int64:
        s.form = Stored::Int;
        s.integer = c.i64[row];
        break;
    case Kind::Double:
        s.form = Stored::Double;
        s.number = c.dbl[row];
        break;
    case Kind::Bool:
        s.form = Stored::Bool;
        s.integer = c.b[row] != 0;
        break;
    case Kind::Text: break; // read from the row's block
    case Kind::Bytes: s.form = Stored::Other; break;
    }
    return s;
}

RecordStore::Stored RecordStore::stored(quint32 row, int col) const
{
    Q_ASSERT(row < rows_ && col >= 0 && col < columnCount());
    if (isNull(row, col))
        return Stored();
    const Column &c = columns_[col];
    if (c.kind != Kind::Text)
        return storedValue(c, row);
    // Stored texts are always in the form a decode and encode gives back, decimals in their
    // normal form: the bytes are those the Variant would be written as.
    const Text t = text(row, c.slot);
    Stored s;
    s.form = Stored::Utf8;
    s.utf8 = t.data ? t.data : "";
    s.size = t.size;
    return s;
}

void RecordStore::storedRow(quint32 row, int count, Stored *out) const
{
    Q_ASSERT(row < rows_ && count >= 0 && count <= columnCount());
    const quint8 *nulls = nulls_.data() + std::size_t(row) * nullStride_;
    // Text slots rise with the columns: the block is walked once, a slot at a time.
    const char *p = nullptr;
    int held = 0; // texts the block holds; a slot past them is empty
    if (textSlots_ > 0 && textBlock_[row] != NoBlock) {
        const char *start = block(textBlock_[row]);
        held = blockCount(start);
        p = start + 2;
    }
    for (int col = 0; col < count; ++col) {
        const Column &c = columns_[col];
        const bool null = (nulls[col >> 3] >> (col & 7)) & 1;
        if (c.kind != Kind::Text) {
            out[col] = null ? Stored() : storedValue(c, row);
            continue;
        }
        Stored &s = out[col];
        s = Stored();
        const char *data = nullptr;
        quint32 size = 0;
        if (c.slot < held) {
            size = readLength(p);
            data = p;
            p += size;
        }
        if (!null) {
            s.form = Stored::Utf8;
            s.utf8 = data ? data : "";
            s.size = size;
        }
    }
}

RecordStore::Text RecordStore::text(quint32 row, int slot) const
{
    const quint32 at = textBlock_[row];
    if (at == NoBlock)
        return {nullptr, 0};
    const char *start = block(at);
    if (slot >= blockCount(start))
        return {nullptr, 0};
    if (row != walkedRow_ || walkedChanges_ != textChanges_) {
        walkedRow_ = row;
        walkedChanges_ = textChanges_;
        walkedSlots_ = 0;
        if (walkedStart_.empty())
            walkedStart_.resize(1);
        walkedStart_[0] = 2;
    }
    if (walkedSlots_ < slot) {
        if (walkedStart_.size() <= size_t(slot))
            walkedStart_.resize(size_t(slot) + 1);
        // The walk goes on from where it stopped, in registers: each step's start is only noted.
        quint32 *starts = walkedStart_.data();
        const char *p = start + starts[walkedSlots_];
        for (int i = walkedSlots_; i < slot; ++i) {
            const quint32 skip = readLength(p);
            p += skip;
            starts[i + 1] = static_cast<quint32>(p - start);
        }
        walkedSlots_ = slot;
    }
    const char *p = start + walkedStart_[size_t(slot)];
    const quint32 size = readLength(p);
    return {p, size};
}

QString RecordStore::decoded(int slot, Text t) const
{
    if (lastText_.size() <= size_t(slot))
        lastText_.resize(size_t(slot) + 1);
    LastText &last = lastText_[size_t(slot)];
    const std::string_view utf8(t.data ? t.data : "", t.size);
    if (last.set && std::string_view(last.utf8) == utf8)
        return last.text;
    last.text = decodeUtf8(t.data, t.size);
    last.utf8.assign(utf8);
    last.set = true;
    return last.text;
}

qsizetype RecordStore::blockSize(quint32 at) const
{
    const char *start = block(at);
    const char *p = start + 2;
    for (int i = blockCount(start); i > 0; --i) {
        const quint32 skip = readLength(p);
        p += skip;
    }
    return p - start;
}

void RecordStore::setText(quint32 row, int slot, const char *utf8, qsizetype size)
{
    ++textChanges_;
    Q_ASSERT(row < rows_ && slot >= 0 && slot < textSlots_);
    const quint32 at = textBlock_[row];
    const int buffer = sealed_ ? 1 : 0;
    if (at != NoBlock && lastBlockRow_ == row && (at >> 31) == quint32(buffer)) {
        // The row's block ends the buffer: a text past its count is added in place, as a load
        // sets a row's texts one after the other.
        const quint16 count = blockCount(block(at));
        if (slot >= count) {
            // Skipped slots (empty), the length and the bytes in one step: a load writes every
            // text this way, and QByteArray::append per piece was most of its time.
            char length[5];
            const int lengthBytes = encodeLength(length, static_cast<quint32>(size));
            const qsizetype skipped = slot - count;
            requireTextRoom(buffer, skipped + lengthBytes + size);
            char *o = textRoom(buffer, skipped + lengthBytes + size);
            std::memset(o, 0, size_t(skipped));
            std::memcpy(o + skipped, length, size_t(lengthBytes));
            if (size > 0)
                std::memcpy(o + skipped + lengthBytes, utf8, size_t(size));
            const quint16 grown = static_cast<quint16>(slot + 1);
            std::memcpy(texts_[buffer].data() + (at & 0x7FFFFFFFu), &grown, 2);
            return;
        }
    }
    if (at == NoBlock) {
        // A row's first text, as a load writes it: its block is written in place at the end,
        // without a block of its own built first.
        char length[5];
        const int lengthBytes = encodeLength(length, static_cast<quint32>(size));
        const quint16 newCount = static_cast<quint16>(slot + 1);
        const qsizetype blockBytes = 2 + slot + lengthBytes + size;
        const qsizetype where = textsUsed_[buffer];
        requireTextRoom(buffer, blockBytes);
        char *o = textRoom(buffer, blockBytes);
        std::memcpy(o, &newCount, 2);
        std::memset(o + 2, 0, size_t(slot));
        std::memcpy(o + 2 + slot, length, size_t(lengthBytes));
        if (size > 0)
            std::memcpy(o + 2 + slot + lengthBytes, utf8, size_t(size));
        textBlock_[row] = (quint32(buffer) << 31) | static_cast<quint32>(where);
        lastBlockRow_ = row;
        return;
    }
    // A new block at the end: the old one's bytes before and after this text, copied as they are
    // (one walk over the old block, no text looked up one by one).
    const char *old = block(at);
    const int count = blockCount(old);
    const quint16 newCount = static_cast<quint16>(std::max(count, slot + 1));
    qsizetype slotStart = 0, slotEnd = 0, oldSize = 2;
    {
        const char *p = old + 2;
        for (int i = 0; i < count; ++i) {
            if (i == slot)
                slotStart = p - old;
            const quint32 skip = readLength(p);
            p += skip;
            if (i == slot)
                slotEnd = p - old;
        }
        oldSize = p - old;
        if (slot >= count)
            slotStart = slotEnd = oldSize;
    }
    char length[5];
    const int lengthBytes = encodeLength(length, static_cast<quint32>(size));
    const qsizetype gap = slot > count ? slot - count : 0; // empty texts before a slot past the end
    const qsizetype freshSize = oldSize - (slotEnd - slotStart) + gap + lengthBytes + size;
    requireTextRoom(buffer, freshSize);
    const qsizetype where = textsUsed_[buffer];
    char *o = textRoom(buffer, freshSize); // may move the buffer the old block is in
    old = block(at);
    std::memcpy(o, &newCount, 2);
    std::memcpy(o + 2, old + 2, size_t(slotStart - 2));
    char *w = o + slotStart;
    std::memset(w, 0, size_t(gap));
    w += gap;
    std::memcpy(w, length, size_t(lengthBytes));
    w += lengthBytes;
    if (size > 0)
        std::memcpy(w, utf8, size_t(size));
    w += size;
    std::memcpy(w, old + slotEnd, size_t(oldSize - slotEnd));
    textGarbage_ += oldSize;
    textBlock_[row] = (quint32(buffer) << 31) | static_cast<quint32>(where);
    lastBlockRow_ = row;
    // Edits leave old blocks behind; rewrite the buffers once they are most of what is held.
    if (textGarbage_ > (1 << 20) && textGarbage_ > (textsUsed_[0] + textsUsed_[1]) / 2)
        compactTexts();
}

void RecordStore::setTexts(quint32 row, const std::vector<TextValue> &texts)
{
    ++textChanges_;
    Q_ASSERT(row < rows_);
    if (texts.empty())
        return;
    const quint32 at = textBlock_[row];
    if (texts.size() < 2 || at == NoBlock) {
        // One text, or a row's first texts (written in place at the end): nothing to save.
        for (const TextValue &t : texts)
            setUtf8(row, t.col, t.utf8.constData(), t.utf8.size());
        return;
    }
    const int buffer = sealed_ ? 1 : 0;
    const char *old = block(at);
    const int count = blockCount(old);
    // Each slot's text: a new one (the last given wins) or the old block's bytes as they are.
    int slotCount = count;
    for (const TextValue &t : texts) {
        Q_ASSERT(columns_[t.col].kind == Kind::Text);
        slotCount = std::max(slotCount, columns_[t.col].slot + 1);
    }
    std::vector<int> given(size_t(slotCount), -1);
    for (size_t i = 0; i < texts.size(); ++i)
        given[size_t(columns_[texts[i].col].slot)] = int(i);
    std::vector<qsizetype> oldStart(size_t(count) + 1);
    qsizetype freshSize = 2;
    {
        const char *p = old + 2;
        for (int i = 0; i < count; ++i) {
            oldStart[size_t(i)] = p - old;
            const quint32 skip = readLength(p);
            p += skip;
        }
        oldStart[size_t(count)] = p - old;
    }
    const qsizetype oldSize = oldStart[size_t(count)];
    char length[5];
    for (int i = 0; i < slotCount; ++i) {
        if (given[size_t(i)] >= 0) {
            const qsizetype n = texts[size_t(given[size_t(i)])].utf8.size();
            freshSize += encodeLength(length, static_cast<quint32>(n)) + n;
        } else {
            freshSize += i < count ? oldStart[size_t(i) + 1] - oldStart[size_t(i)] : 1;
        }
    }
    requireTextRoom(buffer, freshSize);
    const qsizetype where = textsUsed_[buffer];
    char *w = textRoom(buffer, freshSize); // may move the buffer the old block is in
    old = block(at);
    const quint16 newCount = static_cast<quint16>(slotCount);
    std::memcpy(w, &newCount, 2);
    w += 2;
    for (int i = 0; i < slotCount; ++i) {
        if (given[size_t(i)] >= 0) {
            const QByteArray &utf8 = texts[size_t(given[size_t(i)])].utf8;
            const int lengthBytes = encodeLength(length, static_cast<quint32>(utf8.size()));
            std::memcpy(w, length, size_t(lengthBytes));
            w += lengthBytes;
            if (!utf8.isEmpty())
                std::memcpy(w, utf8.constData(), size_t(utf8.size()));
            w += utf8.size();
        } else if (i < count) {
            const qsizetype n = oldStart[size_t(i) + 1] - oldStart[size_t(i)];
            std::memcpy(w, old + oldStart[size_t(i)], size_t(n));
            w += n;
        } else {
            *w++ = 0; // an empty text before a slot past the old end
        }
    }
    for (const TextValue &t : texts)
        setNull(row, t.col, false);
    textGarbage_ += oldSize;
    textBlock_[row] = (quint32(buffer) << 31) | static_cast<quint32>(where);
    lastBlockRow_ = row;
    if (textGarbage_ > (1 << 20) && textGarbage_ > (textsUsed_[0] + textsUsed_[1]) / 2)
        compactTexts();
}

void RecordStore::setTextLimit(qsizetype bytes)
{
    textLimit_ = std::clamp<qsizetype>(bytes, 0, kMaxTextBytes);
}

void RecordStore::requireTextRoom(int buffer, qsizetype n) const
{
    if (n > textLimit_ - textsUsed_[buffer])
        throw DataSetError(QStringLiteral("The texts of the rows would take more than %1 bytes").arg(textLimit_));
}

char *RecordStore::textRoom(int buffer, qsizetype n)
{
    QByteArray &out = texts_[buffer];
    const qsizetype at = textsUsed_[buffer];
    if (out.size() - at < n)
        out.resize(std::max({at + n, 2 * out.size(), qsizetype(4096)}));
    textsUsed_[buffer] = at + n;
    return out.data() + at;
}

void RecordStore::compactTexts()
{
    ++textChanges_;
    QByteArray fresh;
    const qsizetype live = textsUsed_[0] + textsUsed_[1] - textGarbage_;
    // Unsealed, the edits go on in this buffer: room for as much again, which its next growth
    // would take at once anyway (copying every text and faulting in new pages).
    fresh.reserve(sealed_ ? live : 2 * live);
    // Rows copied with copyInto share a block; they are copied apart here, which is still bounded.
    for (quint32 r = 0; r < rows_; ++r) {
        const quint32 at = textBlock_[r];
        if (at == NoBlock)
            continue;
        textBlock_[r] = static_cast<quint32>(fresh.size());
        fresh.append(block(at), blockSize(at));
    }
    textsUsed_[0] = fresh.size();
    textsUsed_[1] = 0;
    texts_[0] = std::move(fresh);
    // The edits' buffer is empty now; its room is kept for the next edits (a run that rewrites
    // many rows compacts again and again) unless it is much larger than the texts held.
    if (texts_[1].size() > 2 * textsUsed_[0])
        texts_[1] = QByteArray();
    textGarbage_ = 0;
    lastBlockRow_ = NoBlock;
}

void RecordStore::set(quint32 row, int col, const Variant &value)
{
    Q_ASSERT(row < rows_ && col >= 0 && col < columnCount());
    Column &c = columns_[col];
    if (value.isNullOrUnassigned()) {
        if (c.kind == Kind::Bytes)
            c.bytes[row] = QByteArray();
        setNull(row, col, true);
        return;
    }
    switch (c.kind) {
    case Kind::Int32: c.i32[row] = static_cast<qint32>(value.toInt64()); break;
    case Kind::Int64: c.i64[row] = c.type == FieldType::Currency ? value.toCurrency().scaled : value.toInt64(); break;
    case Kind::Double: c.dbl[row] = value.isDateTime() ? value.toOleDate() : value.toDouble(); break;
    case Kind::Bool: c.b[row] = value.toBool() ? 1 : 0; break;
    case Kind::Text: {
        // A text or a decimal is read in place: a copy per field is a reference count each way.
        QString made;
        const QString *held = value.heldText();
        const QString &s = held ? *held : (made = value.toString());
        // Short ASCII texts (keys, codes, decimals) go in without a UTF-8 copy on the heap.
        char ascii[128];
        if (s.size() <= qsizetype(sizeof ascii) && copyAscii(s.constData(), s.size(), ascii)) {
            setText(row, c.slot, ascii, s.size());
            break;
        }
        const QByteArray utf8 = s.toUtf8();
        setText(row, c.slot, utf8.constData(), utf8.size());
        break;
    }
    case Kind::Bytes: c.bytes[row] = value.toBytes(); break;
    }
    setNull(row, col, false);
}

void RecordStore::setUtf8(quint32 row, int col, const char *utf8, qsizetype size)
{
    Column &c = columns_[col];
    Q_ASSERT(row < rows_ && (c.kind == Kind::Text));
    setText(row, c.slot, utf8, size);
    setNull(row, col, false);
}

void RecordStore::setUtf8Run(quint32 row, const Utf8Span *texts, qsizetype count)
{
    if (count == 0)
        return;
    Q_ASSERT(row < rows_);
    const int buffer = sealed_ ? 1 : 0;
    const quint32 at = textBlock_[row];
    const bool fresh = at == NoBlock;
    // In place only where setText would be: a new block, or the row's block ending the buffer
    // with every slot past its count, in rising order.
    bool inPlace = fresh || (lastBlockRow_ == row && (at >> 31) == quint32(buffer));
    const int oldCount = fresh ? 0 : blockCount(block(at));
    qsizetype bytes = fresh ? 2 : 0;
    int next = oldCount;
    const int *slotOf = slotOf_.data();
    for (qsizetype i = 0; i < count && inPlace; ++i) {
        const int slot = slotOf[texts[i].col];
        Q_ASSERT(slot >= 0);
        inPlace = slot >= next;
        bytes += (slot - next) + lengthBytes(static_cast<quint32>(texts[i].size)) + texts[i].size;
        next = slot + 1;
    }
    if (!inPlace) {
        for (qsizetype i = 0; i < count; ++i)
            setUtf8(row, texts[i].col, texts[i].utf8, texts[i].size);
        return;
    }
    ++textChanges_;
    requireTextRoom(buffer, bytes);
    const qsizetype where = textsUsed_[buffer];
    char *o = textRoom(buffer, bytes) + (fresh ? 2 : 0);
    next = oldCount;
    // The flags of the first 64 columns cleared at once at the end: a byte changed text by text
    // waits for its last change each time.
    quint64 present = 0;
    const auto mark = [&](int col) {
        if (col < 64)
            present |= quint64(1) << col;
        else
            setNull(row, col, false);
    };
    for (qsizetype i = 0; i < count;) {
        const int col = texts[i].col;
        const int slot = slotOf[col];
        // Mostly the slots follow one another: no library call for nothing to clear.
        for (int k = next; k < slot; ++k)
            *o++ = 0;
        const quint32 size = static_cast<quint32>(texts[i].size);
        next = slot + 1;
        mark(col);
        ++i;
        if (texts[i - 1].lengthBytes == lengthBytes(size)) {
            // The texts that follow straight on in memory, each in the next slot, are already
            // laid out as the block holds them.
            const char *from = texts[i - 1].utf8 - texts[i - 1].lengthBytes;
            const char *to = texts[i - 1].utf8 + size;
            while (i < count && slotOf[texts[i].col] == next && texts[i].utf8 - texts[i].lengthBytes == to &&
                   texts[i].lengthBytes == lengthBytes(static_cast<quint32>(texts[i].size))) {
                to = texts[i].utf8 + texts[i].size;
                mark(texts[i].col);
                ++next;
                ++i;
            }
            std::memcpy(o, from, size_t(to - from));
            o += to - from;
            continue;
        }
        if (size < 0x80)
            *o++ = static_cast<char>(size);
        else
            o += encodeLength(o, size);
        if (size > 0)
            std::memcpy(o, texts[i - 1].utf8, size_t(size));
        o += size;
    }
    quint8 *nulls = &nullByte(row, 0);
    for (int b = 0; b < std::min(nullStride_, 8); ++b)
        nulls[b] &= quint8(~(present >> (8 * b)));
    const quint16 newCount = static_cast<quint16>(next);
    if (fresh) {
        std::memcpy(texts_[buffer].data() + where, &newCount, 2);
        textBlock_[row] = (quint32(buffer) << 31) | static_cast<quint32>(where);
        lastBlockRow_ = row;
    } else {
        std::memcpy(texts_[buffer].data() + (at & 0x7FFFFFFFu), &newCount, 2);
    }
}

void RecordStore::setTextValues(quint32 row, const TextVariant *texts, qsizetype count)
{
    // The bytes on the stack unless a row's texts are long (QVarLengthArray's resize per text
    // was a third of this).
    char stack[4096];
    std::unique_ptr<char[]> heap;
    char *bytes = stack;
    qsizetype room = sizeof stack, used = 0;
    const auto reserve = [&](qsizetype n) {
        if (used + n <= room)
            return;
        room = std::max(2 * room, used + n);
        auto more = std::make_unique<char[]>(size_t(room));
        std::memcpy(more.get(), bytes, size_t(used));
        heap = std::move(more);
        bytes = heap.get();
    };
    QVarLengthArray<Utf8Span, 32> spans;
    for (qsizetype i = 0; i < count; ++i) {
        const int col = texts[i].col;
        const Variant &value = *texts[i].value;
        Q_ASSERT(columns_[col].kind == Kind::Text);
        if (value.isNullOrUnassigned()) {
            setNull(row, col, true);
            continue;
        }
        QString made;
        const QString *held = value.heldText();
        const QString &s = held ? *held : (made = value.toString());
        // Mostly ASCII (keys, codes, decimals): the length as if so, the code units as bytes.
        const quint32 n = static_cast<quint32>(s.size());
        const int ascii = lengthBytes(n);
        reserve(ascii + s.size());
        if (copyAscii(s.constData(), s.size(), bytes + used + ascii)) {
            encodeLength(bytes + used, n);
            spans.append({col, nullptr, s.size(), ascii});
            used += ascii + s.size();
        } else {
            const QByteArray utf8 = s.toUtf8();
            const quint32 size = static_cast<quint32>(utf8.size());
            const int length = lengthBytes(size);
            reserve(length + utf8.size());
            encodeLength(bytes + used, size);
            std::memcpy(bytes + used + length, utf8.constData(), size_t(utf8.size()));
            spans.append({col, nullptr, utf8.size(), length});
            used += length + utf8.size();
        }
    }
    // The bytes are where they stay only now.
    qsizetype at = 0;
    for (Utf8Span &t : spans) {
        t.utf8 = bytes + at + t.lengthBytes;
        at += t.lengthBytes + t.size;
    }
    if (!spans.isEmpty())
        setUtf8Run(row, spans.constData(), spans.size());
}

void RecordStore::setBytes(quint32 row, int col, const QByteArray &value)
{
    Column &c = columns_[col];
    Q_ASSERT(row < rows_ && (c.kind == Kind::Bytes));
    c.bytes[row] = value;
    setNull(row, col, false);
}

int RecordStore::compare(quint32 a, quint32 b, int col, bool caseInsensitive) const
{
    const Column &c = columns_[col];
    bool na = isNull(a, col), nb = isNull(b, col);
    if (na || nb)
        return na == nb ? 0 : (na ? -1 : 1);
    auto cmp = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (c.kind) {
    case Kind::Int32: return cmp(c.i32[a], c.i32[b]);
    case Kind::Int64: return cmp(c.i64[a], c.i64[b]);
    case Kind::Double: {
        // NaN after every number, as Variant::compare orders it.
        bool xa = std::isnan(c.dbl[a]), xb = std::isnan(c.dbl[b]);
        if (xa || xb)
            return xa == xb ? 0 : (xa ? 1 : -1);
        return cmp(c.dbl[a], c.dbl[b]);
    }
    case Kind::Bool: return cmp(c.b[a], c.b[b]);
    case Kind::Text:
        if (caseInsensitive && c.type != FieldType::Bcd && c.type != FieldType::FmtBcd) {
            // Two ASCII texts (codes, numbers) compare as QString's case-insensitive comparison
            // does, without decoding them: a list sorted on open compares every row many times.
            const Text ta = text(a, c.slot), tb = text(b, c.slot);
            if (const std::optional<int> r = compareAsciiFolded(ta.data, ta.size, tb.data, tb.size))
                return *r;
        }
        if (caseInsensitive || c.type == FieldType::Bcd || c.type == FieldType::FmtBcd)
            return Variant::compare(get(a, col), get(b, col), caseInsensitive);
        {
            // UTF-8 bytes sort in code point order.
            const Text ta = text(a, c.slot), tb = text(b, c.slot);
            const int r =
                std::min(ta.size, tb.size) == 0 ? 0 : std::memcmp(ta.data, tb.data, std::min(ta.size, tb.size));
            return r != 0 ? (r < 0 ? -1 : 1) : cmp(ta.size, tb.size);
        }
    case Kind::Bytes: return cmp(c.bytes[a], c.bytes[b]);
    }
    return 0;
}

std::size_t RecordStore::memoryBytes() const
{
    std::size_t n = sizeof(*this) + textBlock_.capacity() * sizeof(quint32) +
                    static_cast<std::size_t>(texts_[0].capacity() + texts_[1].capacity()) + nulls_.capacity() +
                    slotOf_.capacity() * sizeof(int);
    for (const Column &c : columns_) {
        n += sizeof(Column) + c.i32.capacity() * 4 + c.i64.capacity() * 8 + c.dbl.capacity() * 8 + c.b.capacity() +
             c.bytes.capacity() * sizeof(QByteArray);
        for (const QByteArray &b : c.bytes)
            if (!b.isEmpty())
                n += static_cast<std::size_t>(b.capacity()) + 16;
    }
    return n;
}

} // namespace vk
