// Value conversions with SQL Server's rules.
#include "tsql/Convert.h"
#include "tsql/Decimal.h"
#include "tsql/TextLength.h"

#include <QRegularExpression>
#include <array>
#include <cmath>

namespace appserver::tsql {

namespace {

// Stores SQL Server's message number and text in err when the caller passed one, and returns
// false, so each error path can end in a single `return fail(...)`. A null err only loses the
// detail, not the failure.
bool fail(ConvertError *err, int number, const QString &msg)
{
    if (err) {
        err->number = number;
        err->message = msg;
    }
    return false;
}

// Accepts a decimal or scientific number with an optional sign and blanks around it, such as "
// -1.5e3 ". isInteger is true only when the trimmed text has no point and no exponent, so "12" is
// integral but "12." and "1e2" are not. On no match, out and isInteger are left untouched.
bool parseNumberText(const QString &s, double *out, bool *isInteger)
{
    // The mantissa is either digits with an optional point and more digits ("5", "5.", "5.25") or
    // a point followed by digits (".5"). A lone "." or a blank text does not match.
    static const QRegularExpression num(QStringLiteral(R"(^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\s*$)"));
    if (!num.match(s).hasMatch())
        return false;
    const QString t = s.trimmed();
    *isInteger = !t.contains(u'.') && !t.contains(u'e') && !t.contains(u'E');
    *out = t.toDouble();
    return true;
}

} // namespace

QDateTime wallClock(const QDate &date, const QTime &time)
{
    return QDateTime(date, time, Qt::UTC);
}

// Whole days from 1900-01-01 plus the time of day as a fraction. For example, 1900-01-02 18:00
// gives 1 + 64800000/86400000 = 1.75. Dates before 1900 give negative counts.
double daysSince1900(const QDateTime &dt)
{
    return double(QDate(1900, 1, 1).daysTo(dt.date())) + double(dt.time().msecsSinceStartOfDay()) / 86400000.0;
}

QString formatStoredDateTime(const QDateTime &dt)
{
    // A fixed layout with three millisecond digits, which the first pattern of parseDateTime reads
    // back.
    return dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}

// Tries four shapes in order: year first with '-', '/' or '.' separators, eight packed digits
// yyyymmdd, US month/day/year, and a time alone. Fields a shape lacks keep 1900-01-01
// 00:00:00.000. No matching shape returns false with outOfRange false. A matching text naming no
// real date or time sets outOfRange: "2021-02-30" matches, but QDate(2021, 2, 30) is invalid.
bool parseDateTime(const QString &text, QDateTime *out, bool *outOfRange)
{
    if (outOfRange)
        *outOfRange = false;
    const QString s = text.trimmed();
    // Only this shape takes AM/PM (capture 8). It allows 'T' or blanks between the date and the
    // time, and a fraction after either '.' or ':'.
    static const QRegularExpression iso(QStringLiteral(
        R"(^(\d{4})[-/.](\d{1,2})[-/.](\d{1,2})(?:[ T]+(\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:[.:](\d{1,7}))?)?\s*([AaPp][Mm])?)?$)"));
    static const QRegularExpression compact(
        QStringLiteral(R"(^(\d{4})(\d{2})(\d{2})(?:\s+(\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:\.(\d{1,7}))?)?)?$)"));
    static const QRegularExpression us(QStringLiteral(
        R"(^(\d{1,2})[-/.](\d{1,2})[-/.](\d{4})(?:\s+(\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:\.(\d{1,7}))?)?)?$)"));
    static const QRegularExpression timeOnly(QStringLiteral(R"(^(\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:\.(\d{1,7}))?)?$)"));
    // Defaults for absent fields: "13:45" becomes 1900-01-01 13:45:00.000.
    int y = 1900, mo = 1, d = 1, h = 0, mi = 0, se = 0, ms = 0;
    QString ampm;
    // Fraction digits become milliseconds by padding with zeros and keeping the first three. So
    // "5" gives 500 and "1234567" gives 123; extra digits are cut, not rounded.
    auto frac = [](const QString &f) { return f.isEmpty() ? 0 : QString(f + QStringLiteral("000")).left(3).toInt(); };
    QRegularExpressionMatch m;
    // iso and compact number their captures alike, so one block reads either. Captures that did
    // not take part are empty, and toInt makes them 0.
    if ((m = iso.match(s)).hasMatch() || (m = compact.match(s)).hasMatch()) {
        y = m.captured(1).toInt();
        mo = m.captured(2).toInt();
        d = m.captured(3).toInt();
        h = m.captured(4).toInt();
        mi = m.captured(5).toInt();
        se = m.captured(6).toInt();
        ms = frac(m.captured(7));
        // compact has seven groups, so capture 8 exists only when iso matched.
        if (m.lastCapturedIndex() >= 8)
            ampm = m.captured(8).toUpper();
    } else if ((m = us.match(s)).hasMatch()) {
        mo = m.captured(1).toInt();
        d = m.captured(2).toInt();
        y = m.captured(3).toInt();
        h = m.captured(4).toInt();
        mi = m.captured(5).toInt();
        se = m.captured(6).toInt();
        ms = frac(m.captured(7));
    } else if ((m = timeOnly.match(s)).hasMatch()) {
        h = m.captured(1).toInt();
        mi = m.captured(2).toInt();
        se = m.captured(3).toInt();
        ms = frac(m.captured(4));
    } else {
        return false;
    }
    // 12-hour clock: "12:30 AM" becomes 00:30, "01:15 PM" becomes 13:15, and "12:00 PM" stays 12.
    // An hour already 12 or more with PM is kept: "13:00 PM" is 13:00.
    if (ampm == QLatin1String("PM") && h < 12)
        h += 12;
    if (ampm == QLatin1String("AM") && h == 12)
        h = 0;
    // QDate and QTime do the range checks. Month 13, April 31, hour 24 or minute 60 all leave one
    // of them invalid, which sets outOfRange.
    QDate date(y, mo, d);
    QTime time(h, mi, se, ms);
    if (!date.isValid() || !time.isValid()) {
        if (outOfRange)
            *outOfRange = true;
        return false;
    }
    *out = wallClock(date, time);
    return true;
}

namespace {

bool isHexDigit(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Keys arrive mostly as stored: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}". That form needs only its
// case raised; whatever else comes goes to the pattern.
bool bracedGuid(const QString &text, QString *out)
{
    // 38 characters are two braces, 32 hex digits and four hyphens. Counting the opening brace as
    // 0, the hyphens sit at 9, 14, 19 and 24.
    if (text.size() != 38 || text.front() != u'{' || text.back() != u'}')
        return false;
    // Stays true while no lower-case digit is seen, so a key already in upper case is returned as
    // given, without building a new string.
    bool upper = true;
    for (qsizetype i = 1; i < 37; ++i) {
        const char16_t c = text[i].unicode();
        if (i == 9 || i == 14 || i == 19 || i == 24) {
            if (c != u'-')
                return false;
        } else if (!isHexDigit(c)) {
            return false;
        } else if (c >= u'a') {
            upper = false;
        }
    }
    *out = upper ? text : text.toUpper();
    return true;
}

} // namespace

bool normalizeGuid(const QString &text, QString *out)
{
    // The quick check goes first. Anything it rejects (no braces, no hyphens, blanks around, other
    // lengths) goes to the pattern, and both routes produce the same braced upper-case form.
    return bracedGuid(text, out) || normalizeGuidByPattern(text, out);
}

bool normalizeGuidByPattern(const QString &text, QString *out)
{
    // Each brace and each hyphen is optional on its own, so 32 bare hex digits or a key with one
    // brace both match. The result is rebuilt with both braces and all four hyphens, then raised
    // to upper case.
    static const QRegularExpression re(QStringLiteral(
        R"(^\s*\{?([0-9A-Fa-f]{8})-?([0-9A-Fa-f]{4})-?([0-9A-Fa-f]{4})-?([0-9A-Fa-f]{4})-?([0-9A-Fa-f]{12})\}?\s*$)"));
    auto m = re.match(text);
    if (!m.hasMatch())
        return false;
    *out = QStringLiteral("{%1-%2-%3-%4-%5}")
               .arg(m.captured(1), m.captured(2), m.captured(3), m.captured(4), m.captured(5))
               .toUpper();
    return true;
}

namespace {

QString monthName(const QDate &d)
{
    // Uses the C locale so the abbreviation is English ("Mar") whatever the server's locale is.
    return QLocale::c().toString(d, QStringLiteral("MMM"));
}

// "mon dd yyyy" with the day blank-padded, as styles 100, 109 write it.
QString monDdYyyy(const QDate &d)
{
    return monthName(d) + u' ' + QString::number(d.day()).rightJustified(2, u' ') + u' ' + QString::number(d.year());
}

// "h:mi" with the hour on 12 and blank-padded to two places, `rest` after the minutes, then AM/PM.
QString time12(const QTime &t, const QString &rest)
{
    // Hours 0 and 12 both show as 12. For example, 00:05 gives "12:05AM" and 13:07 gives "
    // 1:07PM".
    int h = t.hour() % 12;
    if (h == 0)
        h = 12;
    return QString::number(h).rightJustified(2, u' ') + u':' + QString::number(t.minute()).rightJustified(2, u'0') +
           rest + (t.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

QString twoDigits(int n)
{
    return QString::number(n).rightJustified(2, u'0');
}

} // namespace

bool dateStyleKnown(int style)
{
    // Style 0 is listed because the ranges start at 1. Styles 23, 25 and 126 are accepted alone,
    // so 123, 125 and 26 are unknown.
    if (style == 0 || style == 100 || style == 9 || style == 109 || style == 13 || style == 113 || style == 20 ||
        style == 120 || style == 21 || style == 121 || style == 126 || style == 23 || style == 25)
        return true;
    return (style >= 1 && style <= 14) || (style >= 101 && style <= 114);
}

QString formatDateStyle(const QDateTime &dt, int style)
{
    const QDate d = dt.date();
    const QTime t = dt.time();
    // style % 100 picks the layout, and century only widens yy. So 2024-03-05 in style 3 gives
    // "05/03/24", and in style 103 gives "05/03/2024". Styles 13 and 20–26 write the full year
    // either way.
    const bool century = style >= 100;
    // The year is zero-filled to four places when century is set, so year 5 gives "0005".
    // Otherwise only year % 100 is kept.
    const QString yy = century ? QString::number(d.year()).rightJustified(4, u'0') : twoDigits(d.year() % 100);
    const QString mm = twoDigits(d.month()), dd = twoDigits(d.day());
    const QString hms = twoDigits(t.hour()) + u':' + twoDigits(t.minute()) + u':' + twoDigits(t.second());
    const QString ms = QString::number(t.msec()).rightJustified(3, u'0');
    switch (style % 100) {
    case 1: return mm + u'/' + dd + u'/' + yy;
    case 2: return yy + u'.' + mm + u'.' + dd;
    case 3: return dd + u'/' + mm + u'/' + yy;
    case 4: return dd + u'.' + mm + u'.' + yy;
    case 5: return dd + u'-' + mm + u'-' + yy;
    case 6: return dd + u' ' + monthName(d) + u' ' + yy;
    case 7: return monthName(d) + u' ' + dd + QStringLiteral(", ") + yy;
    case 8: return hms;
    // Produces, for 2024-03-05 13:07:09.045, "Mar  5 2024  1:07:09:045PM", with the blank-padded
    // day and hour each adding a space.
    case 9: return monDdYyyy(d) + u' ' + time12(t, u':' + twoDigits(t.second()) + u':' + ms);
    case 10: return mm + u'-' + dd + u'-' + yy;
    case 11: return yy + u'/' + mm + u'/' + dd;
    case 12: return yy + mm + dd;
    case 13: return dd + u' ' + monthName(d) + u' ' + QString::number(d.year()) + u' ' + hms + u':' + ms;
    case 14: return hms + u':' + ms;
    case 20: return QString::number(d.year()) + u'-' + mm + u'-' + dd + u' ' + hms;
    case 21:
    case 25: return QString::number(d.year()) + u'-' + mm + u'-' + dd + u' ' + hms + u'.' + ms;
    case 23: return QString::number(d.year()) + u'-' + mm + u'-' + dd;
    // The fraction is written only when there are milliseconds: "2024-03-05T13:07:09" or
    // "2024-03-05T13:07:09.045".
    case 26: return QString::number(d.year()) + u'-' + mm + u'-' + dd + u'T' + hms + (t.msec() ? u'.' + ms : QString());
    // Covers 0, 100 and any other style % 100 not listed, for example "Mar  5 2024  1:07PM".
    // convertValue maps style -1 to 0 before calling.
    default: return monDdYyyy(d) + u' ' + time12(t, QString()); // 0 and 100
    }
}

QString numberText(const Value &v, const SqlType &from, int style)
{
    if (isExactKind(from)) {
        Int128 n = 0;
        // A value that cannot be decoded as a scaled integer is written as its own text.
        if (!decodeScaled(v, from, &n))
            return v.toString();
        if (from.kind != FieldKind::Currency)
            return scaledText(n, from.scale);
        // money: two decimals (style 0 and 1, style 1 with thousands separators), or four (style 2)
        if (style == 2)
            return scaledText(n, 4);
        // Money is rescaled from 4 decimals to 2. Style 1 then inserts a comma every three digits,
        // leftward from the point: "-1234567.89" gets commas at index 5, then 2, giving
        // "-1,234,567.89". digitsStart stops "-123456.00" from becoming "-,123,456.00".
        QString s = scaledText(rescale(n, 4, 2), 2);
        if (style == 1) {
            const qsizetype digitsStart = s.startsWith(u'-') ? 1 : 0;
            for (qsizetype i = s.indexOf(u'.') - 3; i > digitsStart; i -= 3)
                s.insert(i, u',');
        }
        return s;
    }
    if (v.isInt())
        return QString::number(v.toInt());
    const double d = v.toDouble();
    // Integral doubles under 1e15 print without an exponent or ".0", so 3.0 gives "3". Others use
    // 15 significant digits, so 1e20 gives "1e+20".
    if (d == std::floor(d) && std::fabs(d) < 1e15)
        return QString::number(qint64(d));
    return QString::number(d, 'g', 15);
}

namespace {

// A number to be converted: exact (scaled, with its scale), or a double.
struct Number {
    // When exact is true, the value is scaled / 10^scale; when false, it is d. The defaults give
    // an exact zero at scale 0.
    bool exact = true;
    Int128 scaled = 0;
    int scale = 0;
    double d = 0;
    // Callers use this where the target is float, so an exact value and a double read the same
    // way.
    double toDouble() const { return exact ? scaledToDouble(scaled, scale) : d; }
};

// Reads `v` of type `from` as a number. Texts are read with the target's scale when exact
// (a plain decimal number only, as for decimal) or as any number.
bool readNumber(const Value &v, const SqlType &from, const SqlType &to, Number *out, bool *badText)
{
    *badText = false;
    QDateTime dt;
    if (isExactKind(from)) {
        // The scale comes from the source type's shape, and decodeScaled fills the scaled integer.
        out->scale = shapeOf(from).scale;
        return decodeScaled(v, from, &out->scaled);
    }
    // A datetime held as text becomes its day count, not an exact value: "1900-01-03 12:00" reads
    // as 2.5.
    if (from.kind == FieldKind::DateTime && v.isText() && parseDateTime(v.toString(), &dt)) {
        out->exact = false;
        out->d = daysSince1900(dt);
        return true;
    }
    if (v.isInt()) {
        // An integer stays exact at scale 0: 42 becomes scaled 42, scale 0.
        out->scaled = v.toInt();
        return true;
    }
    if (v.isFloat()) {
        out->exact = false;
        out->d = v.toDouble();
        return true;
    }
    if (v.isText()) {
        const QString s = v.toString();
        // Blank text counts as 0, except for a Bcd target, which goes on to parseScaled below.
        if (s.trimmed().isEmpty() && to.kind != FieldKind::Bcd) {
            out->scaled = 0;
            return true;
        }
        const int scale = isExactKind(to) ? shapeOf(to).scale : 0;
        // For a target isExactKind accepts, text is read at that target's scale: "1.25" for a
        // scale-2 target gives 125. Other targets read at scale 18, keeping up to 18 decimals
        // exact. Text parseScaled rejects is tried as a general number only for inexact targets.
        // Otherwise badText is set.
        if (parseScaled(s, isExactKind(to) ? scale : 18, &out->scaled)) {
            out->scale = isExactKind(to) ? scale : 18;
            return true;
        }
        double d = 0;
        bool isInt = false;
        if (!isExactKind(to) && parseNumberText(s, &d, &isInt)) {
            out->exact = false;
            out->d = d;
            return true;
        }
        *badText = true;
        return false;
    }
    return false;
}

QString typeWord(const SqlType &t)
{
    // Bcd is named "numeric" in messages. Other types are named by their text up to '(', so
    // "varchar(10)" gives "varchar".
    return t.kind == FieldKind::Bcd ? QStringLiteral("numeric") : t.name().section(u'(', 0, 0);
}

bool integerRange(FieldKind k, Int128 n)
{
    switch (k) {
    case FieldKind::TinyInt: return n >= 0 && n <= 255;
    case FieldKind::SmallInt: return n >= -32768 && n <= 32767;
    case FieldKind::Integer: return n >= INT32_MIN && n <= INT32_MAX;
    // LargeInt, and any kind not listed, uses the 64-bit range.
    default: return n >= INT64_MIN && n <= INT64_MAX;
    }
}

} // namespace

bool convertValue(const Value &v, const SqlType &given, const SqlType &to, int style, ConvertMode mode, Value *out,
                  ConvertError *err)
{
    // An exact number of no known type converts as the widest decimal of its scale.
    const SqlType from =
        v.isExact() && given.isUnknown() ? SqlType::of(FieldKind::Bcd, 0, kMaxPrecision, v.exactScale()) : given;
    // NULL converts to NULL whatever the target, and an Unknown target takes the value unchanged.
    if (v.isNull() || to.kind == FieldKind::Unknown) {
        *out = v;
        return true;
    }
    // The source type's word, for messages only: built when a conversion fails.
    auto fromWord = [&from] { return from.isUnknown() ? QStringLiteral("varchar") : from.name().section(u'(', 0, 0); };
    switch (to.kind) {
    case FieldKind::String:
    case FieldKind::WideString:
    case FieldKind::Memo:
    case FieldKind::WideMemo: {
        QString s;
        bool number = false;
        if (v.isText()) {
            s = v.toString();
            QDateTime dt;
            // Datetime text is reformatted by CONVERT's style, with -1 meaning 0. An unknown style
            // is error 281. Text that does not parse as a date is kept as it is.
            if (from.kind == FieldKind::DateTime && parseDateTime(s, &dt)) {
                if (style >= 0 && !dateStyleKnown(style))
                    return fail(
                        err, 281,
                        QStringLiteral(
                            "%1 is not a valid style number when converting from datetime to a character string.")
                            .arg(style));
                s = formatDateStyle(dt, style < 0 ? 0 : style);
            } else if (from.kind == FieldKind::Guid)
                s = s.mid(1, 36);
        } else if (v.isBlob() && !isExactKind(from)) {
            // Blobs are read as UTF-8. Values of exact kinds go to numberText instead.
            s = QString::fromUtf8(v.toBlob());
        } else if (from.kind == FieldKind::Boolean) {
            s = v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
        } else {
            s = numberText(v, from, style);
            number = true;
        }
        if (to.size > 0 && textLength(s, to) > to.size) {
            if (number) {
                // SQL Server: an integer shows "*" in a char/varchar too short for it; every other
                // number, and any number in a Unicode text, is an overflow.
                const bool star = (from.isInteger() || (from.isUnknown() && v.isInt())) &&
                                  (to.kind == FieldKind::String || to.kind == FieldKind::Memo);
                if (!star)
                    return fail(
                        err, 8115,
                        QStringLiteral("Arithmetic overflow error converting %1 to data type %2.")
                            .arg(isExactKind(from) || from.isUnknown() ? QStringLiteral("numeric") : typeWord(from),
                                 to.name().section(u'(', 0, 0)));
                *out = Value(QStringLiteral("*"));
                return true;
            }
            // In Store mode, text longer than the column is error 8152, unless only the blanks
            // trailingBlanksOnly accepts would be lost. Convert mode cuts the text silently.
            if (mode == ConvertMode::Store && !trailingBlanksOnly(s, to))
                return fail(err, 8152, QStringLiteral("String or binary data would be truncated."));
            s = cutToLength(s, to);
        }
        *out = Value(padToLength(s, to));
        return true;
    }
    case FieldKind::TinyInt:
    case FieldKind::SmallInt:
    case FieldKind::Integer:
    case FieldKind::LargeInt: {
        // Binary values into integer types are error 529.
        if (v.isBlob() && !isExactKind(from))
            return fail(
                err, 529,
                QStringLiteral("Explicit conversion from data type varbinary to %1 is not allowed.").arg(to.name()));
        Int128 n = 0;
        // This text path skips datetime text, which readNumber turns into days, and exact kinds.
        // Blank text is 0.
        if (v.isText() && !isExactKind(from) && from.kind != FieldKind::DateTime) {
            const QString s = v.toString().trimmed();
            bool ok = false;
            n = s.isEmpty() ? 0 : s.toLongLong(&ok);
            // toLongLong rejects points and values beyond 64 bits. So a point-free text that
            // parseScaled still reads is an overflow (248), such as "99999999999999999999".
            // Anything else, such as "1.5" or "abc", is error 245.
            if (!s.isEmpty() && !ok) {
                Int128 big = 0;
                if (parseScaled(s, 0, &big) && !s.contains(u'.'))
                    return fail(
                        err, 248,
                        QStringLiteral(
                            "The conversion of the %1 value '%2' overflowed an %3 column. Maximum integer value exceeded.")
                            .arg(fromWord(), s, to.name()));
                return fail(err, 245,
                            QStringLiteral("Conversion failed when converting the %1 value '%2' to data type %3.")
                                .arg(fromWord(), v.toString(), to.name()));
            }
            // Texts that fit 64 bits but not the kind are also 248: "300" into tinyint.
            if (!integerRange(to.kind, n))
                return fail(
                    err, 248,
                    QStringLiteral(
                        "The conversion of the %1 value '%2' overflowed an %3 column. Maximum integer value exceeded.")
                        .arg(fromWord(), s, to.name()));
            *out = Value(qint64(n));
            return true;
        }
        Number num;
        bool bad = false;
        if (!readNumber(v, from, to, &num, &bad))
            return fail(err, 245,
                        QStringLiteral("Conversion failed when converting the %1 value '%2' to data type %3.")
                            .arg(fromWord(), v.toString(), to.name()));
        if (num.exact) {
            n = rescale(num.scaled, num.scale, 0, true);
        } else {
            // a date rounds to the nearest day; other numbers are cut toward zero
            const double d = from.kind == FieldKind::DateTime ? std::round(num.d) : std::trunc(num.d);
            // A NaN also fails here, because every comparison with NaN is false.
            if (!(std::fabs(d) < 9.3e18))
                return fail(
                    err, 8115,
                    QStringLiteral("Arithmetic overflow error converting expression to data type %1.").arg(to.name()));
            n = qint64(d);
        }
        if (!integerRange(to.kind, n)) {
            // An integer or untyped source into tinyint or smallint names the value: 300 gives
            // "Arithmetic overflow error for data type tinyint, value = 300." All other cases give
            // 8115.
            if ((to.kind == FieldKind::TinyInt || to.kind == FieldKind::SmallInt) &&
                (from.isInteger() || from.isUnknown()))
                return fail(err, 220,
                            QStringLiteral("Arithmetic overflow error for data type %1, value = %2.")
                                .arg(to.name(), scaledText(n, 0)));
            return fail(
                err, 8115,
                QStringLiteral("Arithmetic overflow error converting expression to data type %1.").arg(to.name()));
        }
        *out = Value(qint64(n));
        return true;
    }
    case FieldKind::Boolean: {
        // Blank text is 0, and "true"/"false" match in any case. Any number sets 1 unless it is
        // zero: "0.0" gives 0, "-2" gives 1. "yes" is error 245.
        if (v.isText() && !isExactKind(from)) {
            const QString s = v.toString().trimmed();
            double d = 0;
            bool isInt = false;
            if (s.isEmpty())
                *out = Value(qint64(0)); // an empty text is 0, as for int
            else if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
                *out = Value(qint64(1));
            else if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
                *out = Value(qint64(0));
            else if (parseNumberText(s, &d, &isInt))
                *out = Value(qint64(d != 0 ? 1 : 0));
            else
                return fail(err, 245,
                            QStringLiteral("Conversion failed when converting the %1 value '%2' to data type bit.")
                                .arg(fromWord(), s));
            return true;
        }
        Number num;
        bool bad = false;
        // Any value readNumber cannot read becomes 0 here, not an error.
        if (!readNumber(v, from, to, &num, &bad)) {
            *out = Value(qint64(0));
            return true;
        }
        *out = Value(qint64((num.exact ? num.scaled != 0 : num.d != 0) ? 1 : 0));
        return true;
    }
    case FieldKind::Float:
    case FieldKind::Currency:
    case FieldKind::Bcd: {
        Number num;
        bool bad = false;
        // Unreadable values are error 8114, naming the source type.
        if (!readNumber(v, from, to, &num, &bad))
            return fail(
                err, 8114,
                QStringLiteral("Error converting data type %1 to %2.").arg(fromWord(), to.name().section(u'(', 0, 0)));
        if (to.kind == FieldKind::Float) {
            *out = Value(num.toDouble());
            return true;
        }
        const int scale = shapeOf(to).scale;
        Int128 n = 0;
        if (num.exact) {
            // Raising the scale multiplies by 10^(scale - num.scale). The value must first fit in
            // kMaxPrecision minus the added digits, so the product still fits in kMaxPrecision.
            // Going from scale 0 to scale 4, for example, leaves kMaxPrecision - 4 digits.
            if (num.scale < scale && !fitsPrecision(num.scaled, kMaxPrecision - (scale - num.scale)))
                return fail(err, 8115,
                            QStringLiteral("Arithmetic overflow error converting %1 to data type %2.")
                                .arg(typeWord(from), typeWord(to)));
            n = rescale(num.scaled, num.scale, scale);
        } else if (!scaledFromDouble(num.d, scale, &n)) {
            return fail(err, 8115,
                        QStringLiteral("Arithmetic overflow error converting %1 to data type %2.")
                            .arg(typeWord(from), typeWord(to)));
        }
        // Money checks its scaled integer against the 64-bit range. Decimal checks the declared
        // precision: 123.45 into decimal(4,2) is 12345, five digits, so error 8115.
        const bool fits =
            to.kind == FieldKind::Currency ? (n >= INT64_MIN && n <= INT64_MAX) : fitsPrecision(n, to.precision);
        if (!fits)
            return fail(
                err, 8115,
                QStringLiteral("Arithmetic overflow error converting %1 to data type %2.")
                    .arg(from.isUnknown() || from.isText() ? QStringLiteral("varchar") : typeWord(from), typeWord(to)));
        *out = encodeScaled(n, to);
        return true;
    }
    case FieldKind::DateTime: {
        QDateTime dt;
        // Blank text gives SQL Server's zero date, 1900-01-01 00:00:00.000.
        if (v.isText() && v.toString().trimmed().isEmpty()) {
            dt = wallClock(QDate(1900, 1, 1), QTime(0, 0)); // SQL Server's zero date
        } else if (v.isText()) {
            bool outOfRange = false;
            // Well-formed text naming no real date is error 242. Text of no known shape is error
            // 241.
            if (!parseDateTime(v.toString(), &dt, &outOfRange)) {
                if (outOfRange)
                    return fail(
                        err, 242,
                        QStringLiteral(
                            "The conversion of a %1 data type to a datetime data type resulted in an out-of-range value.")
                            .arg(fromWord()));
                return fail(
                    err, 241,
                    QStringLiteral("Conversion failed when converting date and/or time from character string."));
            }
        } else if (v.isInt() || v.isFloat() || isExactKind(from)) {
            // Numbers count days from 1900-01-01.
            Int128 scaled = 0;
            const double days = isExactKind(from) && decodeScaled(v, from, &scaled)
                                    ? scaledToDouble(scaled, shapeOf(from).scale)
                                    : v.toDouble();
            dt = wallClock(QDate(1900, 1, 1), QTime(0, 0)).addMSecs(qint64(std::llround(days * 86400000.0)));
        } else {
            return fail(err, 529,
                        QStringLiteral("Explicit conversion from data type varbinary to datetime is not allowed."));
        }
        *out = Value(formatStoredDateTime(dt));
        return true;
    }
    case FieldKind::Guid: {
        QString g;
        // Reverses bytes 0–3, swaps 4–5 and swaps 6–7, keeping 8–15. The 32 hex digits always
        // match normalizeGuid's pattern, which adds braces and hyphens and raises the case.
        if (v.isBlob() && v.toBlob().size() == 16) {
            const QByteArray b = v.toBlob();
            // SQL Server's byte order: the first three groups little-endian.
            QByteArray o;
            for (int i : {3, 2, 1, 0, 5, 4, 7, 6})
                o.append(b[i]);
            o.append(b.mid(8));
            normalizeGuid(QString::fromLatin1(o.toHex()), &g);
        } else if (!normalizeGuid(v.toString(), &g)) {
            return fail(
                err, 8169,
                QStringLiteral("Conversion failed when converting from a character string to uniqueidentifier."));
        }
        *out = Value(g);
        return true;
    }
    case FieldKind::Bytes:
    case FieldKind::Blob: {
        QByteArray b;
        if (v.isBlob())
            b = v.toBlob();
        else if (v.isText())
            b = v.toString().toUtf8();
        else {
            // A number becomes its low four bytes, high byte first: 258 gives 00 00 01 02. Higher
            // bits are dropped.
            const qint64 n = v.toInt();
            for (int i = 3; i >= 0; --i)
                b.append(char((n >> (8 * i)) & 0xff));
        }
        // As for text: Store mode gives error 8152, and Convert mode cuts to the target size.
        if (to.size > 0 && b.size() > to.size) {
            if (mode == ConvertMode::Store)
                return fail(err, 8152, QStringLiteral("String or binary data would be truncated."));
            b.truncate(to.size);
        }
        *out = Value(b);
        return true;
    }
    // Unreachable here, since an Unknown target returned earlier. The value then passes through
    // unchanged.
    case FieldKind::Unknown: break;
    }
    *out = v;
    return true;
}

} // namespace appserver::tsql
