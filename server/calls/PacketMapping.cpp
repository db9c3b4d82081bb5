// Result sets to data packets, deltas to row operations, parameter packets to
// variable declarations.
#include "calls/PacketMapping.h"

#include "calls/Handlers.h"
#include "calls/PartThreads.h"
#include "tsql/Decimal.h"
#include "tsql/TableWriter.h"
#include "dataset/DateTime.h"
#include "dataset/FieldNameIndex.h"
#include "dataset/Packet.h"
#include "protocol/CallText.h"
#include "protocol/SqlQuote.h"

#include <QRegularExpression>

#include <algorithm>
#include <exception>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace appserver::calls {

namespace {

using tsql::FieldKind;

// What a column's values tell a field whose type leaves it open.
struct ValueKinds {
    bool anyText = false, anyFloat = false, anyBlob = false, anyInt = false;
    void add(const tsql::Value &v)
    {
        anyText |= v.isText();
        anyFloat |= v.isFloat();
        anyBlob |= v.isBlob();
        anyInt |= v.isInt();
    }
};

// The values of column `index` of a result in its row form.
struct RowColumn {
    const std::vector<tsql::Row> &rows;
    size_t index;
    int longestText() const
    {
        int longest = 1;
        for (const tsql::Row &row : rows)
            longest = std::max<int>(longest, row[index].toString().size());
        return longest;
    }
    ValueKinds kinds() const
    {
        ValueKinds k;
        for (const tsql::Row &row : rows)
            k.add(row[index]);
        return k;
    }
};

// The same in compact form.
struct CompactColumn {
    const tsql::CompactRows &rows;
    int index;
    int longestText() const
    {
        qsizetype longest = 1;
        for (qsizetype r = 0; r < rows.rowCount(); ++r)
            longest = std::max(longest, rows.textLength(rows.cell(r, index)));
        return int(longest);
    }
    ValueKinds kinds() const
    {
        using Kind = tsql::CompactRows::Kind;
        ValueKinds k;
        for (qsizetype r = 0; r < rows.rowCount(); ++r) {
            const tsql::CompactRows::Cell &c = rows.cell(r, index);
            switch (c.kind) {
            case Kind::Null: break;
            case Kind::Int: k.anyInt = true; break;
            case Kind::Float: k.anyFloat = true; break;
            case Kind::Text: k.anyText = true; break;
            case Kind::Blob: k.anyBlob = true; break;
            case Kind::Exact: break;
            case Kind::Kept: k.add(rows.kept(c)); break;
            }
        }
        return k;
    }
};

// No values yet: what a field takes from its column alone (a type that values decide is not asked).
struct NoValues {
    int longestText() const { return 1; }
    ValueKinds kinds() const { return {}; }
};

template <typename Values>
vk::FieldDef FieldOf(const tsql::Column &column, const Values &values)
{
    const tsql::SqlType &t = column.type;
    vk::FieldDef def(column.name, vk::FieldType::String);
    def.required = !column.nullable;
    const auto textSize = [&](int size) { return size > 0 ? size : values.longestText(); };
    switch (t.kind) {
    case FieldKind::String:
    case FieldKind::WideString:
        if (t.size < 0) {
            def.type = vk::FieldType::Memo;
        } else {
            def.type = t.kind == FieldKind::String ? vk::FieldType::String : vk::FieldType::WideString;
            def.size = textSize(t.size);
        }
        break;
    case FieldKind::Memo:
    case FieldKind::WideMemo: def.type = vk::FieldType::Memo; break;
    case FieldKind::TinyInt:
    case FieldKind::SmallInt: def.type = vk::FieldType::SmallInt; break;
    case FieldKind::Integer: def.type = vk::FieldType::Integer; break;
    case FieldKind::LargeInt: def.type = vk::FieldType::LargeInt; break;
    case FieldKind::Boolean: def.type = vk::FieldType::Boolean; break;
    case FieldKind::Float: def.type = vk::FieldType::Float; break;
    case FieldKind::Currency: def.type = vk::FieldType::Currency; break;
    case FieldKind::Bcd:
        def.type = vk::FieldType::Bcd;
        def.size = t.scale;
        def.precision = t.precision;
        break;
    case FieldKind::DateTime: def.type = vk::FieldType::DateTime; break;
    case FieldKind::Guid:
        def.type = vk::FieldType::Guid;
        def.size = 38;
        break;
    case FieldKind::Bytes:
    case FieldKind::Blob: def.type = vk::FieldType::Blob; break;
    case FieldKind::Unknown: {
        // No declared type: the values decide.
        const auto [anyText, anyFloat, anyBlob, anyInt] = values.kinds();
        if (anyBlob)
            def.type = vk::FieldType::Blob;
        else if (anyText || (!anyFloat && !anyInt))
            def.type = vk::FieldType::WideString, def.size = textSize(0);
        else
            def.type = anyFloat ? vk::FieldType::Float : vk::FieldType::LargeInt;
        break;
    }
    }
    return def;
}

// "yyyy-MM-dd hh:mm:ss.zzz" (the dialect's date-time text) as an OLE date; false when the text
// is not in that form.
template <typename Digit>
bool DialectDateOf(qsizetype size, const Digit &digit, double &ole)
{
    const auto num = [&](int from, int len, bool &ok) {
        int n = 0;
        for (int i = from; i < from + len; ++i) {
            const int d = i < size ? digit(i) : -1;
            if (d < 0) {
                ok = false;
                return 0;
            }
            n = n * 10 + d;
        }
        return n;
    };
    bool ok = size >= 10;
    const QDate date(num(0, 4, ok), num(5, 2, ok), num(8, 2, ok));
    QTime time(0, 0);
    if (ok && size >= 19)
        time = QTime(num(11, 2, ok), num(14, 2, ok), num(17, 2, ok), size >= 23 ? num(20, 3, ok) : 0);
    if (!ok || !date.isValid() || !time.isValid())
        return false;
    ole = vk::toOleDate(date, time); // before day zero the fraction still counts forward
    return true;
}

bool DialectDate(const QString &text, double &ole)
{
    return DialectDateOf(
        text.size(), [&](qsizetype i) { return text.at(i).isDigit() ? text.at(i).digitValue() : -1; }, ole);
}

// The same over UTF-8 bytes; false for any text that is not all ASCII, whose digits and places
// the QString form reads otherwise.
bool DialectDate(QByteArrayView utf8, double &ole)
{
    for (const char ch : utf8) {
        if (uchar(ch) >= 0x80)
            return false;
    }
    return DialectDateOf(
        utf8.size(), [&](qsizetype i) { return utf8[i] >= '0' && utf8[i] <= '9' ? utf8[i] - '0' : -1; }, ole);
}

// The same as a Variant, other date texts parsed as ISO dates, anything else left as text.
vk::Variant DateValue(const QString &text)
{
    double ole = 0;
    if (DialectDate(text, ole))
        return vk::Variant::fromOleDate(ole);
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    return parsed.isValid() ? vk::Variant(parsed) : vk::Variant(text);
}

// An exact number within a 64-bit count of units of a scale the dataset's own writer takes: the
// fast way to the packet's text. Wider numbers take the text of their full digits.
bool SmallExact(const tsql::Value &v, qint64 &units, int &scale)
{
    const tsql::Int128 n = v.exactScaled();
    if (!v.isExact() || n < INT64_MIN || n > INT64_MAX || v.exactScale() > 32)
        return false;
    units = qint64(n);
    scale = v.exactScale();
    return true;
}

// A decimal result as the dataset's BCD, every digit kept. vk::Bcd holds 64 digits, a decimal
// at most 38.
vk::Bcd BcdOf(const tsql::Value &v)
{
    static_assert(tsql::kMaxPrecision <= 64);
    qint64 units = 0;
    int scale = 0;
    if (SmallExact(v, units, scale))
        return vk::Bcd::fromScaled(units, scale);
    if (v.isExact())
        return vk::Bcd::fromString(tsql::scaledText(v.exactScaled(), v.exactScale()));
    return vk::coerceToFieldType(vk::FieldType::Bcd, v.isInt() ? vk::Variant(v.toInt()) : vk::Variant(v.toDouble()))
        .toBcd();
}

// A money result as the dataset's Currency (four decimals in 64 bits, money's own range); a
// number that does not fit exactly is refused, not rounded.
vk::Currency CurrencyOf(const tsql::Value &v)
{
    if (!v.isExact())
        return vk::Currency::fromDouble(v.toDouble());
    const tsql::Int128 n = v.exactScaled();
    const int scale = v.exactScale();
    const tsql::Int128 units = tsql::rescale(n, scale, 4);
    if (units < INT64_MIN || units > INT64_MAX || tsql::rescale(units, 4, scale) != n)
        throw vk::VariantError(QStringLiteral("%1 does not fit a currency field").arg(v.toString()));
    return vk::Currency::fromScaled(qint64(units));
}

vk::Variant VariantOf(const tsql::Value &v, const vk::FieldDef &def)
{
    if (v.isNull())
        return vk::Variant::null();
    switch (def.type) {
    case vk::FieldType::String:
    case vk::FieldType::WideString:
    case vk::FieldType::Memo:
    case vk::FieldType::Guid: return vk::Variant(v.toString());
    case vk::FieldType::SmallInt:
    case vk::FieldType::Integer:
    case vk::FieldType::LargeInt: return vk::Variant(v.toInt());
    case vk::FieldType::Boolean: return vk::Variant(v.toBool());
    case vk::FieldType::Float: return vk::Variant(v.toDouble());
    case vk::FieldType::Currency: return vk::Variant(CurrencyOf(v));
    case vk::FieldType::Bcd: return vk::Variant(BcdOf(v));
    case vk::FieldType::DateTime: return v.isText() ? DateValue(v.toString()) : vk::Variant(v.toDouble());
    case vk::FieldType::Blob: return vk::Variant::fromBytes(v.isBlob() ? v.toBlob() : v.toString().toUtf8());
    default: return vk::Variant(v.toString());
    }
}

// One value into the row being written, the same bytes as VariantOf's Variant would give, with
// no Variant for the common kinds.
void WriteValue(vk::BinaryPacketWriter &writer, const tsql::Value &v, const vk::FieldDef &def)
{
    if (v.isNull())
        return writer.putNull();
    switch (def.type) {
    case vk::FieldType::String:
    case vk::FieldType::WideString:
    case vk::FieldType::Memo:
    case vk::FieldType::Guid: return writer.putText(v.toString());
    case vk::FieldType::SmallInt:
    case vk::FieldType::Integer:
    case vk::FieldType::LargeInt: return writer.putInt(v.toInt());
    case vk::FieldType::Float: return writer.putDouble(v.toDouble());
    case vk::FieldType::Currency: return writer.putInt(CurrencyOf(v).scaled);
    case vk::FieldType::Bcd: {
        qint64 units = 0;
        int scale = 0;
        if (!SmallExact(v, units, scale))
            break;
        char text[vk::Bcd::ScaledTextMax];
        return writer.putUtf8(text, vk::Bcd::scaledText(units, scale, text));
    }
    case vk::FieldType::DateTime: {
        double ole = 0;
        if (v.isText() && DialectDate(v.toString(), ole))
            return writer.putDouble(ole);
        break;
    }
    default: break;
    }
    writer.put(VariantOf(v, def));
}

// One cell of compact rows, the same bytes as WriteValue would give for its value: a text goes
// from SQLite's bytes into the packet.
template <typename Rows>
void WriteCell(vk::BinaryPacketWriter &writer, const Rows &rows, const tsql::CompactRows::Cell &cell,
               const vk::FieldDef &def)
{
    using Kind = tsql::CompactRows::Kind;
    switch (cell.kind) {
    case Kind::Null: return writer.putNull();
    case Kind::Int:
        // Integer columns, the most common cells, without a Value in between.
        switch (def.type) {
        case vk::FieldType::SmallInt:
        case vk::FieldType::Integer:
        case vk::FieldType::LargeInt: return writer.putInt(cell.integer);
        default: return WriteValue(writer, tsql::Value(cell.integer), def);
        }
    case Kind::Float: return WriteValue(writer, tsql::Value(cell.real), def);
    case Kind::Kept: return WriteValue(writer, rows.kept(cell), def);
    case Kind::Text:
        switch (def.type) {
        case vk::FieldType::String:
        case vk::FieldType::WideString:
        case vk::FieldType::Memo:
        case vk::FieldType::Guid: {
            const QByteArrayView text = rows.bytes(cell);
            return writer.putUtf8(text.data(), text.size());
        }
        case vk::FieldType::DateTime: {
            double ole = 0;
            if (DialectDate(rows.bytes(cell), ole))
                return writer.putDouble(ole);
            break;
        }
        default: break;
        }
        break;
    case Kind::Exact:
        // A decimal that fits the cell: its text straight from the scaled value, as WriteValue writes it.
        if ((cell.size & tsql::CompactRows::InlineExact) && def.type == vk::FieldType::Bcd) {
            const int scale = int(cell.size & ~tsql::CompactRows::InlineExact);
            if (scale <= 32) {
                char text[vk::Bcd::ScaledTextMax];
                return writer.putUtf8(text, vk::Bcd::scaledText(cell.integer, scale, text));
            }
        }
        break;
    case Kind::Blob: break;
    }
    WriteValue(writer, rows.value(cell), def);
}

// A BCD as an exact number of its own scale; one of more than a decimal's 38 digits is refused.
tsql::Value ExactOf(const vk::Bcd &b)
{
    const QString &text = b.toString();
    // Most values have a few digits: read straight from the normalised text ("-12.5"), its
    // digits after the point being its scale.
    if (text.size() <= 18) { // eighteen digits at most: no overflow
        const char16_t *p = reinterpret_cast<const char16_t *>(text.constData());
        const char16_t *end = p + text.size();
        const bool negative = p != end && *p == u'-';
        p += negative ? 1 : 0;
        qint64 n = 0;
        int scale = -1; // digits after the point so far; -1 before it
        bool plain = p != end;
        for (; plain && p != end; ++p) {
            if (*p >= u'0' && *p <= u'9') {
                n = n * 10 + (*p - u'0');
                scale += scale >= 0 ? 1 : 0;
            } else {
                plain = *p == u'.' && scale < 0;
                scale = 0;
            }
        }
        if (plain)
            return tsql::Value::exact(negative ? -n : n, std::max(scale, 0));
    }
    const qsizetype point = text.indexOf(u'.');
    const int sign = text.startsWith(u'-') ? 1 : 0;
    const int whole = int(point < 0 ? text.size() : point) - sign;
    const int digits = (whole == 1 && text.at(sign) == u'0' ? 0 : whole) + b.scale();
    tsql::Int128 n = 0;
    if (digits > tsql::kMaxPrecision || !tsql::parseScaled(text, b.scale(), &n))
        throw vk::VariantError(
            QStringLiteral("%1 has more digits than a decimal holds (%2)").arg(text).arg(tsql::kMaxPrecision));
    return tsql::Value::exact(n, b.scale());
}

tsql::Value ValueOf(const vk::Variant &v)
{
    switch (v.type()) {
    case vk::VariantType::Unassigned:
    case vk::VariantType::Null: return tsql::Value::null();
    case vk::VariantType::Bool: return tsql::Value(v.toBool());
    case vk::VariantType::Int: return tsql::Value(v.toInt64());
    case vk::VariantType::Double: return tsql::Value(v.toDouble());
    case vk::VariantType::Currency: return tsql::Value::exact(v.toCurrency().scaled, 4);
    case vk::VariantType::Bcd: return ExactOf(v.toBcd());
    case vk::VariantType::DateTime:
        return tsql::Value(vk::fromOleDate(v.toOleDate()).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")));
    case vk::VariantType::String: return tsql::Value(v.toString());
    case vk::VariantType::Bytes: return tsql::Value(v.toBytes());
    case vk::VariantType::Array: break;
    }
    throw vk::VariantError(QStringLiteral("an array cannot be stored in a column"));
}

} // namespace

vk::FieldDefs PacketFields(const tsql::ResultSet &result)
{
    vk::FieldDefs fields;
    fields.reserve(result.columns.size());
    for (size_t c = 0; c < result.columns.size(); ++c) {
        vk::FieldDef def = result.compact.isUsed() ? FieldOf(result.columns[c], CompactColumn{result.compact, int(c)})
                                                   : FieldOf(result.columns[c], RowColumn{result.rows, c});
        // A packet needs a distinct name per field: an unnamed column (an
        // expression without alias) becomes "Column<n>", a repeated name
        // gets "_1", "_2", ... as the dataset would name it.
        if (def.name.isEmpty())
            def.name = QStringLiteral("Column%1").arg(c + 1);
        const QString base = def.name;
        const auto taken = [&](const QString &name) {
            return std::any_of(fields.cbegin(), fields.cend(),
                               [&](const vk::FieldDef &f) { return vk::sameFieldName(f.name, name); });
        };
        for (int n = 1; taken(def.name); ++n)
            def.name = base + QStringLiteral("_%1").arg(n);
        fields.append(def);
    }
    return fields;
}

void WritePacketRows(vk::BinaryPacketWriter &writer, const tsql::ResultSet &result, const vk::FieldDefs &fields,
                     qsizetype from, qsizetype to)
{
    const qsizetype columns = fields.size();
    if (result.compact.isUsed()) {
        const tsql::CompactRows &rows = result.compact;
        for (qsizetype r = from; r < to; ++r) {
            writer.beginRow();
            for (int c = 0; c < int(columns); ++c)
                WriteCell(writer, rows, rows.cell(r, c), fields[c]);
        }
        return;
    }
    for (qsizetype r = from; r < to; ++r) {
        const tsql::Row &row = result.rows[size_t(r)];
        writer.beginRow();
        for (qsizetype c = 0; c < columns; ++c)
            WriteValue(writer, row[size_t(c)], fields[c]);
    }
}

void WritePacketRows(vk::BinaryPacketWriter &writer, const tsql::CompactRows::Slice &rows, const vk::FieldDefs &fields,
                     qsizetype from, qsizetype to)
{
    const int columns = int(fields.size());
    for (qsizetype r = from; r < to; ++r) {
        writer.beginRow();
        for (int c = 0; c < columns; ++c)
            WriteCell(writer, rows, rows.cell(r, c), fields[c]);
    }
}

std::optional<vk::FieldDefs> PacketFieldTypes(const std::vector<tsql::Column> &columns)
{
    vk::FieldDefs fields;
    fields.reserve(qsizetype(columns.size()));
    for (const tsql::Column &column : columns) {
        if (column.type.kind == FieldKind::Unknown)
            return std::nullopt;
        fields.append(FieldOf(column, NoValues{}));
    }
    return fields;
}

int PacketParts(qsizetype rows)
{
    return rows >= 8000 ? int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u)) : 1;
}

QByteArray PacketOf(const tsql::ResultSet &result)
{
    // Rows are written independently; a big result is split over a few threads, each writing
    // its part of the rows, joined in order after the header.
    const qsizetype count = result.rowCount();
    // Read-only from here: the threads share the list (non-const access would detach it).
    const vk::FieldDefs fields = PacketFields(result);
    vk::BinaryPacketWriter writer(fields, {}, false, count);
    const int parts = PacketParts(count);
    if (parts == 1) {
        WritePacketRows(writer, result, fields, 0, count);
        return writer.finish();
    }
    auto chunks = std::vector<QByteArray>(size_t(parts));
    const qsizetype step = (count + parts - 1) / parts;
    const auto from = [&](int p) { return std::min(count, p * step); };
    RunParts(parts, [&](int p) {
        vk::BinaryPacketWriter part(fields, from(p + 1) - from(p));
        WritePacketRows(part, result, fields, from(p), from(p + 1));
        chunks[size_t(p)] = part.finish();
    });
    for (int p = 0; p < parts; ++p)
        writer.appendRows(chunks[size_t(p)], from(p + 1) - from(p));
    return writer.finish();
}

QByteArray ParameterPacket(const tsql::ResultSet &definitions)
{
    int nameColumn = -1, typeColumn = -1;
    for (size_t c = 0; c < definitions.columns.size(); ++c) {
        if (definitions.columns[c].name.compare(QLatin1String("FParam"), Qt::CaseInsensitive) == 0)
            nameColumn = int(c);
        if (definitions.columns[c].name.compare(QLatin1String("FDataType"), Qt::CaseInsensitive) == 0)
            typeColumn = int(c);
    }
    vk::Packet packet;
    if (nameColumn < 0 || typeColumn < 0)
        return {};
    for (const tsql::Row &row : definitions.rows) {
        const QString kind = row[typeColumn].toString().trimmed();
        vk::FieldDef def(row[nameColumn].toString().trimmed(), vk::FieldType::WideString, 255);
        if (kind.compare(QLatin1String("Integer"), Qt::CaseInsensitive) == 0)
            def = vk::FieldDef(def.name, vk::FieldType::Integer);
        else if (kind.compare(QLatin1String("Float"), Qt::CaseInsensitive) == 0)
            def = vk::FieldDef(def.name, vk::FieldType::Float);
        else if (kind.compare(QLatin1String("Date"), Qt::CaseInsensitive) == 0)
            def = vk::FieldDef(def.name, vk::FieldType::Date);
        else if (kind.compare(QLatin1String("Time"), Qt::CaseInsensitive) == 0)
            def = vk::FieldDef(def.name, vk::FieldType::Time);
        if (!def.name.isEmpty() && packet.fieldIndex(def.name) < 0)
            packet.fields.append(def);
    }
    return vk::writeBinaryPacket(packet);
}

qint64 ApplyDelta(tsql::Session &session, const QString &selectText, const QByteArray &deltaBytes, QString &error)
{
    if (deltaBytes.isEmpty())
        return 0;
    const QString table = session.tableOfQuery(selectText);
    if (table.isEmpty()) {
        error = QStringLiteral("the statement names no table: ") + selectText;
        return -1;
    }
    tsql::SqlError sqlError;
    // The table's shape and statements are resolved once for all the delta's rows.
    const std::shared_ptr<tsql::TableWriter> writer = session.tableWriter(table, &sqlError);
    if (!writer) {
        error = sqlError.message.isEmpty() ? QStringLiteral("no table ") + table : sqlError.message;
        return -1;
    }
    try {
        const vk::Packet delta = vk::readPacket(deltaBytes);
        // Delta field -> table column; fields the table lacks (lookups, calculated) are left out.
        std::vector<int> column(delta.fields.size(), -1);
        for (qsizetype f = 0; f < delta.fields.size(); ++f)
            column[f] = writer->columnIndex(delta.fields[f].name);
        std::vector<int> keyFields;
        for (const QString &key : writer->table().primaryKey) {
            const int f = delta.fieldIndex(key);
            if (f < 0) {
                error = QStringLiteral("the delta lacks the key column ") + key;
                return -1;
            }
            keyFields.push_back(f);
        }
        const bool byAllValues = keyFields.empty();
        if (byAllValues) {
            for (qsizetype f = 0; f < delta.fields.size(); ++f) {
                if (column[f] >= 0)
                    keyFields.push_back(int(f));
            }
        }
        const auto isIdentity = [&](int f) { return writer->isIdentity(column[f]); };
        tsql::TableWriter::Cells values, key;
        const auto keyOf = [&](const vk::DeltaChange &change) -> const tsql::TableWriter::Cells & {
            key.clear();
            for (const int f : keyFields)
                key.emplace_back(column[f], ValueOf(change.oldValues.value(f)));
            return key;
        };
        qint64 applied = 0;
        for (const vk::DeltaChange &change : vk::deltaChanges(delta)) {
            qint64 rows = 0;
            values.clear();
            if (change.kind == vk::RowState::Inserted) {
                for (qsizetype f = 0; f < delta.fields.size(); ++f) {
                    const vk::Variant &v = change.newValues.value(f);
                    if (column[f] >= 0 && !isIdentity(int(f)) && !v.isNullOrUnassigned())
                        values.emplace_back(column[f], ValueOf(v));
                }
                rows = writer->insert(values, &sqlError);
            } else if (change.kind == vk::RowState::Modified) {
                keyOf(change);
                for (qsizetype f = 0; f < delta.fields.size(); ++f) {
                    if (column[f] < 0 || isIdentity(int(f)) || !change.isChanged(int(f)))
                        continue;
                    values.emplace_back(column[f], ValueOf(change.newValues.value(f)));
                    // A changed column must still hold what the client read: another user's change
                    // of it meanwhile is not overwritten unseen.
                    if (!byAllValues && std::find(keyFields.begin(), keyFields.end(), int(f)) == keyFields.end())
                        key.emplace_back(column[f], ValueOf(change.oldValues.value(f)));
                }
                rows = values.empty() ? 1 : writer->update(values, key, &sqlError);
                if (rows == 0 && key.size() > keyFields.size()) {
                    // A row that already holds what the change writes (its sender stored it by
                    // another way first) takes it: nothing someone else wrote is lost.
                    key.resize(keyFields.size());
                    for (const auto &[col, value] : values)
                        key.emplace_back(col, value);
                    rows = writer->update(values, key, &sqlError);
                }
            } else {
                rows = writer->remove(keyOf(change), &sqlError);
            }
            if (rows < 0) {
                error = sqlError.message;
                return -1;
            }
            if (rows == 0) {
                // The user reads it: the row went, or another user changed what this one changes.
                error = QStringLiteral(u"本记录已被其他用户修改或删除,请重新查看!（%1）").arg(table);
                return -1;
            }
            ++applied;
        }
        return applied;
    } catch (const vk::PacketError &e) {
        error = e.message();
    } catch (const vk::VariantError &e) {
        error = e.message();
    }
    return -1;
}

namespace {

// The type of a decimal parameter: its field's decimal(p, s) when the value fits it as it is,
// else the shape of the value itself (as SQL Server types a literal).
QString DecimalDeclaration(const tsql::Value &exact, const vk::FieldDef &field)
{
    const int scale = exact.exactScale();
    const tsql::Int128 whole = tsql::rescale(exact.exactScaled(), scale, 0, true);
    int wholeDigits = 0;
    while (wholeDigits < tsql::kMaxPrecision && !tsql::fitsPrecision(whole, wholeDigits))
        ++wholeDigits;
    int p = field.precision, s = field.size;
    if (field.type != vk::FieldType::Bcd || p < 1 || p > tsql::kMaxPrecision || s < 0 || s > p || scale > s ||
        wholeDigits > p - s) {
        s = scale;
        p = std::max(1, wholeDigits + scale);
    }
    return QStringLiteral("decimal(%1,%2)").arg(p).arg(s);
}

} // namespace

bool ParameterDeclarations(const QByteArray &names, const QByteArray &values, QString &declarations, QString &error)
{
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    declarations.clear();
    if (values.isEmpty())
        return true;
    try {
        const vk::Packet valuePacket = vk::readPacket(values);
        QStringList parameterNames;
        if (!names.isEmpty()) {
            const vk::Packet namePacket = vk::readPacket(names);
            for (const vk::PacketRow &row : namePacket.rows)
                parameterNames << row.values.value(0).toString().trimmed();
        } else {
            for (const vk::FieldDef &def : valuePacket.fields)
                parameterNames << def.name;
        }
        const vk::VariantList first = valuePacket.rows.isEmpty() ? vk::VariantList() : valuePacket.rows.first().values;
        for (qsizetype i = 0; i < parameterNames.size(); ++i) {
            QString name = parameterNames[i];
            if (name.startsWith(QLatin1Char('@')) || name.startsWith(QLatin1Char(':')))
                name.remove(0, 1);
            if (!identifier.match(name).hasMatch()) {
                error = QStringLiteral("bad parameter name \"%1\"").arg(parameterNames[i]);
                return false;
            }
            const vk::Variant v = first.value(i, vk::Variant::null());
            QString type = QStringLiteral("nvarchar(4000)");
            QString literal = QStringLiteral("NULL");
            switch (v.type()) {
            case vk::VariantType::Bool: type = QStringLiteral("bit"), literal = v.toBool() ? "1" : "0"; break;
            case vk::VariantType::Int: type = QStringLiteral("bigint"), literal = QString::number(v.toInt64()); break;
            case vk::VariantType::Double:
                type = QStringLiteral("float"), literal = QString::fromLatin1(FloatText(v.toDouble()));
                break;
            case vk::VariantType::Currency:
            case vk::VariantType::Bcd: {
                const tsql::Value exact = ValueOf(v);
                type = v.type() == vk::VariantType::Currency ? QStringLiteral("money")
                                                             : DecimalDeclaration(exact, valuePacket.fields.value(i));
                literal = tsql::scaledText(exact.exactScaled(), exact.exactScale());
                break;
            }
            case vk::VariantType::DateTime:
                type = QStringLiteral("datetime");
                literal = QuotedSql(vk::fromOleDate(v.toOleDate()).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")));
                break;
            case vk::VariantType::String: literal = QLatin1Char('N') + QuotedSql(v.toString()); break;
            default: break;
            }
            declarations += QStringLiteral("DECLARE @%1 %2\rSET @%1 = %3\r").arg(name, type, literal);
        }
        return true;
    } catch (const vk::PacketError &e) {
        error = e.message();
    } catch (const vk::VariantError &e) {
        error = e.message();
    }
    return false;
}

} // namespace appserver::calls
