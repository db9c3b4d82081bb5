// The compact binary packet form: writer and a reader that checks every length and count
// against the bytes left, so damaged or hostile input fails with PacketError.
//
// Layout (version 1, little-endian, "uv" = unsigned LEB128):
//   "VKDP" u8 version u8 flags(bit 0: delta)
//   uv fieldCount, each: name(uv len + UTF-8) u8 type uv size uv precision u8 flags(1 required, 2 read-only)
//   uv paramCount, each: name, tagged value
//   uv rowCount, each: u8 state, null bitmap, for Modified rows an unchanged bitmap, then the
//   values of the other fields by field type.
#include "dataset/Packet.h"

#include <cstring>

namespace vk {

namespace {
constexpr char kMagic[4] = {'V', 'K', 'D', 'P'};
constexpr quint8 kVersion = 1;
constexpr int kMaxFields = 4096;
constexpr int kMaxDepth = 16;

class Writer {
public:
    QByteArray out;
    void u8(quint8 v) { out.append(static_cast<char>(v)); }
    void uv(quint64 v)
    {
        do {
            quint8 b = v & 0x7F;
            v >>= 7;
            u8(v ? (b | 0x80) : b);
        } while (v);
    }
    template <typename T> void raw(T v)
    {
        char buf[sizeof(T)];
        std::memcpy(buf, &v, sizeof(T));  // little-endian hosts only (x86-64, arm64)
        out.append(buf, sizeof(T));
    }
    void bytes(const QByteArray &b) { uv(static_cast<quint64>(b.size())); out.append(b); }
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
};

class Reader {
public:
    Reader(const QByteArray &b) : p_(b.constData()), end_(b.constData() + b.size()) {}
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
    quint8 u8() { need(1); return static_cast<quint8>(*p_++); }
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
    qsizetype count(qsizetype minBytes)
    {
        quint64 n = uv();
        if (n > static_cast<quint64>(left() / std::max<qsizetype>(minBytes, 1)))
            damaged(QStringLiteral("count %1 exceeds the data").arg(n));
        return static_cast<qsizetype>(n);
    }
    template <typename T> T raw()
    {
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
    QString text() { return decodeUtf8(bytes()); }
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
};

BinaryPacketWriter::BinaryPacketWriter(const FieldDefs &fields, const QList<QPair<QString, Variant>> &params,
                                       bool isDelta, qsizetype rowCount)
    : d_(std::make_unique<Impl>())
{
    Writer &w = d_->w;
    d_->fields = fields;
    d_->rowsLeft = rowCount;
    w.out.append(kMagic, 4);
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
    qsizetype nullsAt = w.out.size();
    w.out.append(QByteArray(state == RowState::Modified ? 2 * bitmapBytes : bitmapBytes, '\0'));
    char *bits = w.out.data() + nullsAt;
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
    return std::move(d_->w.out);
}

QByteArray writeBinaryPacket(const Packet &packet)
{
    BinaryPacketWriter writer(packet.fields, packet.params, packet.isDelta, packet.rows.size());
    for (const PacketRow &row : packet.rows)
        writer.addRow(row.state, row.values);
    return writer.finish();
}

Packet readBinaryPacket(const QByteArray &bytes)
{
    Reader r(bytes);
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
        if (!validFieldName(f.name) || p.fieldIndex(f.name) >= 0)
            Reader::damaged(QStringLiteral("empty, invalid or repeated field name"));
        p.fields.append(f);
    }
    qsizetype paramCount = r.count(2);
    for (qsizetype i = 0; i < paramCount; ++i) {
        QString name = r.text();
        p.params.append({name, r.tagged(0)});
    }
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

} // namespace vk
