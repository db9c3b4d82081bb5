// Conversions between values as SQL Server does them (CAST/CONVERT, assignment to columns and
// variables), and the text forms this layer stores dates and GUIDs in.
#pragma once

#include "tsql/SqlType.h"
#include "tsql/Value.h"

#include <QDateTime>
#include <QString>

namespace appserver::tsql {

// A conversion failure, with SQL Server's message number (245, 241, 8114, 8152, 8169 …).
struct ConvertError {
    int number = 0;
    QString message;
};

enum class ConvertMode {
    Convert, // CAST/CONVERT and variables: text silently cut to the target size
    Store,   // INSERT/UPDATE of a column: a text longer than the column is an error (8152)
};

// Converts `v` (of SQL type `from`, Unknown when not known: an exact Value then counts as
// decimal(38, its scale)) to `to`. `style` is CONVERT's style,
// -1 when none. Returns false with `err` on a value the target type cannot take.
bool convertValue(const Value &v, const SqlType &from, const SqlType &to, int style, ConvertMode mode, Value *out,
                  ConvertError *err);

// Dates are stored as "yyyy-MM-dd hh:mm:ss.zzz".
QString formatStoredDateTime(const QDateTime &dt);
// `outOfRange` is set for a well-formed date that does not exist (2021-02-30): error 242, not 241.
bool parseDateTime(const QString &text, QDateTime *out, bool *outOfRange = nullptr);
// A stored date as a wall-clock time, held in UTC: the server's zone must not move it (a time its
// daylight saving skips would not exist, and day arithmetic would gain or lose the hour).
QDateTime wallClock(const QDate &date, const QTime &time);
// A date as SQL Server's number of days since 1900-01-01, the time as a fraction of a day.
double daysSince1900(const QDateTime &dt);
// GUIDs are stored as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case.
bool normalizeGuid(const QString &text, QString *out);
// The same by the general pattern alone (braces and hyphens optional, blanks around), which
// normalizeGuid's quick reading of the stored form must always agree with.
bool normalizeGuidByPattern(const QString &text, QString *out);

// Formats a date as CONVERT(varchar, d, style) does; dateStyleKnown() tells the styles it builds.
QString formatDateStyle(const QDateTime &dt, int style);
bool dateStyleKnown(int style);

// Text of a number as CONVERT(varchar, n, style) writes it (decimals keep their scale; money
// has two decimals, style 1 adds thousands separators, style 2 keeps four decimals).
QString numberText(const Value &v, const SqlType &from, int style = -1);

} // namespace appserver::tsql
