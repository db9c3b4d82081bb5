// Date functions: GETDATE, DATEADD, DATEDIFF, DATENAME, DATEPART, ISDATE. Dates are texts
// "yyyy-MM-dd hh:mm:ss.zzz". DATENAME speaks the simplified Chinese language setting of the
// databases the client was written for: month names are "01" … "12", weekdays "星期日" ….
#include "tsql/Convert.h"
#include "tsql/SqlFunctionsImpl.h"

#include <cmath>

namespace appserver::tsql {

namespace {

// Bad marks a datepart name partOf does not recognize.
enum class Part { Year, Quarter, Month, DayOfYear, Day, Week, Weekday, Hour, Minute, Second, Millisecond, Bad };

Part partOf(const QString &p)
{
    // Matching ignores case: "YY" is Year, "dw" is Weekday. Note that "y" is DayOfYear, "m" is
    // Month and "w" is Weekday.
    const QString s = p.toLower();
    if (s == QLatin1String("year") || s == QLatin1String("yy") || s == QLatin1String("yyyy"))
        return Part::Year;
    if (s == QLatin1String("quarter") || s == QLatin1String("qq") || s == QLatin1String("q"))
        return Part::Quarter;
    if (s == QLatin1String("month") || s == QLatin1String("mm") || s == QLatin1String("m"))
        return Part::Month;
    if (s == QLatin1String("dayofyear") || s == QLatin1String("dy") || s == QLatin1String("y"))
        return Part::DayOfYear;
    if (s == QLatin1String("day") || s == QLatin1String("dd") || s == QLatin1String("d"))
        return Part::Day;
    if (s == QLatin1String("week") || s == QLatin1String("wk") || s == QLatin1String("ww"))
        return Part::Week;
    if (s == QLatin1String("weekday") || s == QLatin1String("dw") || s == QLatin1String("w"))
        return Part::Weekday;
    if (s == QLatin1String("hour") || s == QLatin1String("hh"))
        return Part::Hour;
    if (s == QLatin1String("minute") || s == QLatin1String("mi") || s == QLatin1String("n"))
        return Part::Minute;
    if (s == QLatin1String("second") || s == QLatin1String("ss") || s == QLatin1String("s"))
        return Part::Second;
    if (s == QLatin1String("millisecond") || s == QLatin1String("ms"))
        return Part::Millisecond;
    return Part::Bad;
}

// Goes through convertValue so arguments follow CAST rules: text as varchar(30), anything else as
// float days since 1900. On failure the SQL error is already set on ctx, and the caller must
// return without setting another result.
bool dateArg(sqlite3_context *ctx, sqlite3_value *v, QDateTime *out)
{
    Value in = fromSqlite(v), conv;
    ConvertError err;
    if (!convertValue(in, in.isText() ? SqlType::of(FieldKind::String, 30) : SqlType::of(FieldKind::Float),
                      SqlType::of(FieldKind::DateTime), -1, ConvertMode::Convert, &conv, &err)) {
        resultError(ctx, err.number, err.message);
        return false;
    }
    return parseDateTime(conv.toString(), out);
}

bool badPart(sqlite3_context *ctx, Part p, const QString &text)
{
    if (p != Part::Bad)
        return false;
    // Returns true after setting error 155, so callers return at once.
    resultError(ctx, 155, QStringLiteral("'%1' is not a recognized datepart option.").arg(text));
    return true;
}

void setDateText(sqlite3_context *ctx, const QString &s)
{
    const QByteArray b = s.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, since b is freed when this returns.
    sqlite3_result_text(ctx, b.constData(), b.size(), SQLITE_TRANSIENT);
}

void getdateFn(sqlite3_context *ctx, int, sqlite3_value **)
{
    // Uses the server's local time. Neither getdate function is registered as deterministic.
    setDateText(ctx, formatStoredDateTime(QDateTime::currentDateTime()));
}
void getutcdateFn(sqlite3_context *ctx, int, sqlite3_value **)
{
    setDateText(ctx, formatStoredDateTime(QDateTime::currentDateTimeUtc()));
}

void dateaddFn(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // A NULL number or date gives NULL before the part name is checked, so a bad part with a NULL
    // argument gives NULL, not 155.
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL || sqlite3_value_type(argv[2]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString ptext = textArg(argv[0]);
    const Part p = partOf(ptext);
    if (badPart(ctx, p, ptext))
        return;
    // The count is cut toward zero: 2.9 adds 2, and -1.5 adds -1.
    const qint64 n = qint64(std::trunc(sqlite3_value_double(argv[1])));
    QDateTime d;
    if (!dateArg(ctx, argv[2], &d))
        return;
    switch (p) {
    // Qt's addMonths and addYears clamp the day to the month's end: 2024-01-31 plus one month is
    // 2024-02-29.
    case Part::Year: d = d.addYears(int(n)); break;
    case Part::Quarter: d = d.addMonths(int(n * 3)); break;
    case Part::Month: d = d.addMonths(int(n)); break;
    case Part::DayOfYear:
    case Part::Day:
    case Part::Weekday: d = d.addDays(n); break;
    case Part::Week: d = d.addDays(n * 7); break;
    case Part::Hour: d = d.addSecs(n * 3600); break;
    case Part::Minute: d = d.addSecs(n * 60); break;
    case Part::Second: d = d.addSecs(n); break;
    case Part::Millisecond: d = d.addMSecs(n); break;
    case Part::Bad: break;
    }
    setDateText(ctx, formatStoredDateTime(d));
}

// "d + n" and "d - n": n days, fractions included (0.5 is twelve hours). A date operand counts
// its days from 1900-01-01, so "d1 - d2" is 1900-01-01 plus the difference, as SQL Server has it.
void dateplusFn(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    QDateTime d, other;
    if (!dateArg(ctx, argv[0], &d))
        return;
    double days = 0;
    // A text right operand is read as a date and used as its day count, so "1900-01-02 12:00" is
    // 1.5 days. Any other type is taken as a number.
    if (sqlite3_value_type(argv[1]) == SQLITE_TEXT) {
        if (!dateArg(ctx, argv[1], &other))
            return;
        days = double(daysSince1900(other));
    } else {
        days = sqlite3_value_double(argv[1]);
    }
    // The sign of the third argument picks minus: 2024-03-05 00:00 minus 0.25 gives 2024-03-04
    // 18:00.
    if (sqlite3_value_int(argv[2]) < 0)
        days = -days;
    const QDateTime r = d.addMSecs(qint64(std::llround(days * 86400000.0)));
    // Results before 1753 or after 9999 are error 517.
    if (r.date().year() < 1753 || r.date().year() > 9999) {
        resultError(ctx, 517, QStringLiteral("Adding a value to a 'datetime' column caused an overflow."));
        return;
    }
    setDateText(ctx, formatStoredDateTime(r));
}

void datediffFn(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL || sqlite3_value_type(argv[2]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString ptext = textArg(argv[0]);
    const Part p = partOf(ptext);
    if (badPart(ctx, p, ptext))
        return;
    QDateTime a, b;
    // a is the start and b the end, so the result is negative when b comes first.
    if (!dateArg(ctx, argv[1], &a) || !dateArg(ctx, argv[2], &b))
        return;
    // DATEDIFF counts the boundaries crossed, not whole intervals.
    const qint64 days = a.date().daysTo(b.date());
    qint64 r = 0;
    switch (p) {
    case Part::Year: r = b.date().year() - a.date().year(); break;
    case Part::Quarter:
        r = (b.date().year() - a.date().year()) * 4 + (b.date().month() - 1) / 3 - (a.date().month() - 1) / 3;
        break;
    case Part::Month: r = (b.date().year() - a.date().year()) * 12 + b.date().month() - a.date().month(); break;
    case Part::DayOfYear:
    case Part::Day:
    case Part::Weekday: r = days; break;
    case Part::Week: {
        // weeks start on Sunday
        const QDate sa = a.date().addDays(-(a.date().dayOfWeek() % 7));
        const QDate sb = b.date().addDays(-(b.date().dayOfWeek() % 7));
        r = sa.daysTo(sb) / 7;
        break;
    }
    // For example, 23:59 to 00:01 the next day counts 1 hour: 24 + 0 - 23.
    case Part::Hour: r = days * 24 + b.time().hour() - a.time().hour(); break;
    case Part::Minute:
        r = (days * 24 + b.time().hour() - a.time().hour()) * 60 + b.time().minute() - a.time().minute();
        break;
    case Part::Second: {
        // Milliseconds are dropped before counting, so 10:00:00.999 to 10:00:01.000 counts 1
        // second.
        auto whole = [](const QDateTime &x) {
            return wallClock(x.date(), QTime(x.time().hour(), x.time().minute(), x.time().second()));
        };
        r = whole(a).secsTo(whole(b));
        break;
    }
    case Part::Millisecond: r = a.msecsTo(b); break;
    case Part::Bad: break;
    }
    sqlite3_result_int64(ctx, r);
}

qint64 partValue(const QDateTime &d, Part p)
{
    switch (p) {
    case Part::Year: return d.date().year();
    case Part::Quarter: return (d.date().month() - 1) / 3 + 1;
    case Part::Month: return d.date().month();
    case Part::DayOfYear: return d.date().dayOfYear();
    case Part::Day: return d.date().day();
    case Part::Week: {
        const QDate jan1(d.date().year(), 1, 1);
        // Weeks start on Sunday, counting from the week holding January 1. In a year whose January
        // 1 is a Saturday (offset 6), January 2 gives (2 + 6 - 1) / 7 + 1 = 2.
        return (d.date().dayOfYear() + (jan1.dayOfWeek() % 7) - 1) / 7 + 1;
    }
    case Part::Weekday: return d.date().dayOfWeek() % 7 + 1; // Sunday is 1
    case Part::Hour: return d.time().hour();
    case Part::Minute: return d.time().minute();
    case Part::Second: return d.time().second();
    case Part::Millisecond: return d.time().msec();
    case Part::Bad: break;
    }
    return 0;
}

void datepartFn(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString ptext = textArg(argv[0]);
    const Part p = partOf(ptext);
    if (badPart(ctx, p, ptext))
        return;
    QDateTime d;
    if (!dateArg(ctx, argv[1], &d))
        return;
    if (p == Part::Weekday) {
        // Counted from the first day of the week SET DATEFIRST names (7: Sunday is 1).
        const int first = engineOf(ctx) ? engineOf(ctx)->dateFirst : 7;
        sqlite3_result_int(ctx, (d.date().dayOfWeek() - first + 7) % 7 + 1);
        return;
    }
    sqlite3_result_int64(ctx, partValue(d, p));
}

void datenameFn(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString ptext = textArg(argv[0]);
    const Part p = partOf(ptext);
    if (badPart(ctx, p, ptext))
        return;
    QDateTime d;
    if (!dateArg(ctx, argv[1], &d))
        return;
    if (p == Part::Month) {
        // The month name is its two-digit number, such as "03".
        setDateText(ctx, QString::number(d.date().month()).rightJustified(2, u'0'));
        return;
    }
    if (p == Part::Weekday) {
        static const char16_t *names[] = {u"星期日", u"星期一", u"星期二", u"星期三", u"星期四", u"星期五", u"星期六"};
        // dayOfWeek % 7 puts Sunday (7) at index 0.
        setDateText(ctx, QString::fromUtf16(names[d.date().dayOfWeek() % 7]));
        return;
    }
    // Other parts are named by their number as text.
    setDateText(ctx, QString::number(partValue(d, p)));
}

void isdateFn(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    QDateTime d;
    // Only text is tested, so a number gives 0 even though dateArg would take it.
    sqlite3_result_int(ctx, sqlite3_value_type(argv[0]) == SQLITE_TEXT && parseDateTime(textArg(argv[0]), &d) ? 1 : 0);
}

} // namespace

void registerDateFunctions(sqlite3 *db, Engine *engine)
{
    // The deterministic flag is given only to functions whose result depends on their arguments
    // alone; the getdate functions are left without it.
    const int det = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function_v2(db, "tsql_getdate", 0, SQLITE_UTF8, engine, getdateFn, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "tsql_getutcdate", 0, SQLITE_UTF8, engine, getutcdateFn, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "tsql_dateadd", 3, det, engine, dateaddFn, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "tsql_dateplus", 3, det, engine, dateplusFn, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "tsql_datediff", 3, det, engine, datediffFn, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "tsql_datepart", 2, det, engine, datepartFn, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "tsql_datename", 2, det, engine, datenameFn, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "tsql_isdate", 1, det, engine, isdateFn, nullptr, nullptr, nullptr);
}

} // namespace appserver::tsql
