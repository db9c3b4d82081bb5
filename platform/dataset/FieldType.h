// Field types of datasets and packets, field definitions, and the rules that turn any Variant
// into the canonical value a field of a type holds.
#pragma once

#include "dataset/Variant.h"

#include <QList>
#include <QString>

namespace vk {

enum class FieldType : quint8 {
    Unknown = 0,
    String,     // text up to size characters
    WideString, // the same, kept apart for the packet's type name
    FixedChar,
    SmallInt, // 16-bit
    Integer,  // 32-bit
    Word,     // 0..65535
    LargeInt, // 64-bit
    AutoInc,  // 32-bit, numbered by the dataset
    Float,
    Currency,
    Bcd, // exact decimal; size is the scale, precision the digits
    FmtBcd,
    Boolean,
    Date, // OLE date, whole days
    Time, // OLE date, fraction only
    DateTime,
    Memo,    // long text
    Blob,    // bytes
    Graphic, // bytes
    Guid,    // "{xxxxxxxx-...}" text
};
constexpr int kFieldTypeCount = static_cast<int>(FieldType::Guid) + 1;

// "String", "Integer", ... (for messages and the designer).
QString fieldTypeName(FieldType type);
bool isTextFieldType(FieldType type);    // String, WideString, FixedChar, Memo, Guid
bool isNumericFieldType(FieldType type); // integers, Float, Currency, Bcd, FmtBcd
bool isDateFieldType(FieldType type);    // Date, Time, DateTime
bool isBlobFieldType(FieldType type);    // Blob, Graphic

struct FieldDef {
    QString name;
    FieldType type = FieldType::String;
    int size = 0;      // characters for texts, scale for Bcd/FmtBcd
    int precision = 0; // digits for Bcd/FmtBcd
    bool required = false;
    bool readOnly = false;

    FieldDef() = default;
    FieldDef(QString n, FieldType t, int s = 0, bool req = false)
        : name(std::move(n))
        , type(t)
        , size(s)
        , required(req)
    {}
    friend bool operator==(const FieldDef &, const FieldDef &) = default;
};
using FieldDefs = QList<FieldDef>;

// A field name is not blank and holds only characters XML can carry, without line breaks.
bool validFieldName(const QString &name);
// False for texts with control characters (tab and line feed allowed when lineBreaks is set),
// U+FFFE, U+FFFF or lone surrogates: XML 1.0 cannot hold them, even escaped.
bool isXmlSafeText(const QString &text, bool lineBreaks);
// UTF-8 to text keeping a leading U+FEFF (QString::fromUtf8 drops it, which would change values).
QString decodeUtf8(const char *data, qsizetype size);
// No byte past 0x7F.
bool isAscii(const char *data, qsizetype size);
inline QString decodeUtf8(const QByteArray &bytes)
{
    return decodeUtf8(bytes.constData(), bytes.size());
}

// Converts a value to what a field of the type stores: Null for Null and Unassigned, Int for the
// integer types (range-checked), Double for Float, Currency, Bcd (rounded to the scale when the
// scale is set), Bool, DateTime (dates cut to the day, times to the fraction, all rounded to the
// millisecond), String for texts, Bytes for blobs. Throws VariantError when the value does not fit.
Variant coerceToFieldType(FieldType type, const Variant &value, int size = 0);
// What coerceToFieldType makes of an OLE date for a Date, Time or DateTime field, without a
// Variant (a load sets many).
double coerceOleDate(FieldType type, double ole);

} // namespace vk
