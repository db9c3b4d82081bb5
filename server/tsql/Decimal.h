// Exact numbers: decimal/numeric and money as scaled 128-bit integers, with SQL Server's rules for
// the precision and scale of results, and the form they take inside SQLite.
//
// Inside SQLite (columns, parameters, the values of translated expressions) an exact number is
// its value times 10^scale: an INTEGER when the type's precision is at most 18 (and for money),
// else a 16-byte BLOB, big-endian with the sign bit flipped, so that SQLite's own comparisons,
// ORDER BY, GROUP BY, MIN/MAX and indexes order both forms by value. The form follows from the
// type alone; values of one type always compare natively.
#pragma once

#include "tsql/SqlType.h"
#include "tsql/Value.h"

#include <QByteArray>
#include <QString>

struct sqlite3_value;

namespace appserver::tsql {

using Int128 = __int128;

constexpr int kMaxPrecision = 38;

// 10^n for n in 0..38.
Int128 pow10i(int n);

// Precision and scale of a numeric type as decimal arithmetic sees it: integers have scale 0
// (int is decimal(10,0)), money is decimal(19,4).
struct DecimalShape {
    int precision = 0;
    int scale = 0;
};
bool isExactKind(const SqlType &t);     // decimal/numeric or money
DecimalShape shapeOf(const SqlType &t); // integers, bit, money, decimal
bool isWide(const SqlType &t);          // stored as a 16-byte BLOB (decimal of precision > 18)

// The result type of `a op b` (op one of + - * / %) where one side is exact and neither is float:
// money for money with money or integers (except money/money, a decimal), else a decimal with
// SQL Server's precision and scale, reduced to 38 digits as SQL Server reduces them.
SqlType exactResultType(QChar op, const SqlType &a, const SqlType &b);
// decimal(p, s) with p capped at 38 the way SQL Server caps it (keeping at least min(s, 6) decimals).
SqlType cappedDecimal(int precision, int scale);

// Physical form of a scaled value for a type (INTEGER or BLOB), and back. decode accepts any
// of SQLite's kinds: an INTEGER, a BLOB of 16 bytes, or a text/double (read as a number and
// scaled, rounding half away from zero), or an exact Value (rescaled the same way). Returns false
// for text that is no number and for an exact Value too large for the type's scale.
Value encodeScaled(Int128 v, const SqlType &t);
bool decodeScaled(const Value &v, const SqlType &t, Int128 *out);
bool decodeScaled(sqlite3_value *v, const SqlType &t, Int128 *out);
QByteArray wideBytes(Int128 v);
void putWideBytes(Int128 v, unsigned char *out); // the 16 bytes of wideBytes()

// Changes the scale of a scaled value; `truncate` cuts instead of rounding half away from zero.
Int128 rescale(Int128 v, int from, int to, bool truncate = false);
// True when |v| fits `precision` digits.
bool fitsPrecision(Int128 v, int precision);

// Decimal text of a scaled value: "-12.50", "0.05" (all `scale` decimals kept).
QString scaledText(Int128 v, int scale);
// Parses "[+-]digits[.digits]" (blanks around allowed) into a value of `scale`, rounding. Returns
// false when the text is no plain decimal number or has more than 38 digits before the point.
bool parseScaled(const QString &text, int scale, Int128 *out);
double scaledToDouble(Int128 v, int scale);
bool scaledFromDouble(double d, int scale, Int128 *out);

// The value of a result row for the client: the exact number with its type's scale.
Value clientValue(Int128 v, int scale);

// Arithmetic on scaled values, with the operands' scales and the result's; false on overflow of
// 38 digits (error 8115) or division by zero (`divByZero` set).
bool exactArithmetic(QChar op, Int128 a, int sa, Int128 b, int sb, const SqlType &result, Int128 *out, bool *divByZero);

} // namespace appserver::tsql
