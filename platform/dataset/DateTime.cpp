// OLE date conversions (see DateTime.h).
#include "dataset/DateTime.h"

#include <QStringList>

#include <cmath>

namespace vk {

namespace {
constexpr qint64 kMsPerDay = 86400000;
// Years 1..9999: the range every date field of the system can hold.
constexpr double kMinOle = -693593.0; // 0001-01-01
constexpr double kMaxOle = 2958466.0; // 10000-01-01 (exclusive)

// Splits an OLE date into whole days and milliseconds of the day, OLE style:
// the fraction is the time of day for negative dates too.
bool split(double oleDate, qint64 &days, qint64 &ms)
{
    if (!isValidOleDate(oleDate))
        return false;
    double whole = std::trunc(oleDate);
    double frac = std::fabs(oleDate - whole);
    days = static_cast<qint64>(whole);
    ms = std::llround(frac * kMsPerDay);
    if (ms >= kMsPerDay) { // rounding reached midnight of the next day
        ms -= kMsPerDay;
        days += oleDate < 0 ? -1 : 1;
    }
    return true;
}
} // namespace

QDate oleEpoch()
{
    return QDate(1899, 12, 30);
}

bool isValidOleDate(double oleDate)
{
    return std::isfinite(oleDate) && oleDate >= kMinOle && oleDate < kMaxOle;
}

double toOleTime(const QTime &time)
{
    if (!time.isValid())
        return 0.0;
    return static_cast<double>(time.msecsSinceStartOfDay()) / kMsPerDay;
}

double toOleDate(const QDate &date)
{
    if (!date.isValid())
        return 0.0;
    return static_cast<double>(oleEpoch().daysTo(date));
}

double toOleDate(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return 0.0;
    return toOleDate(dateTime.date(), dateTime.time());
}

double toOleDate(const QDate &date, const QTime &time)
{
    double days = toOleDate(date);
    double t = toOleTime(time);
    // Before day zero the fraction still counts forward from midnight.
    return days < 0 && t > 0 ? days - t : days + t;
}

QDate oleDatePart(double oleDate)
{
    qint64 days, ms;
    if (!split(oleDate, days, ms))
        return {};
    return oleEpoch().addDays(days);
}

QTime oleTimePart(double oleDate)
{
    qint64 days, ms;
    if (!split(oleDate, days, ms))
        return {};
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms));
}

QDateTime fromOleDate(double oleDate)
{
    qint64 days, ms;
    if (!split(oleDate, days, ms))
        return {};
    // Held in UTC: a wall clock no zone rule can skip or move, and no local-time lookup.
    return QDateTime(oleEpoch().addDays(days), QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)), Qt::UTC);
}

QDateTime localFromOleDate(double oleDate)
{
    const QDateTime wall = fromOleDate(oleDate);
    return wall.isValid() ? QDateTime(wall.date(), wall.time(), Qt::LocalTime) : wall;
}

} // namespace vk

namespace vk {

bool parseOleDateText(const QString &text, double &oleDate)
{
    QString t = text.trimmed();
    if (t.isEmpty() || t.size() > 40)
        return false;
    QString datePart = t, timePart;
    qsizetype sep = t.indexOf(u' ');
    if (sep < 0)
        sep = t.indexOf(u'T');
    if (sep > 0) {
        datePart = t.left(sep);
        timePart = t.mid(sep + 1).trimmed();
    } else if (t.contains(u':')) {
        datePart.clear();
        timePart = t;
    }
    QDate date = oleEpoch();
    if (!datePart.isEmpty()) {
        QStringList parts = datePart.split(datePart.contains(u'/') ? u'/' : u'-');
        if (parts.size() != 3)
            return false;
        bool ok1, ok2, ok3;
        int y = parts[0].toInt(&ok1), m = parts[1].toInt(&ok2), d = parts[2].toInt(&ok3);
        date = QDate(y, m, d);
        if (!ok1 || !ok2 || !ok3 || !date.isValid() || y < 1 || y > 9999)
            return false;
    }
    QTime time(0, 0);
    if (!timePart.isEmpty()) {
        QStringList parts = timePart.split(u':');
        if (parts.size() < 2 || parts.size() > 3)
            return false;
        bool ok1, ok2, ok3 = true;
        int h = parts[0].toInt(&ok1), m = parts[1].toInt(&ok2);
        double s = parts.size() == 3 ? parts[2].toDouble(&ok3) : 0.0;
        if (!ok1 || !ok2 || !ok3 || s < 0 || s >= 60)
            return false;
        int sec = static_cast<int>(s);
        int ms = static_cast<int>(std::lround((s - sec) * 1000));
        if (ms >= 1000) {
            ms = 999;
        }
        time = QTime(h, m, sec, ms);
        if (!time.isValid())
            return false;
    }
    oleDate = toOleDate(date, time);
    return true;
}

QString formatOleDate(double oleDate)
{
    QDate d = oleDatePart(oleDate);
    QTime t = oleTimePart(oleDate);
    if (!d.isValid())
        return QString::number(oleDate);
    QString timeText = t.toString(t.msec() ? QStringLiteral("hh:mm:ss.zzz") : QStringLiteral("hh:mm:ss"));
    if (d == oleEpoch() && t.msecsSinceStartOfDay() != 0)
        return timeText;
    QString dateText = d.toString(QStringLiteral("yyyy-MM-dd"));
    return t.msecsSinceStartOfDay() == 0 ? dateText : dateText + u' ' + timeText;
}

} // namespace vk
