// The XML packet form, for files whose name ends in ".xml":
//   <DATAPACKET Version="2.0"><METADATA><FIELDS><FIELD attrname=".." fieldtype=".." .../></FIELDS>
//   <PARAMS .../></METADATA><ROWDATA><ROW RowState="4" NAME="value" .../></ROWDATA></DATAPACKET>
// A field without an attribute in a ROW is Null (unchanged in a RowState="8" row; fields changed
// to Null there are named in RowNulls; texts XML cannot carry are base64, named in RowBase64).
// "required" is written before "fieldtype", so the text 'required="true" ' always appears whole.
#include "dataset/Packet.h"

#include "text/XmlDepth.h"

#include <QSet>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>

namespace vk {

namespace {
// Upper bound on the FIELD elements readXmlPacket accepts. The check runs before each FIELD is
// added, so the 4097th FIELD is reported as an unexpected element in FIELDS.
constexpr int kXmlMaxFields = 4096;
// Nesting limit for PARAM values, shared by writeParam and readParam. A top-level PARAM is depth
// 0, so arrays may hold arrays down to depth 15. At depth 16, writing throws and reading reports
// damage.
constexpr int kXmlMaxDepth = 16;
// Nesting of elements: DATAPACKET, METADATA, PARAMS and nested PARAM values stay far below it.
constexpr int kMaxElementDepth = 64;
// Values a packet may hold per byte of its text, besides a base for small files. An empty ROW
// costs a few bytes and a value per field: without a bound a small text asks for gigabytes.
constexpr qint64 kValuesPerByte = 2;
// 65536 values. For example, a 1000-byte text may hold 2*1000+65536 = 67536 values, so with 10
// fields it allows at most 6753 ROW elements.
constexpr qint64 kBaseValues = 1 << 16;

// One row of the field-type table. The fieldtype attribute text and an optional SUBTYPE together
// name a FieldType.
struct TypeName {
    FieldType type;
    const char *fieldtype;
    const char *subtype; // nullptr: none
};
// Each (fieldtype, subtype) pair appears once, so an exact match is unique. For an unknown
// SUBTYPE, readField takes the first entry of that fieldtype without a subtype: "string" reads as
// String and "i4" as Integer. "bin.hex" has no such entry, so an unknown SUBTYPE there stays
// Unknown and is rejected.
const TypeName kTypes[] = {
    {FieldType::String, "string", nullptr},
    {FieldType::WideString, "string.uni", nullptr},
    {FieldType::FixedChar, "string", "FixedChar"},
    {FieldType::Guid, "string", "Guid"},
    {FieldType::SmallInt, "i2", nullptr},
    {FieldType::Integer, "i4", nullptr},
    {FieldType::Word, "ui2", nullptr},
    {FieldType::LargeInt, "i8", nullptr},
    {FieldType::AutoInc, "i4", "Autoinc"},
    {FieldType::Float, "r8", nullptr},
    {FieldType::Currency, "r8", "Money"},
    {FieldType::Bcd, "fixed", nullptr},
    {FieldType::FmtBcd, "fixedFMT", nullptr},
    {FieldType::Boolean, "boolean", nullptr},
    {FieldType::Date, "date", nullptr},
    {FieldType::Time, "time", nullptr},
    {FieldType::DateTime, "dateTime", nullptr},
    {FieldType::Memo, "bin.hex", "Text"},
    {FieldType::Blob, "bin.hex", "Binary"},
    {FieldType::Graphic, "bin.hex", "Graphics"},
};

// Returns the first table entry for the type. Kinds missing from the table fall back to kTypes[0],
// so they are written as "string" without a SUBTYPE.
const TypeName &typeName(FieldType t)
{
    for (const TypeName &n : kTypes)
        if (n.type == t)
            return n;
    return kTypes[0];
}

// Every reading fault ends here as a PacketError. A line of 0, the default, leaves the line part
// out of the message.
[[noreturn]] void damaged(const QString &what, qint64 line = 0)
{
    QString where = line > 0 ? QStringLiteral(" (line %1)").arg(line) : QString();
    throw PacketError(QStringLiteral("XML data packet is damaged: %1%2").arg(what, where));
}

// A packet beyond one of the reader's limits: the message names the limit.
[[noreturn]] void beyondLimit(const QString &what)
{
    // Kept apart from damaged() so that oversized input reads as a limit rather than as broken
    // XML; no line number is added.
    throw PacketError(QStringLiteral("XML data packet is too large to read: %1").arg(what));
}

// Row attributes must be XML names: other characters become '_', clashes get a number.
QStringList attrNames(const FieldDefs &fields)
{
    QStringList out;
    // Seeded with the row control attributes so no field can take their names. A field called
    // RowState becomes "RowState_1".
    QSet<QString> used{QStringLiteral("RowState"), QStringLiteral("RowNulls"), QStringLiteral("RowBase64")};
    for (const FieldDef &f : fields) {
        QString a;
        for (qsizetype i = 0; i < f.name.size(); ++i) {
            QChar c = f.name[i];
            // The first character must be a letter or '_'; digits, '-' and '.' pass only after it.
            // For example, "1 total" becomes "__total".
            bool ok = c.isLetter() || c == u'_' || (i > 0 && (c.isDigit() || c == u'-' || c == u'.'));
            a += ok ? c : QChar(u'_');
        }
        // A field with an empty name still gets an attribute, "_".
        if (a.isEmpty())
            a = QStringLiteral("_");
        QString base = a;
        // Tries suffixes from 1 upward until one is free. Fields "a b" and "a_b" give "a_b" and
        // "a_b_1".
        for (int n = 1; used.contains(a); ++n)
            a = base + u'_' + QString::number(n);
        used.insert(a);
        // out[i] belongs to field i. The writer and the reader both pair attributes with fields by
        // this index.
        out.append(a);
    }
    return out;
}

// Text for a value that is neither Null nor Unassigned. The Variant conversions may throw
// VariantError, and writeXmlPacket does not catch it.
QString formatValue(FieldType t, const Variant &v)
{
    switch (t) {
    case FieldType::Float: {
        double d = v.toDouble();
        if (d == 0 && std::signbit(d))
            return QStringLiteral("-0"); // Qt writes negative zero as "0"
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case FieldType::Currency: return v.toCurrency().toString();
    case FieldType::Bcd:
    case FieldType::FmtBcd: return v.toBcd().toString();
    // Written in upper case; parseValue accepts either case.
    case FieldType::Boolean: return v.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    // Only the day part is kept; any time fraction is dropped.
    case FieldType::Date: return oleDatePart(v.toOleDate()).toString(QStringLiteral("yyyyMMdd"));
    // Three millisecond digits follow the seconds with no separator, for example "13:05:09250" for
    // 9.25 seconds past 13:05.
    case FieldType::Time: return oleTimePart(v.toOleDate()).toString(QStringLiteral("hh:mm:sszzz"));
    case FieldType::DateTime: {
        double d = v.toOleDate();
        // Gives 8 date digits, 'T', then 11 time characters. This is the layout parseValue
        // expects: left(8), s[8] == 'T' and mid(9).
        return oleDatePart(d).toString(QStringLiteral("yyyyMMdd")) + u'T' +
               oleTimePart(d).toString(QStringLiteral("hh:mm:sszzz"));
    }
    case FieldType::Blob:
    // Only Blob and Graphic are base64 here. Memo falls to the default and is written as text.
    case FieldType::Graphic: return QString::fromLatin1(v.toBytes().toBase64());
    default: return v.toString();
    }
}

// Fixed-width digits; -1 when any is not a digit. (QDate::fromString with a format is slow.)
int digits(QStringView s, qsizetype from, qsizetype n)
{
    // Refuses a span running past the end. Signs and blanks are not digits, so they also give -1.
    if (from + n > s.size())
        return -1;
    int v = 0;
    for (qsizetype i = from; i < from + n; ++i) {
        char16_t c = s[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        // For example, "0912" gives 912. At most 4 digits are read, so int never overflows.
        v = v * 10 + (c - u'0');
    }
    return v;
}

QDate parseDate(QStringView s) // yyyyMMdd
{
    if (s.size() != 8)
        return {};
    int y = digits(s, 0, 4), m = digits(s, 4, 2), d = digits(s, 6, 2);
    // Year 0 is refused here. A month or day that is 0 or too large gives an invalid QDate, which
    // parseValue rejects through isValid().
    return y < 1 || m < 0 || d < 0 ? QDate() : QDate(y, m, d);
}

QTime parseTime(QStringView s) // hh:mm:sszzz
{
    if (s.size() != 11 || s[2] != u':' || s[5] != u':')
        return {};
    // Milliseconds are the three characters from position 8. An hour such as 25 gives an invalid
    // QTime.
    int h = digits(s, 0, 2), m = digits(s, 3, 2), sec = digits(s, 6, 2), ms = digits(s, 8, 3);
    return h < 0 || m < 0 || sec < 0 || ms < 0 ? QTime() : QTime(h, m, sec, ms);
}

// Turns a ROW attribute text back into a value of the field's kind. Any failure, including a
// VariantError from the conversions, becomes damaged() with the first 40 characters of the text
// and the line.
Variant parseValue(FieldType t, const QString &s, qint64 line)
{
    bool ok = true;
    Variant v;
    try {
        switch (t) {
        case FieldType::SmallInt:
        case FieldType::Integer:
        case FieldType::Word:
        case FieldType::AutoInc:
        // All integer kinds parse as 64-bit. The ranges of the narrower kinds are checked by
        // coerceToFieldType below.
        case FieldType::LargeInt: v = Variant(s.toLongLong(&ok)); break;
        case FieldType::Float: v = Variant(s.toDouble(&ok)); break;
        case FieldType::Currency: v = Variant(Currency::fromString(s)); break;
        case FieldType::Bcd:
        case FieldType::FmtBcd: v = Variant(Bcd::fromString(s)); break;
        case FieldType::Boolean:
            // Only TRUE or FALSE, in any case; any other text is damage.
            ok = s.compare(u"TRUE", Qt::CaseInsensitive) == 0 || s.compare(u"FALSE", Qt::CaseInsensitive) == 0;
            v = Variant(s.compare(u"TRUE", Qt::CaseInsensitive) == 0);
            break;
        case FieldType::Date:
        case FieldType::Time:
        case FieldType::DateTime: {
            // For a DateTime, the date is the first 8 characters and the time starts at position
            // 9. Time uses the whole text, Date only the first 8 characters.
            QString ds = t == FieldType::Time ? QString() : s.left(8);
            QString ts = t == FieldType::Date ? QString() : (t == FieldType::Time ? s : s.mid(9));
            // A missing part has a default: time-only values fall on oleEpoch(), date-only values
            // at midnight.
            QDate d = ds.isEmpty() ? oleEpoch() : parseDate(ds);
            QTime tm = ts.isEmpty() ? QTime(0, 0) : parseTime(ts);
            // A DateTime also needs 'T' at position 8. Wrong lengths already make parseDate or
            // parseTime invalid.
            ok = d.isValid() && tm.isValid() && (t != FieldType::DateTime || (s.size() > 8 && s[8] == u'T'));
            v = Variant::fromOleDate(toOleDate(d, tm));
            break;
        }
        case FieldType::Blob:
        case FieldType::Graphic: {
            // AbortOnBase64DecodingErrors makes the result test false on any non-base64 character.
            auto r = QByteArray::fromBase64Encoding(s.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            ok = static_cast<bool>(r);
            v = Variant::fromBytes(*r);
            break;
        }
        default: v = Variant(s); break;
        }
        // Runs only on a parsed value, so a text that failed to parse is never coerced.
        if (ok)
            v = coerceToFieldType(t, v); // range checks of the narrow integers
    } catch (const VariantError &) {
        ok = false;
    }
    if (!ok)
        damaged(QStringLiteral("'%1' is not a valid %2 value").arg(s.left(40), fieldTypeName(t)), line);
    return v;
}

// Writes one parameter as a PARAM element. Array items become nested PARAMs, one level deeper
// each.
void writeParam(QXmlStreamWriter &w, const QString &name, const Variant &v, int depth)
{
    // Checked before any output, so a too-deep value throws instead of writing part of an element.
    if (depth >= kXmlMaxDepth)
        throw PacketError(QStringLiteral("Packet parameter nested too deeply"));
    w.writeStartElement(QStringLiteral("PARAM"));
    // Array items are passed a null QString and get no Name. An empty but non-null name is still
    // written.
    if (!name.isNull())
        w.writeAttribute(QStringLiteral("Name"), name);
    // Type is the numeric VariantType index, which readParam casts back. The order of the
    // enumerators is therefore part of the format.
    w.writeAttribute(QStringLiteral("Type"), QString::number(static_cast<int>(v.type())));
    if (v.isArray()) {
        for (const Variant &item : v.toArray())
            writeParam(w, QString(), item, depth + 1);
    } else if (v.isBytes()) {
        w.writeAttribute(QStringLiteral("Value"), QString::fromLatin1(v.toBytes().toBase64()));
    } else if (v.type() == VariantType::Double) {
        w.writeAttribute(QStringLiteral("Value"), QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest));
    } else if (v.isDateTime()) {
        // A date is written as its raw OLE day number, not as text like a ROW DateTime.
        w.writeAttribute(QStringLiteral("Value"), QString::number(v.toOleDate(), 'g', QLocale::FloatingPointShortest));
    } else if (!v.isNullOrUnassigned()) {
        QString text = v.toString();
        // Text XML cannot carry is base64 of its UTF-8, flagged with Encoding so that readParam
        // decodes it.
        if (!isXmlSafeText(text, true)) {
            w.writeAttribute(QStringLiteral("Encoding"), QStringLiteral("base64"));
            text = QString::fromLatin1(text.toUtf8().toBase64());
        }
        w.writeAttribute(QStringLiteral("Value"), text);
    }
    w.writeEndElement();
}

// Reads the PARAM the reader is on and leaves the reader past its end element.
Variant readParam(QXmlStreamReader &r, int depth)
{
    if (depth >= kXmlMaxDepth)
        damaged(QStringLiteral("parameters nested too deeply"), r.lineNumber());
    QXmlStreamAttributes a = r.attributes();
    bool ok = false;
    // A missing or non-numeric Type gives 0 with ok false. That falls into Unassigned and is
    // rejected as a bad parameter. Kinds that parse no number keep ok from this call.
    int type = a.value(QLatin1String("Type")).toInt(&ok);
    QString s = a.value(QLatin1String("Value")).toString();
    if (a.value(QLatin1String("Encoding")) == u"base64")
        s = decodeUtf8(QByteArray::fromBase64(s.toLatin1()));
    Variant v;
    try {
        switch (static_cast<VariantType>(type)) {
        case VariantType::Unassigned: break;
        case VariantType::Null: v = Variant::null(); break;
        // Any text but "True", in any case, reads as false without an error.
        case VariantType::Bool: v = Variant(s.compare(u"True", Qt::CaseInsensitive) == 0); break;
        case VariantType::Int: v = Variant(s.toLongLong(&ok)); break;
        case VariantType::Double: v = Variant(s.toDouble(&ok)); break;
        case VariantType::Currency: v = Variant(Currency::fromString(s)); break;
        case VariantType::Bcd: v = Variant(Bcd::fromString(s)); break;
        case VariantType::DateTime: v = Variant::fromOleDate(s.toDouble(&ok)); break;
        case VariantType::String: v = Variant(s); break;
        // Unlike ROW values, bytes are decoded without AbortOnBase64DecodingErrors.
        case VariantType::Bytes: v = Variant::fromBytes(QByteArray::fromBase64(s.toLatin1())); break;
        // Items are the child elements. The loop stops at the array's end element, so the function
        // returns here without skipCurrentElement().
        case VariantType::Array: {
            VariantList items;
            while (r.readNextStartElement()) {
                if (r.name() != u"PARAM")
                    damaged(QStringLiteral("unexpected element"), r.lineNumber());
                items.append(readParam(r, depth + 1));
            }
            return Variant::array(items);
        }
        // Type numbers outside the enum.
        default: ok = false; break;
        }
    } catch (const VariantError &) {
        ok = false;
    }
    if (!ok)
        damaged(QStringLiteral("bad parameter"), r.lineNumber());
    // Moves past this PARAM's end element, skipping any children of a non-array PARAM.
    r.skipCurrentElement();
    return v;
}

FieldDef readField(const QXmlStreamAttributes &a, qint64 line)
{
    FieldDef f;
    QString attrName = a.value(QLatin1String("attrname")).toString();
    // The writer adds fieldname only when it differs from attrname.
    f.name = a.hasAttribute(QLatin1String("fieldname")) ? a.value(QLatin1String("fieldname")).toString() : attrName;
    QString ft = a.value(QLatin1String("fieldtype")).toString();
    QString sub = a.value(QLatin1String("SUBTYPE")).toString();
    f.type = FieldType::Unknown;
    for (const TypeName &n : kTypes)
        if (ft == QLatin1String(n.fieldtype) && sub == QLatin1String(n.subtype ? n.subtype : ""))
            f.type = n.type;
    if (f.type == FieldType::Unknown) // an unknown subtype keeps the base type
        for (const TypeName &n : kTypes)
            if (ft == QLatin1String(n.fieldtype) && !n.subtype) {
                f.type = n.type;
                break;
            }
    // Rejects unknown types, an empty attrname, and names that validFieldName refuses.
    if (f.type == FieldType::Unknown || attrName.isEmpty() || !validFieldName(f.name))
        damaged(QStringLiteral("bad field definition '%1'").arg(attrName.left(40)), line);
    auto intAttr = [&](const QString &name) {
        // Looks for the upper-case attribute first, then the lower-case one, so either WIDTH or
        // width is read.
        QStringView v = a.hasAttribute(name) ? a.value(name) : a.value(name.toLower());
        // An absent or non-numeric value gives 0. Negative values clamp to 0 and large ones to
        // 0x3FFFFFFF.
        return v.isEmpty() ? 0 : std::clamp(v.toInt(), 0, 0x3FFFFFFF);
    };
    int width = intAttr(QStringLiteral("WIDTH"));
    if (f.type == FieldType::Bcd || f.type == FieldType::FmtBcd) {
        // For Bcd and FmtBcd, WIDTH is the precision and DECIMALS the size, the same pairing the
        // writer uses.
        f.precision = width;
        f.size = intAttr(QStringLiteral("DECIMALS"));
    } else {
        // WideString WIDTH counts two per character, so WIDTH 20 gives size 10.
        f.size = f.type == FieldType::WideString ? width / 2 : width;
    }
    // Only the exact text "true" sets these flags.
    f.required = a.value(QLatin1String("required")) == u"true";
    f.readOnly = a.value(QLatin1String("readonly")) == u"true";
    return f;
}
} // namespace

// Writes the whole packet: the FIELDS in order, then PARAMS, then one ROW per row. Writer errors
// are checked only once, at the end.
QByteArray writeXmlPacket(const Packet &packet)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument(QStringLiteral("1.0"), true);
    w.writeStartElement(QStringLiteral("DATAPACKET"));
    w.writeAttribute(QStringLiteral("Version"), QStringLiteral("2.0"));
    w.writeStartElement(QStringLiteral("METADATA"));
    w.writeStartElement(QStringLiteral("FIELDS"));
    // Computed once and used for both FIELD attrname and ROW attribute names, so attrs[i] always
    // matches field i.
    const QStringList attrs = attrNames(packet.fields);
    for (int i = 0; i < packet.fields.size(); ++i) {
        const FieldDef &f = packet.fields[i];
        const TypeName &tn = typeName(f.type);
        w.writeStartElement(QStringLiteral("FIELD"));
        w.writeAttribute(QStringLiteral("attrname"), attrs[i]);
        if (attrs[i] != f.name)
            w.writeAttribute(QStringLiteral("fieldname"), f.name);
        if (f.required)
            w.writeAttribute(QStringLiteral("required"), QStringLiteral("true"));
        w.writeAttribute(QStringLiteral("fieldtype"), QLatin1String(tn.fieldtype));
        if (f.readOnly)
            w.writeAttribute(QStringLiteral("readonly"), QStringLiteral("true"));
        if (tn.subtype)
            w.writeAttribute(QStringLiteral("SUBTYPE"), QLatin1String(tn.subtype));
        if (f.type == FieldType::Bcd || f.type == FieldType::FmtBcd) {
            w.writeAttribute(QStringLiteral("WIDTH"), QString::number(f.precision));
            w.writeAttribute(QStringLiteral("DECIMALS"), QString::number(f.size));
        } else if (f.size > 0) {
            // The size is widened to qint64 before doubling so a large size cannot overflow int.
            // Size 10 gives WIDTH 20.
            w.writeAttribute(QStringLiteral("WIDTH"),
                             QString::number(f.type == FieldType::WideString ? qint64(f.size) * 2 : f.size));
        }
        w.writeEndElement();
    }
    w.writeEndElement(); // FIELDS
    w.writeStartElement(QStringLiteral("PARAMS"));
    // Written only for delta packets; a missing attribute reads back as not a delta.
    if (packet.isDelta)
        w.writeAttribute(QStringLiteral("DATASET_DELTA"), QStringLiteral("1"));
    for (const auto &p : packet.params)
        writeParam(w, p.first, p.second, 0);
    w.writeEndElement(); // PARAMS
    w.writeEndElement(); // METADATA
    w.writeStartElement(QStringLiteral("ROWDATA"));
    for (const PacketRow &row : packet.rows) {
        w.writeStartElement(QStringLiteral("ROW"));
        // Unmodified rows carry no RowState attribute.
        if (row.state != RowState::Unmodified)
            w.writeAttribute(QStringLiteral("RowState"), QString::number(static_cast<int>(row.state)));
        QStringList nulls, encoded;
        for (int i = 0; i < packet.fields.size(); ++i) {
            // QList::value gives an Unassigned Variant for rows shorter than the field list.
            Variant v = row.values.value(i);
            // In Modified rows an absent attribute means unchanged, so a Null there must be named
            // in RowNulls. In other rows absence already means Null.
            if (v.isNull() && row.state == RowState::Modified)
                nulls.append(attrs[i]);
            // Unassigned cells write nothing, so in rows other than Modified they read back as
            // Null.
            if (v.isNullOrUnassigned())
                continue;
            QString text = formatValue(packet.fields[i].type, v);
            // Text XML cannot carry is written as base64 of its UTF-8, and its attribute name goes
            // into RowBase64.
            if (!isXmlSafeText(text, true)) {
                text = QString::fromLatin1(text.toUtf8().toBase64());
                encoded.append(attrs[i]);
            }
            w.writeAttribute(attrs[i], text);
        }
        if (!nulls.isEmpty())
            w.writeAttribute(QStringLiteral("RowNulls"), nulls.join(u' '));
        if (!encoded.isEmpty())
            w.writeAttribute(QStringLiteral("RowBase64"), encoded.join(u' '));
        w.writeEndElement();
    }
    w.writeEndElement(); // ROWDATA
    w.writeEndElement(); // DATAPACKET
    w.writeEndDocument();
    // Errors are checked only here, after the whole document has been written.
    if (w.hasError())
        throw PacketError(QStringLiteral("The data packet could not be written as XML"));
    return out;
}

Packet readXmlPacket(const QByteArray &bytes)
{
    // Measured on the raw bytes before the stream reader runs. A text nesting beyond 64 levels is
    // refused as too large, not parsed.
    if (xmlElementDepth(bytes, kMaxElementDepth) > kMaxElementDepth)
        beyondLimit(QStringLiteral("its elements nest deeper than %1 levels").arg(kMaxElementDepth));
    QXmlStreamReader r(bytes);
    Packet p;
    // attrs runs parallel to p.fields; entry i is the attrname of field i.
    QStringList attrs;
    if (!r.readNextStartElement() || r.name() != u"DATAPACKET")
        damaged(r.hasError() ? r.errorString() : QStringLiteral("no DATAPACKET element"), r.lineNumber());
    while (r.readNextStartElement()) {
        if (r.name() == u"METADATA") {
            while (r.readNextStartElement()) {
                if (r.name() == u"FIELDS") {
                    while (r.readNextStartElement()) {
                        // The limit is checked before a FIELD is added, together with the element
                        // name.
                        if (r.name() != u"FIELD" || p.fields.size() >= kXmlMaxFields)
                            damaged(QStringLiteral("unexpected element in FIELDS"), r.lineNumber());
                        FieldDef f = readField(r.attributes(), r.lineNumber());
                        QString attrName = r.attributes().value(QLatin1String("attrname")).toString();
                        // Both the field name and the attrname must be unique.
                        if (p.fieldIndex(f.name) >= 0 || attrs.contains(attrName))
                            damaged(QStringLiteral("repeated field '%1'").arg(f.name.left(40)), r.lineNumber());
                        p.fields.append(f);
                        attrs.append(attrName);
                        // Skips any children of the FIELD.
                        r.skipCurrentElement();
                    }
                } else if (r.name() == u"PARAMS") {
                    p.isDelta = r.attributes().value(QLatin1String("DATASET_DELTA")) == u"1";
                    while (r.readNextStartElement()) {
                        if (r.name() != u"PARAM")
                            damaged(QStringLiteral("unexpected element in PARAMS"), r.lineNumber());
                        QString name = r.attributes().value(QLatin1String("Name")).toString();
                        // A PARAM without Name gets an empty name.
                        p.params.append({name, readParam(r, 0)});
                    }
                } else {
                    // Other METADATA children are skipped.
                    r.skipCurrentElement();
                }
            }
        } else if (r.name() == u"ROWDATA") {
            // Built from the fields read so far. A ROWDATA that comes before FIELDS therefore
            // knows no fields, and any value attribute in it is an unknown field.
            QHash<QString, int> index;
            for (int i = 0; i < attrs.size(); ++i)
                index.insert(attrs[i], i);
            const qint64 cellBudget = kValuesPerByte * static_cast<qint64>(bytes.size()) + kBaseValues;
            qint64 cells = 0;
            while (r.readNextStartElement()) {
                if (r.name() != u"ROW")
                    damaged(QStringLiteral("unexpected element in ROWDATA"), r.lineNumber());
                // Each ROW is charged one value per field, even when empty. With 3 fields, each
                // empty ROW costs 3.
                cells += p.fields.size();
                if (cells > cellBudget)
                    beyondLimit(QStringLiteral("its rows hold more than %1 values, the limit for %2 bytes "
                                               "(%3 values per byte)")
                                    .arg(cellBudget)
                                    .arg(bytes.size())
                                    .arg(kValuesPerByte));
                PacketRow row;
                QXmlStreamAttributes a = r.attributes();
                if (a.hasAttribute(QLatin1String("RowState"))) {
                    bool ok;
                    int s = a.value(QLatin1String("RowState")).toInt(&ok);
                    // Only 0, 1, 2, 4 and 8 are accepted; for example, "3" is damage.
                    if (!ok || !(s == 0 || s == 1 || s == 2 || s == 4 || s == 8))
                        damaged(QStringLiteral("bad RowState"), r.lineNumber());
                    row.state = static_cast<RowState>(s);
                }
                // Modified rows start Unassigned, meaning unchanged, and other rows start Null.
                // This matches what the writer leaves out.
                Variant absent = row.state == RowState::Modified ? Variant() : Variant::null();
                row.values.fill(absent, p.fields.size());
                // Names of the attributes whose text is base64.
                const QStringList encoded =
                    a.value(QLatin1String("RowBase64")).toString().split(u' ', Qt::SkipEmptyParts);
                for (const QXmlStreamAttribute &attr : a) {
                    QString name = attr.name().toString();
                    if (name == u"RowState" || name == u"RowBase64")
                        continue;
                    // Names in RowNulls that match no field are ignored.
                    if (name == u"RowNulls") {
                        for (const QString &n : attr.value().toString().split(u' ', Qt::SkipEmptyParts))
                            if (index.contains(n))
                                row.values[index[n]] = Variant::null();
                        continue;
                    }
                    auto it = index.constFind(name);
                    if (it == index.cend())
                        damaged(QStringLiteral("unknown field '%1'").arg(name.left(40)), r.lineNumber());
                    QString text = attr.value().toString();
                    // Decoded strictly as base64, then as UTF-8, before parsing.
                    if (encoded.contains(name)) {
                        auto raw =
                            QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
                        if (!raw)
                            damaged(QStringLiteral("bad encoded value of '%1'").arg(name.left(40)), r.lineNumber());
                        text = decodeUtf8(*raw);
                    }
                    row.values[*it] = parseValue(p.fields[*it].type, text, r.lineNumber());
                }
                p.rows.append(std::move(row));
                // Skips any children of the ROW.
                r.skipCurrentElement();
            }
        } else {
            // Unknown top-level elements are skipped.
            r.skipCurrentElement();
        }
    }
    // readNextStartElement returns false on a parse error, so the loops above end quietly and the
    // error is raised here.
    if (r.hasError())
        damaged(r.errorString(), r.lineNumber());
    return p;
}

} // namespace vk
