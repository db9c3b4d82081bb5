// The compact binary packet form: writer and a reader that checks every length and count
// against the bytes left, so damaged or hostile input fails with PacketError.
//
// Layout (version 1, little-endian, "uv" = unsigned LEB128):
//   "VKDP" u8 version u8 flags(bit 0: delta)
//   uv fieldCount, each: name(uv len + UTF-8) u8 type uv size uv precision u8 flags(1 required, 2 read-only)
//   uv paramCount, each: name, tagged value
//   uv rowCount, each: u8 state, null bitmap, for Modified rows an unchanged bitmap, then the
//   values of the other fields by field type.
#include "dataset/FieldNameIndex.h"
#include "dataset/Packet.h"
#include "dataset/PacketLoad.h"

#include "dataset/RecordStore.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

namespace vk {

namespace {
// Fixed-size values are copied as host bytes: the form is little-endian with
// IEEE doubles, so only such hosts read and write it.
static_assert(std::endian::native == std::endian::little, "the binary packet form needs a little-endian host");
static_assert(std::numeric_limits<double>::is_iec559 && sizeof(double) == 8,
              "the binary packet form needs IEEE doubles");

constexpr char kMagic[4] = {'V', 'K', 'D', 'P'};
constexpr quint8 kVersion = 1;
constexpr int kMaxFields = 4096;
constexpr int kMaxDepth = 16;

class Writer {
public:
    // The bytes go through a pointer into a buffer grown by doubling: QByteArray::append takes
    // its general insert path for every value, which was most of the time of writing a packet.
    void append(const char *p, qsizetype n)
    {
        if (n <= 0)
            return;
        reserveMore(n);
        std::memcpy(data_ + size_, p, size_t(n));
        size_ += n;
    }
    void append(const QByteArray &b) { append(b.constData(), b.size()); }
    void append(qsizetype n, char c)
    {
        reserveMore(n);
        std::memset(data_ + size_, c, size_t(n));
        size_ += n;
    }
    qsizetype size() const { return size_; }
    char &operator[](qsizetype i) { return data_[i]; }
    QByteArray take()
    {
        buf_.resize(size_);
        QByteArray out = std::move(buf_);
        buf_ = QByteArray();
        data_ = nullptr;
        size_ = 0;
        return out;
    }

    void u8(quint8 v)
    {
        reserveMore(1);
        data_[size_++] = static_cast<char>(v);
    }
    void uv(quint64 v)
    {
        do {
            quint8 b = v & 0x7F;
            v >>= 7;
            u8(v ? (b | 0x80) : b);
        } while (v);
    }
    template <typename T>
    void raw(T v)
    {
        static_assert(std::is_arithmetic_v<T>);
        reserveMore(sizeof(T));
        std::memcpy(data_ + size_, &v, sizeof(T));
        size_ += qsizetype(sizeof(T));
    }
    void bytes(const QByteArray &b)
    {
        uv(static_cast<quint64>(b.size()));
        append(b);
    }
    void text(const QString &s) { bytes(s.toUtf8()); }

    void tagged(const Variant &v, int depth)
    {
        u8(static_cast<quint8>(v.type()));
        switch (v.type()) {
        case VariantType::Unassigned:
        case VariantType::Null: break;
        case VariantType::Bool: u8(v.toBool()); break;
        case VariantType::Int: raw<qint64>(v.toInt64()); break;
        case VariantType::Double: raw<double>(v.toDouble()); break;
        case VariantType::Currency: raw<qint64>(v.toCurrency().scaled); break;
        case VariantType::Bcd: text(v.toBcd().toString()); break;
        case VariantType::DateTime: raw<double>(v.toOleDate()); break;
        case VariantType::String: text(v.toString()); break;
        case VariantType::Bytes: bytes(v.toBytes()); break;
        case VariantType::Array: {
            if (depth >= kMaxDepth)
                throw PacketError(QStringLiteral("Packet parameter nested too deeply"));
            VariantList items = v.toArray();
            uv(static_cast<quint64>(items.size()));
            for (const Variant &i : items)
                tagged(i, depth + 1);
            break;
        }
        }
    }

    void value(FieldType t, const Variant &v)
    {
        switch (t) {
        case FieldType::SmallInt: raw<qint16>(static_cast<qint16>(v.toInt64())); break;
        case FieldType::Word: raw<quint16>(static_cast<quint16>(v.toInt64())); break;
        case FieldType::Integer:
        case FieldType::AutoInc: raw<qint32>(static_cast<qint32>(v.toInt64())); break;
        case FieldType::LargeInt: raw<qint64>(v.toInt64()); break;
        case FieldType::Currency: raw<qint64>(v.toCurrency().scaled); break;
        case FieldType::Float: raw<double>(v.toDouble()); break;
        case FieldType::Date:
        case FieldType::Time:
        case FieldType::DateTime: raw<double>(v.toOleDate()); break;
        case FieldType::Boolean: u8(v.toBool() ? 1 : 0); break;
        case FieldType::Bcd:
        case FieldType::FmtBcd: text(v.toBcd().toString()); break;
        case FieldType::Blob:
        case FieldType::Graphic: bytes(v.toBytes()); break;
        default: text(v.toString()); break;
        }
    }

private:
    void reserveMore(qsizetype n)
    {
        if (buf_.size() - size_ >= n)
            return;
        buf_.resize(std::max({qsizetype(256), 2 * buf_.size(), size_ + n}));
        data_ = buf_.data();
    }
    QByteArray buf_; // size_ bytes written, the rest room
    char *data_ = nullptr;
    qsizetype size_ = 0;
};

} // namespace

bool isNormalDecimalByteWise(const char *p, qsizetype n)
{
    qsizetype i = 0;
    if (i < n && p[i] == '-')
        ++i;
    const qsizetype intStart = i;
    while (i < n && p[i] >= '0' && p[i] <= '9')
        ++i;
    const qsizetype intDigits = i - intStart;
    if (intDigits == 0 || (intDigits > 1 && p[intStart] == '0'))
        return false;
    qsizetype fracDigits = 0;
    if (i < n && p[i] == '.') {
        ++i;
        const qsizetype fracStart = i;
        while (i < n && p[i] >= '0' && p[i] <= '9')
            ++i;
        fracDigits = i - fracStart;
        if (fracDigits == 0 || p[i - 1] == '0')
            return false;
    }
    if (i != n || intDigits + fracDigits > 64)
        return false;
    // "-0" is written "0".
    return !(p[0] == '-' && intDigits == 1 && p[intStart] == '0' && fracDigits == 0);
}

namespace {

// UTF-8 that decodes and encodes back to the same bytes: ASCII and the two- and three-byte forms
// short of surrogates and noncharacters, with no byte-order mark in front. Anything else (four-byte
// forms included) is left to the decoder, which is always right, only slower.
enum class Utf8Form { Other, Ascii, Plain };

Utf8Form utf8Form(const char *text, qsizetype n)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    const auto *end = p + n;
    // Most texts (keys, codes, numbers) are ASCII: whole words up to the first byte past 0x7F,
    // the last bytes as one word read back from the end, a short text byte by byte without a
    // branch per byte.
    constexpr quint64 high = 0x8080808080808080ULL;
    quint64 word;
    if (n >= 8) {
        while (end - p >= 8) {
            std::memcpy(&word, p, 8);
            if (word & high)
                break;
            p += 8;
        }
        if (end - p < 8) {
            std::memcpy(&word, end - 8, 8);
            if (!(word & high))
                return Utf8Form::Ascii;
        }
    } else {
        unsigned any = 0;
        for (qsizetype i = 0; i < n; ++i)
            any |= p[i];
        if (!(any & 0x80))
            return Utf8Form::Ascii;
    }
    // From here on p is where the first word with a byte past 0x7F starts (a character's start).
    if (p == reinterpret_cast<const unsigned char *>(text) && n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        return Utf8Form::Other;
    while (p < end) {
        if (end - p >= 8) {
            std::memcpy(&word, p, 8);
            if ((word & high) == 0) {
                p += 8;
                continue;
            }
        }
        const unsigned char b = *p;
        if (b < 0x80) {
            ++p;
        } else if (b >= 0xC2 && b <= 0xDF) {
            if (end - p < 2 || (p[1] & 0xC0) != 0x80)
                return Utf8Form::Other;
            p += 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            if (end - p < 3 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80)
                return Utf8Form::Other;
            // Only three lead bytes can start an overlong form, a surrogate or a noncharacter:
            // the rest (most of CJK) need no code point.
            if (b == 0xE0 || b == 0xED || b == 0xEF) {
                const unsigned cp = ((b & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
                if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF) || (cp >= 0xFDD0 && cp <= 0xFDEF) || cp >= 0xFFFE)
                    return Utf8Form::Other;
            }
            p += 3;
        } else {
            return Utf8Form::Other;
        }
    }
    return Utf8Form::Plain;
}

void setUtf8Text(RecordStore &store, quint32 row, int col, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    store.setUtf8(row, col, utf8.constData(), utf8.size());
}

class Reader {
public:
    Reader(const QByteArray &b)
        : p_(b.constData())
        , end_(b.constData() + b.size())
    {}
    qsizetype left() const { return end_ - p_; }
    [[noreturn]] static void damaged(const QString &what)
    {
        throw PacketError(QStringLiteral("Data packet is damaged: %1").arg(what));
    }
    void need(qsizetype n) const
    {
        if (n < 0 || left() < n)
            damaged(QStringLiteral("unexpected end of data"));
    }
    quint8 u8()
    {
        need(1);
        return static_cast<quint8>(*p_++);
    }
    quint64 uv()
    {
        quint64 v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            quint8 b = u8();
            v |= static_cast<quint64>(b & 0x7F) << shift;
            if (!(b & 0x80))
                return v;
        }
        damaged(QStringLiteral("bad length"));
    }
    // A count of items each at least minBytes long: never more than the bytes left allow.
    qsizetype count(qsizetype minBytes) { return checkedCount(uv(), minBytes); }
    template <typename T>
    T raw()
    {
        static_assert(std::is_arithmetic_v<T>);
        need(sizeof(T));
        T v;
        std::memcpy(&v, p_, sizeof(T));
        p_ += sizeof(T);
        return v;
    }
    QByteArray bytes()
    {
        qsizetype n = count(1);
        QByteArray b(p_, n);
        p_ += n;
        return b;
    }
    // Decoded in place: no copy of the bytes first.
    QString text()
    {
        const auto [at, n] = span();
        return decodeUtf8(at, n);
    }
    // A length-prefixed run of bytes, in place.
    Q_ALWAYS_INLINE std::pair<const char *, qsizetype> span()
    {
        // Most texts are shorter than 128 bytes: their length is one byte, read in line.
        if (p_ < end_ && !(*p_ & 0x80)) {
            const qsizetype n = quint8(*p_);
            if (n < end_ - p_) {
                const char *at = p_ + 1;
                p_ = at + n;
                return {at, n};
            }
        }
        return longSpan();
    }
    const char *pos() const { return p_; }
    void skip(qsizetype n)
    {
        need(n);
        p_ += n;
    }
    // Steps over a value with the checks value() makes.
    void skipValue(FieldType t)
    {
        switch (t) {
        case FieldType::SmallInt:
        case FieldType::Word: skip(2); break;
        case FieldType::Integer:
        case FieldType::AutoInc: skip(4); break;
        case FieldType::LargeInt:
        case FieldType::Currency:
        case FieldType::Float: skip(8); break;
        case FieldType::Date:
        case FieldType::Time:
        case FieldType::DateTime: date(); break;
        case FieldType::Boolean: skip(1); break;
        case FieldType::Bcd:
        case FieldType::FmtBcd: {
            const auto [text, size] = span();
            if (!isNormalDecimal(text, size, size + left())) {
                try {
                    Bcd::fromString(decodeUtf8(text, size));
                } catch (const VariantError &e) {
                    damaged(e.message());
                }
            }
            break;
        }
        default: span(); break;
        }
    }
    Bcd bcd()
    {
        try {
            return Bcd::fromString(text());
        } catch (const VariantError &e) {
            damaged(e.message());
        }
    }
    double date()
    {
        double d = raw<double>();
        if (!isValidOleDate(d))
            damaged(QStringLiteral("date out of range"));
        return d;
    }

    Variant tagged(int depth)
    {
        quint8 t = u8();
        switch (static_cast<VariantType>(t)) {
        case VariantType::Unassigned: return Variant();
        case VariantType::Null: return Variant::null();
        case VariantType::Bool: return Variant(u8() != 0);
        case VariantType::Int: return Variant(raw<qint64>());
        case VariantType::Double: return Variant(raw<double>());
        case VariantType::Currency: return Variant(Currency::fromScaled(raw<qint64>()));
        case VariantType::Bcd: return Variant(bcd());
        case VariantType::DateTime: return Variant::fromOleDate(date());
        case VariantType::String: return Variant(text());
        case VariantType::Bytes: return Variant::fromBytes(bytes());
        case VariantType::Array: {
            if (depth >= kMaxDepth)
                damaged(QStringLiteral("arrays nested too deeply"));
            qsizetype n = count(1);
            VariantList items;
            items.reserve(n);
            for (qsizetype i = 0; i < n; ++i)
                items.append(tagged(depth + 1));
            return Variant::array(items);
        }
        }
        damaged(QStringLiteral("unknown value kind %1").arg(t));
    }

    Variant value(FieldType t)
    {
        switch (t) {
        case FieldType::SmallInt: return Variant(static_cast<int>(raw<qint16>()));
        case FieldType::Word: return Variant(static_cast<int>(raw<quint16>()));
        case FieldType::Integer:
        case FieldType::AutoInc: return Variant(raw<qint32>());
        case FieldType::LargeInt: return Variant(raw<qint64>());
        case FieldType::Currency: return Variant(Currency::fromScaled(raw<qint64>()));
        case FieldType::Float: return Variant(raw<double>());
        case FieldType::Date:
        case FieldType::Time:
        case FieldType::DateTime: return Variant::fromOleDate(date());
        case FieldType::Boolean: return Variant(u8() != 0);
        case FieldType::Bcd:
        case FieldType::FmtBcd: return Variant(bcd());
        case FieldType::Blob:
        case FieldType::Graphic: return Variant::fromBytes(bytes());
        default: return Variant(text());
        }
    }

private:
    Q_NEVER_INLINE std::pair<const char *, qsizetype> longSpan()
    {
        const qsizetype n = count(1);
        const char *at = p_;
        p_ += n;
        return {at, n};
    }
    qsizetype checkedCount(quint64 n, qsizetype minBytes) const
    {
        // Asked per text of every row: no division where an item may be one byte.
        const auto room = static_cast<quint64>(minBytes > 1 ? left() / minBytes : left());
        if (n > room)
            damaged(QStringLiteral("count %1 exceeds the data").arg(n));
        return static_cast<qsizetype>(n);
    }

    const char *p_;
    const char *end_;
};

bool validState(quint8 s)
{
    return s == 0 || s == 1 || s == 2 || s == 4 || s == 8;
}
} // namespace

struct BinaryPacketWriter::Impl {
    Writer w;
    FieldDefs fields;
    qsizetype rowsLeft = 0;
    // The row being written value by value.
    qsizetype bitsAt = 0;
    int bitmapBytes = 0;
    int column = 0;
    bool modified = false;

    FieldType next()
    {
        if (column >= fields.size())
            throw PacketError(QStringLiteral("More values written than the row has fields"));
        return fields.at(column++).type;
    }
    void setBit(qsizetype at, int c) { w[at + c / 8] = static_cast<char>(w[at + c / 8] | (1 << (c % 8))); }
};

BinaryPacketWriter::BinaryPacketWriter(const FieldDefs &fields, qsizetype rowCount)
    : d_(std::make_unique<Impl>())
{
    d_->fields = fields;
    d_->rowsLeft = rowCount;
    d_->bitmapBytes = static_cast<int>((fields.size() + 7) / 8);
}

BinaryPacketWriter::BinaryPacketWriter(const FieldDefs &fields, const QList<QPair<QString, Variant>> &params,
                                       bool isDelta, qsizetype rowCount)
    : d_(std::make_unique<Impl>())
{
    Writer &w = d_->w;
    d_->fields = fields;
    d_->rowsLeft = rowCount;
    w.append(kMagic, 4);
    w.u8(kVersion);
    w.u8(isDelta ? 1 : 0);
    w.uv(static_cast<quint64>(fields.size()));
    for (const FieldDef &f : fields) {
        w.text(f.name);
        w.u8(static_cast<quint8>(f.type));
        w.uv(static_cast<quint64>(std::max(f.size, 0)));
        w.uv(static_cast<quint64>(std::max(f.precision, 0)));
        w.u8((f.required ? 1 : 0) | (f.readOnly ? 2 : 0));
    }
    w.uv(static_cast<quint64>(params.size()));
    for (const auto &p : params) {
        w.text(p.first);
        w.tagged(p.second, 0);
    }
    w.uv(static_cast<quint64>(rowCount));
    d_->bitmapBytes = static_cast<int>((fields.size() + 7) / 8);
}

void BinaryPacketWriter::beginRow(RowState state)
{
    if (d_->rowsLeft-- <= 0)
        throw PacketError(QStringLiteral("More rows written than announced"));
    Writer &w = d_->w;
    w.u8(static_cast<quint8>(state));
    d_->bitsAt = w.size();
    d_->modified = state == RowState::Modified;
    w.append(d_->modified ? 2 * d_->bitmapBytes : d_->bitmapBytes, '\0');
    d_->column = 0;
}

void BinaryPacketWriter::putNull()
{
    d_->next();
    d_->setBit(d_->bitsAt, d_->column - 1);
}

void BinaryPacketWriter::putInt(qint64 value)
{
    Writer &w = d_->w;
    switch (d_->next()) {
    case FieldType::SmallInt: w.raw<qint16>(static_cast<qint16>(value)); break;
    case FieldType::Word: w.raw<quint16>(static_cast<quint16>(value)); break;
    case FieldType::Integer:
    case FieldType::AutoInc: w.raw<qint32>(static_cast<qint32>(value)); break;
    case FieldType::LargeInt:
    case FieldType::Currency: w.raw<qint64>(value); break;
    default: throw PacketError(QStringLiteral("An integer written to a field of another type"));
    }
}

void BinaryPacketWriter::putDouble(double value)
{
    switch (d_->next()) {
    case FieldType::Float:
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime: d_->w.raw<double>(value); break;
    default: throw PacketError(QStringLiteral("A number written to a field of another type"));
    }
}

void BinaryPacketWriter::putUtf8(const char *utf8, qsizetype size)
{
    d_->next();
    d_->w.uv(static_cast<quint64>(size));
    d_->w.append(utf8, size);
}

void BinaryPacketWriter::putText(const QString &value)
{
    // Short texts are encoded in place; a lone surrogate takes toUtf8's way of writing it.
    const qsizetype n = value.size();
    if (n * 3 < 128) {
        char buf[128];
        char *o = buf;
        for (const QChar ch : value) {
            const char16_t u = ch.unicode();
            if (u < 0x80) {
                *o++ = static_cast<char>(u);
            } else if (u < 0x800) {
                *o++ = static_cast<char>(0xC0 | (u >> 6));
                *o++ = static_cast<char>(0x80 | (u & 0x3F));
            } else if (u >= 0xD800 && u <= 0xDFFF) {
                o = nullptr;
                break;
            } else {
                *o++ = static_cast<char>(0xE0 | (u >> 12));
                *o++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
                *o++ = static_cast<char>(0x80 | (u & 0x3F));
            }
        }
        if (o) {
            putUtf8(buf, o - buf);
            return;
        }
    }
    const QByteArray utf8 = value.toUtf8();
    putUtf8(utf8.constData(), utf8.size());
}

void BinaryPacketWriter::put(const Variant &value)
{
    const FieldType t = d_->next();
    const int c = d_->column - 1;
    if (d_->modified && value.isUnassigned())
        d_->setBit(d_->bitsAt + d_->bitmapBytes, c);
    else if (value.isNullOrUnassigned())
        d_->setBit(d_->bitsAt, c);
    else
        d_->w.value(t, value);
}

void BinaryPacketWriter::appendRows(const QByteArray &rows, qsizetype count)
{
    if (count > d_->rowsLeft)
        throw PacketError(QStringLiteral("More rows written than announced"));
    d_->rowsLeft -= count;
    d_->w.append(rows);
}

BinaryPacketWriter::~BinaryPacketWriter() = default;

void BinaryPacketWriter::addRow(RowState state, const VariantList &values)
{
    if (d_->rowsLeft-- <= 0)
        throw PacketError(QStringLiteral("More rows written than announced"));
    Writer &w = d_->w;
    const int n = static_cast<int>(d_->fields.size());
    const int bitmapBytes = (n + 7) / 8;
    w.u8(static_cast<quint8>(state));
    qsizetype nullsAt = w.size();
    w.append(state == RowState::Modified ? 2 * bitmapBytes : bitmapBytes, '\0');
    char *bits = &w[nullsAt];
    for (int i = 0; i < n; ++i) {
        const Variant &v = i < values.size() ? values[i] : Variant::null();
        if (state == RowState::Modified && v.isUnassigned())
            bits[bitmapBytes + i / 8] = static_cast<char>(bits[bitmapBytes + i / 8] | (1 << (i % 8)));
        else if (v.isNullOrUnassigned())
            bits[i / 8] = static_cast<char>(bits[i / 8] | (1 << (i % 8)));
    }
    for (int i = 0; i < n && i < values.size(); ++i)
        if (!values[i].isNullOrUnassigned())
            w.value(d_->fields[i].type, values[i]);
}

QByteArray BinaryPacketWriter::finish()
{
    if (d_->rowsLeft != 0)
        throw PacketError(QStringLiteral("Fewer rows written than announced"));
    return d_->w.take();
}

QByteArray writeBinaryPacket(const Packet &packet)
{
    BinaryPacketWriter writer(packet.fields, packet.params, packet.isDelta, packet.rows.size());
    for (const PacketRow &row : packet.rows)
        writer.addRow(row.state, row.values);
    return writer.finish();
}

namespace {
// The header: magic, version, fields and parameters; leaves the reader at the row count.
Packet readHeader(Reader &r, const QByteArray &bytes)
{
    r.need(6);
    if (std::memcmp(bytes.constData(), kMagic, 4) != 0)
        throw PacketError(QStringLiteral("Not a data packet"));
    for (int i = 0; i < 4; ++i)
        r.u8();
    quint8 version = r.u8();
    if (version != kVersion)
        throw PacketError(QStringLiteral("Data packet version %1 is not supported").arg(version));
    Packet p;
    p.isDelta = (r.u8() & 1) != 0;
    qsizetype n = r.count(5);
    if (n > kMaxFields)
        Reader::damaged(QStringLiteral("too many fields"));
    p.fields.reserve(n);
    FieldNameSet names;
    names.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        FieldDef f;
        f.name = r.text();
        quint8 t = r.u8();
        if (t == 0 || t >= kFieldTypeCount)
            Reader::damaged(QStringLiteral("unknown field type %1").arg(t));
        f.type = static_cast<FieldType>(t);
        quint64 size = r.uv(), precision = r.uv();
        if (size > 0x3FFFFFFF || precision > 0x3FFFFFFF)
            Reader::damaged(QStringLiteral("bad field size"));
        f.size = static_cast<int>(size);
        // Only decimals have a precision.
        f.precision = f.type == FieldType::Bcd || f.type == FieldType::FmtBcd ? static_cast<int>(precision) : 0;
        quint8 flags = r.u8();
        f.required = flags & 1;
        f.readOnly = flags & 2;
        if (!validFieldName(f.name) || !names.insert(f.name))
            Reader::damaged(QStringLiteral("empty, invalid or repeated field name"));
        p.fields.append(f);
    }
    qsizetype paramCount = r.count(2);
    for (qsizetype i = 0; i < paramCount; ++i) {
        QString name = r.text();
        p.params.append({name, r.tagged(0)});
    }
    return p;
}
} // namespace

Packet readBinaryPacket(const QByteArray &bytes)
{
    Reader r(bytes);
    Packet p = readHeader(r, bytes);
    const qsizetype n = p.fields.size();
    const qsizetype bitmapBytes = (n + 7) / 8;
    qsizetype rowCount = r.count(1 + bitmapBytes);
    p.rows.reserve(rowCount);
    for (qsizetype ri = 0; ri < rowCount; ++ri) {
        PacketRow row;
        quint8 s = r.u8();
        if (!validState(s))
            Reader::damaged(QStringLiteral("bad row state %1").arg(s));
        row.state = static_cast<RowState>(s);
        r.need(bitmapBytes);
        QByteArray nulls(bitmapBytes, '\0'), unchanged(bitmapBytes, '\0');
        for (qsizetype b = 0; b < bitmapBytes; ++b)
            nulls[b] = static_cast<char>(r.u8());
        if (row.state == RowState::Modified)
            for (qsizetype b = 0; b < bitmapBytes; ++b)
                unchanged[b] = static_cast<char>(r.u8());
        row.values.reserve(n);
        for (qsizetype i = 0; i < n; ++i) {
            bool isUnchanged = unchanged[i / 8] & (1 << (i % 8));
            if (isUnchanged)
                row.values.append(Variant());
            else if (nulls[i / 8] & (1 << (i % 8)))
                row.values.append(Variant::null());
            else
                row.values.append(r.value(p.fields[i].type));
        }
        p.rows.append(std::move(row));
    }
    if (r.left() != 0)
        Reader::damaged(QStringLiteral("%1 bytes after the last row").arg(r.left()));
    return p;
}

BinaryPacketScan scanBinaryPacket(const QByteArray &bytes)
{
    // The same checks, in the same order, as readBinaryPacket, without keeping a value.
    Reader r(bytes);
    BinaryPacketScan scan;
    scan.fields = readHeader(r, bytes).fields;
    const qsizetype n = scan.fields.size();
    const qsizetype bitmapBytes = (n + 7) / 8;
    scan.rowCount = r.count(1 + bitmapBytes);
    for (qsizetype ri = 0; ri < scan.rowCount; ++ri) {
        quint8 s = r.u8();
        if (!validState(s))
            Reader::damaged(QStringLiteral("bad row state %1").arg(s));
        const RowState state = static_cast<RowState>(s);
        scan.plainRows &= state == RowState::Unmodified || state == RowState::Inserted;
        r.need(bitmapBytes);
        const char *nulls = r.pos();
        r.skip(state == RowState::Modified ? 2 * bitmapBytes : bitmapBytes);
        const char *unchanged = state == RowState::Modified ? nulls + bitmapBytes : nullptr;
        for (qsizetype i = 0; i < n; ++i) {
            if ((unchanged && (unchanged[i / 8] & (1 << (i % 8)))) || (nulls[i / 8] & (1 << (i % 8))))
                continue;
            r.skipValue(scan.fields[i].type);
        }
    }
    if (r.left() != 0)
        Reader::damaged(QStringLiteral("%1 bytes after the last row").arg(r.left()));
    return scan;
}

namespace {

// A column's last text that held a byte past 0x7F and was found plain: a list repeats a
// column's names and notes row after row, and the same bytes need no second check.
struct PlainSeen {
    const char *text = nullptr;
    qsizetype size = -1;
};

bool isPlainUtf8(const char *text, qsizetype size, PlainSeen &seen)
{
    if (size == seen.size && std::memcmp(text, seen.text, size_t(size)) == 0)
        return true;
    // Only texts past ASCII are worth remembering: ASCII is checked by whole words anyway.
    switch (utf8Form(text, size)) {
    case Utf8Form::Ascii: return true;
    case Utf8Form::Plain: seen = {text, size}; return true;
    default: return false;
    }
}

// A column's last date as the packet has it and as the store keeps it: a list's dates repeat
// row after row (a bill's lines share its date), and the same bits need no second check.
struct DateSeen {
    quint64 bits = 0;
    double held = 0;
    bool set = false;
};

// What the rows' loop needs of each column, looked up once per packet.
struct ColumnLoad {
    FieldType type;
    PlainSeen plain;
    DateSeen date;
};

// A plain row's values straight into the store, each checked as readBinaryPacket checks it.
// texts: room for a text of each column.
void loadPlainRow(Reader &r, ColumnLoad *columns, int n, const char *nulls, RecordStore &store, quint32 row,
                  qint64 &maxAutoInc, RecordStore::Utf8Span *texts)
{
    // The row's texts go into the store together; a text that must be re-encoded first goes
    // alone, after those before it, so the order of the writes stays the columns' order.
    qsizetype count = 0;
    const auto flush = [&] {
        store.setUtf8Run(row, texts, count);
        count = 0;
    };
    for (int c = 0; c < n; ++c) {
        if (nulls[c / 8] & (1 << (c % 8)))
            continue;
        ColumnLoad &column = columns[c];
        const FieldType t = column.type;
        switch (t) {
        case FieldType::SmallInt: store.setInt(row, c, r.raw<qint16>()); break;
        case FieldType::Word: store.setInt(row, c, r.raw<quint16>()); break;
        case FieldType::Integer:
        case FieldType::AutoInc: {
            const qint32 v = r.raw<qint32>();
            store.setInt(row, c, v);
            if (t == FieldType::AutoInc)
                maxAutoInc = std::max<qint64>(maxAutoInc, v);
            break;
        }
        case FieldType::LargeInt:
        case FieldType::Currency: store.setInt(row, c, r.raw<qint64>()); break;
        case FieldType::Float: {
            // One NaN, as coerceToFieldType keeps it.
            const double d = r.raw<double>();
            store.setDouble(row, c, std::isnan(d) ? std::numeric_limits<double>::quiet_NaN() : d);
            break;
        }
        case FieldType::Date:
        case FieldType::Time:
        case FieldType::DateTime: {
            const quint64 bits = r.raw<quint64>();
            DateSeen &seen = column.date;
            if (!seen.set || bits != seen.bits) {
                double d;
                std::memcpy(&d, &bits, sizeof d);
                if (!isValidOleDate(d))
                    Reader::damaged(QStringLiteral("date out of range"));
                seen = {bits, coerceOleDate(t, d), true};
            }
            store.setDouble(row, c, seen.held);
            break;
        }
        case FieldType::Boolean: store.setBool(row, c, r.u8() != 0); break;
        case FieldType::Blob:
        case FieldType::Graphic: store.setBytes(row, c, r.bytes()); break;
        case FieldType::Bcd:
        case FieldType::FmtBcd: {
            const char *length = r.pos();
            const auto [text, size] = r.span();
            if (isNormalDecimal(text, size, size + r.left())) {
                texts[count++] = {c, text, size, int(text - length)};
                break;
            }
            flush();
            try {
                setUtf8Text(store, row, c, Bcd::fromString(decodeUtf8(text, size)).toString());
            } catch (const VariantError &e) {
                Reader::damaged(e.message());
            }
            break;
        }
        default: {
            // Text is kept as UTF-8: bytes that decode and encode back to themselves go in
            // as they are; anything else takes the round trip a QString would give it.
            const char *length = r.pos();
            const auto [text, size] = r.span();
            if (isPlainUtf8(text, size, column.plain)) {
                texts[count++] = {c, text, size, int(text - length)};
            } else {
                flush();
                setUtf8Text(store, row, c, decodeUtf8(text, size));
            }
            break;
        }
        }
    }
    flush();
}

} // namespace

std::optional<BinaryPacketLoad> loadPlainBinaryPacket(const QByteArray &bytes)
{
    // The checks of readBinaryPacket, in its order, made while the rows go into the store.
    Reader r(bytes);
    std::optional<BinaryPacketLoad> load(std::in_place);
    load->fields = readHeader(r, bytes).fields;
    QList<FieldType> types;
    for (const FieldDef &f : load->fields)
        types.append(f.type);
    RecordStore &store = load->store;
    store = RecordStore(types);
    const qsizetype bitmapBytes = (load->fields.size() + 7) / 8;
    const qsizetype rowCount = r.count(1 + bitmapBytes);
    // The texts take about the packet's room: one buffer, not a doubling from small.
    store.reserveTexts(r.left());
    const quint32 first = store.appendRows(static_cast<quint32>(rowCount));
    qint64 maxAutoInc = std::numeric_limits<qint64>::min();
    // The texts seen point into the packet, which outlives the loop.
    const int n = static_cast<int>(load->fields.size());
    std::vector<ColumnLoad> columns;
    columns.reserve(std::size_t(n));
    for (const FieldDef &f : load->fields)
        columns.push_back({f.type, {}, {}});
    std::vector<RecordStore::Utf8Span> texts(static_cast<std::size_t>(n));
    for (qsizetype ri = 0; ri < rowCount; ++ri) {
        const quint8 s = r.u8();
        if (!validState(s))
            Reader::damaged(QStringLiteral("bad row state %1").arg(s));
        if (s != quint8(RowState::Unmodified) && s != quint8(RowState::Inserted))
            return std::nullopt;
        r.need(bitmapBytes);
        const char *nulls = r.pos();
        r.skip(bitmapBytes);
        loadPlainRow(r, columns.data(), n, nulls, store, first + static_cast<quint32>(ri), maxAutoInc, texts.data());
    }
    if (r.left() != 0)
        Reader::damaged(QStringLiteral("%1 bytes after the last row").arg(r.left()));
    load->maxAutoInc = maxAutoInc;
    return load;
}

} // namespace vk
