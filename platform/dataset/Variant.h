// Variant: the one value type for what the system holds in OLE variants (field values, call
// arguments and results, data packets as byte arrays, arrays of these).
//
// Kinds: Unassigned (never set) and Null (SQL NULL) are kept apart. Numbers are Bool, Int (64-bit),
// Double, Currency (exact, four decimals) and Bcd (exact decimal text); DateTime is an OLE date
// (days since 1899-12-30, time as the fraction); String is a QString; Bytes a QByteArray (a data
// packet or any byte array); Array a list of variants with lower bound 0.
//
// Conversions follow the OLE rules:
//  - Unassigned reads as 0, false, "" and day zero; Null reads as "" through toString() (as
//    VarToStr does) but raises VariantError when read as a number, Boolean, date or bytes.
//  - Bool True is -1 as a number; numbers read as Bool are true when not zero; texts "True"/"False"
//    (any case) and numeric texts read as Bool.
//  - Doubles read as integers round half to even; out-of-range values raise VariantError.
//  - Texts read as numbers must hold a number (surrounding blanks allowed); otherwise VariantError.
//  - Bytes and Array convert only to themselves (Bytes also to an Array of Int).
// Every failing conversion throws VariantError with the text
// "Could not convert variant of type (<from>) into type (<to>)".
#pragma once

#include "dataset/DateTime.h"
#include "dataset/Decimal.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <ostream>
#include <stdexcept>
#include <variant>

namespace vk {

class VariantError : public std::runtime_error {
public:
    explicit VariantError(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

enum class VariantType : quint8 {
    Unassigned,
    Null,
    Bool,
    Int,
    Double,
    Currency,
    Bcd,
    DateTime,
    String,
    Bytes,
    Array,
};

// The OLE-style name of a kind ("Null", "Int64", "String", ...), used in error texts.
QString variantTypeName(VariantType type);

class Variant;
using VariantList = QList<Variant>;

// Wraps an OLE date so that a date is never mistaken for a double.
struct OleDate {
    double value = 0.0;
    friend auto operator<=>(const OleDate &, const OleDate &) = default;
};

class Variant {
public:
    Variant() = default; // Unassigned
    Variant(bool v)
        : d_(v)
    {}
    Variant(int v)
        : d_(static_cast<qint64>(v))
    {}
    Variant(unsigned v)
        : d_(static_cast<qint64>(v))
    {}
    Variant(long v)
        : d_(static_cast<qint64>(v))
    {}
    Variant(long long v)
        : d_(static_cast<qint64>(v))
    {}
    Variant(unsigned long v)
        : d_(static_cast<qint64>(v))
    {}
    Variant(unsigned long long v)
        : d_(static_cast<qint64>(v))
    {}
    Variant(double v)
        : d_(v)
    {}
    Variant(Currency v)
        : d_(v)
    {}
    Variant(const Bcd &v)
        : d_(v)
    {}
    Variant(Bcd &&v)
        : d_(std::move(v))
    {}
    Variant(OleDate v)
        : d_(v)
    {}
    Variant(const QDateTime &v)
        : d_(OleDate{vk::toOleDate(v)})
    {}
    Variant(const QDate &v)
        : d_(OleDate{vk::toOleDate(v)})
    {}
    Variant(const QString &v)
        : d_(v)
    {}
    Variant(QString &&v)
        : d_(std::move(v))
    {}
    Variant(const char *utf8)
        : d_(QString::fromUtf8(utf8))
    {}
    Variant(const VariantList &items);
    // Texts and byte arrays are different kinds: bytes come only through fromBytes().
    Variant(const QByteArray &) = delete;

    static Variant null()
    {
        Variant v;
        v.d_ = NullTag{};
        return v;
    }
    static Variant unassigned() { return Variant(); }
    static Variant fromBytes(const QByteArray &bytes)
    {
        Variant v;
        v.d_ = bytes;
        return v;
    }
    static Variant array(const VariantList &items) { return Variant(items); }
    static Variant fromOleDate(double oleDate) { return Variant(OleDate{oleDate}); }
    static Variant fromCurrency(double value) { return Variant(Currency::fromDouble(value)); }

    VariantType type() const { return static_cast<VariantType>(d_.index()); }
    QString typeName() const { return variantTypeName(type()); }
    bool isUnassigned() const { return type() == VariantType::Unassigned; }
    bool isNull() const { return type() == VariantType::Null; }
    // Null or Unassigned: "no value".
    bool isNullOrUnassigned() const { return type() <= VariantType::Null; }
    bool isNumeric() const; // Bool, Int, Double, Currency, Bcd
    bool isString() const { return type() == VariantType::String; }
    bool isBytes() const { return type() == VariantType::Bytes; }
    bool isArray() const { return type() == VariantType::Array; }
    bool isDateTime() const { return type() == VariantType::DateTime; }

    QString toString() const;
    // The text a String or a Bcd holds, read in place (toString() gives it too, as a copy);
    // nullptr for any other kind.
    const QString *heldText() const
    {
        if (const QString *s = std::get_if<QString>(&d_))
            return s;
        const Bcd *b = std::get_if<Bcd>(&d_);
        return b ? &b->toString() : nullptr;
    }
    // The Bcd held, read in place; nullptr for any other kind.
    const Bcd *heldBcd() const { return std::get_if<Bcd>(&d_); }
    qint64 toInt64() const;
    int toInt() const; // VariantError when out of the 32-bit range
    double toDouble() const;
    bool toBool() const;
    Currency toCurrency() const;
    Bcd toBcd() const;
    double toOleDate() const;
    QDateTime toDateTime() const;
    QDate toDate() const { return oleDatePart(toOleDate()); }
    QByteArray toBytes() const;  // Bytes; an Array of integers 0..255 too
    VariantList toArray() const; // Array; Unassigned gives an empty list

    // The array's items; Array only (VariantError otherwise). 0-based.
    qsizetype arrayCount() const;
    const Variant &at(qsizetype index) const;

    // Strict equality: the same value of comparable kinds. Numbers compare by value across kinds
    // (Int 1 == Double 1.0 == Currency 1); Null equals Null; Unassigned equals Unassigned;
    // a text never equals a number.
    friend bool operator==(const Variant &a, const Variant &b);

    // A total order for sorting and searching: Unassigned < Null < Bool/numbers < DateTime <
    // String < Bytes < Array; numbers by value, texts by code unit (or case-insensitively).
    static int compare(const Variant &a, const Variant &b, bool caseInsensitive = false);

private:
    struct NullTag {
        friend bool operator==(NullTag, NullTag) { return true; }
    };
    using Items = std::shared_ptr<const VariantList>;
    std::variant<std::monostate, NullTag, bool, qint64, double, Currency, Bcd, OleDate, QString, QByteArray, Items> d_;

    [[noreturn]] void fail(VariantType to) const;
    friend class VariantAccess;
};

// For test failure messages.
void PrintTo(const Variant &v, std::ostream *os);
std::ostream &operator<<(std::ostream &os, const Variant &v);

} // namespace vk
