// OLE dates: days since 1899-12-30 as a double, the time of day as the fraction.
// The fraction is the time even for dates before 1899-12-30 (-1.25 is 1899-12-29 06:00),
// as OLE defines it. Wall-clock time only: no time zone is stored or applied.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

namespace vk {

// 1899-12-30: day zero of an OLE date.
QDate oleEpoch();

// Converts a wall-clock date-time (its date and time parts) to an OLE date,
// rounded to the millisecond.
double toOleDate(const QDateTime &dateTime);
double toOleDate(const QDate &date);
double toOleDate(const QDate &date, const QTime &time);
// The time of day alone, as the fraction of a day (0 <= result < 1).
double toOleTime(const QTime &time);

// Converts an OLE date to its wall-clock date-time, rounded to the millisecond, held in UTC so
// that its date and time parts are the stored ones in any zone. Compare it only with another
// wall clock (toOleDate of the local clock's date-time), never as an instant.
// Returns an invalid QDateTime for values outside the range QDate supports or NaN.
QDateTime fromOleDate(double oleDate);
// The instant the local clock shows this wall clock (file times); a time the local clock skips
// is moved on as the zone rule says.
QDateTime localFromOleDate(double oleDate);
QDate oleDatePart(double oleDate);
QTime oleTimePart(double oleDate);

// True for a finite value whose date lies between years 1 and 9999.
bool isValidOleDate(double oleDate);

} // namespace vk

namespace vk {

// Reads a date-time text: "yyyy-MM-dd", "yyyy/M/d", either followed by " hh:mm", " hh:mm:ss" or
// " hh:mm:ss.zzz" (or "T" as the separator), or a time alone "hh:mm[:ss]". False when not a date.
bool parseOleDateText(const QString &text, double &oleDate);

// "yyyy-MM-dd hh:mm:ss" ("yyyy-MM-dd" at midnight, "hh:mm:ss" on day zero, ".zzz" added when the
// milliseconds are not zero).
QString formatOleDate(double oleDate);

} // namespace vk
