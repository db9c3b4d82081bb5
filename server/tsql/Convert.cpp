// Value conversions with SQL Server's rules.
#include "tsql/Convert.h"

#include <QRegularExpression>
#include <array>
#include <cmath>

namespace appserver::tsql {

namespace {

bool fail(ConvertError *err, int number, const QString &msg)
{
    if (err) { err->number = number; err->message = msg; }
    return false;
}

// 10^n for the scales and precisions of decimal (0..38), without pow() per value.
double pow10(int n)
{
    static const auto table = [] {
        std::array<double, 39> t{};
        double f = 1;
        for (double &x : t) { x = f; f *= 10; }
        return t;
    }();
    return n >= 0 && n < int(table.size()) ? table[size_t(n)] : std::pow(10.0, n);
}

double roundHalfAway(double v, int scale)
{
    const double f = pow10(scale);
    return std::round(v * f) / f;
}

bool parseNumberText(const QString &s, double *out, bool *isInteger)
{
    static const QRegularExpression num(QStringLiteral(R"(^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\s*$)"));
    if (!num.match(s).hasMatch()) return false;
    const QString t = s.trimmed();
    *isInteger = !t.contains(u'.') && !t.contains(u'e') && !t.contains(u'E');
    *out = t.toDouble();
    return true;
}

} // namespace

double daysSince1900(const QDateTime &dt)
{
    const QDateTime zero(QDate(1900, 1, 1), QTime(0, 0));
    return double(zero.date().daysTo(dt.date())) + double(dt.time().msecsSinceStartOfDay()) / 86400000.0;
}

QString formatStoredDateTime(const QDateTime &dt)
{
    return dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}

bool parseDateTime(const QString &text, QDateTime *out)
{
    const QString s = text.trimmed();
    static const QRegularExpression iso(QStringLiteral(
        R"(^(\d{4})[-/.](\d{1,2})[-/.](\d{1,2})(?:[ T]+(\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:[.:](\d{1,7}))?)?\s*([AaPp][Mm])?)?$)"));
    static const QRegularExpression compact(QStringLiteral(R"(^(\d{4})(\d{2})(\d{2})(?:\s+(\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:\.(\d{1,7}))?)?)?$)"));
    static const QRegularExpression us(QStringLiteral(R"(^(\d{1,2})[-/.](\d{1,2})[-/.](\d{4})(?:\s+(\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:\.(\d{1,7}))?)?)?$)"));
    static const QRegularExpression timeOnly(QStringLiteral(R"(^(\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:\.(\d{1,7}))?)?$)"));
    int y = 1900, mo = 1, d = 1, h = 0, mi = 0, se = 0, ms = 0;
    QString ampm;
    auto frac = [](const QString &f) { return f.isEmpty() ? 0 : QString(f + QStringLiteral("000")).left(3).toInt(); };
    QRegularExpressionMatch m;
    if ((m = iso.match(s)).hasMatch() || (m = compact.match(s)).hasMatch()) {
        y = m.captured(1).toInt(); mo = m.captured(2).toInt(); d = m.captured(3).toInt();
        h = m.captured(4).toInt(); mi = m.captured(5).toInt(); se = m.captured(6).toInt(); ms = frac(m.captured(7));
        if (m.lastCapturedIndex() >= 8) ampm = m.captured(8).toUpper();
    } else if ((m = us.match(s)).hasMatch()) {
        mo = m.captured(1).toInt(); d = m.captured(2).toInt(); y = m.captured(3).toInt();
        h = m.captured(4).toInt(); mi = m.captured(5).toInt(); se = m.captured(6).toInt(); ms = frac(m.captured(7));
    } else if ((m = timeOnly.match(s)).hasMatch()) {
        h = m.captured(1).toInt(); mi = m.captured(2).toInt(); se = m.captured(3).toInt(); ms = frac(m.captured(4));
    } else {
        return false;
    }
    if (ampm == QLatin1String("PM") && h < 12) h += 12;
    if (ampm == QLatin1String("AM") && h == 12) h = 0;
    QDate date(y, mo, d);
    QTime time(h, mi, se, ms);
    if (!date.isValid() || !time.isValid()) return false;
    *out = QDateTime(date, time);
    return true;
}

bool normalizeGuid(const QString &text, QString *out)
{
    static const QRegularExpression re(QStringLiteral(
        R"(^\s*\{?([0-9A-Fa-f]{8})-?([0-9A-Fa-f]{4})-?([0-9A-Fa-f]{4})-?([0-9A-Fa-f]{4})-?([0-9A-Fa-f]{12})\}?\s*$)"));
    auto m = re.match(text);
    if (!m.hasMatch()) return false;
    *out = QStringLiteral("{%1-%2-%3-%4-%5}").arg(m.captured(1), m.captured(2), m.captured(3), m.captured(4), m.captured(5)).toUpper();
    return true;
}

QString formatDateStyle(const QDateTime &dt, int style)
{
    const QLocale c = QLocale::c();
    switch (style) {
    case 1: return dt.toString(QStringLiteral("MM/dd/yy"));
    case 101: return dt.toString(QStringLiteral("MM/dd/yyyy"));
    case 2: return dt.toString(QStringLiteral("yy.MM.dd"));
    case 102: return dt.toString(QStringLiteral("yyyy.MM.dd"));
    case 11: return dt.toString(QStringLiteral("yy/MM/dd"));
    case 111: return dt.toString(QStringLiteral("yyyy/MM/dd"));
    case 12: return dt.toString(QStringLiteral("yyMMdd"));
    case 112: return dt.toString(QStringLiteral("yyyyMMdd"));
    case 8: case 108: return dt.toString(QStringLiteral("hh:mm:ss"));
    case 20: case 120: return dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    case 21: case 121: case 25: return dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    case 23: return dt.toString(QStringLiteral("yyyy-MM-dd"));
    case 126: return dt.toString(QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz"));
    default: {
        // Style 0/100: "Mon dd yyyy hh:miAM"
        int h = dt.time().hour() % 12;
        if (h == 0) h = 12;
        return c.toString(dt.date(), QStringLiteral("MMM")) + u' '
            + QString::number(dt.date().day()).rightJustified(2, u' ') + u' ' + QString::number(dt.date().year()) + u' '
            + QString::number(h).rightJustified(2, u' ') + u':' + QString::number(dt.time().minute()).rightJustified(2, u'0')
            + (dt.time().hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
    }
    }
}

QString numberText(const Value &v, const SqlType &from)
{
    if (v.isInt()) {
        if (from.kind == FieldKind::Bcd && from.scale > 0) return QString::number(double(v.toInt()), 'f', from.scale);
        if (from.kind == FieldKind::Currency) return QString::number(double(v.toInt()), 'f', 2);
        return QString::number(v.toInt());
    }
    const double d = v.toDouble();
    if (from.kind == FieldKind::Bcd) return QString::number(d, 'f', from.scale);
    if (from.kind == FieldKind::Currency) return QString::number(d, 'f', 2);
    if (d == std::floor(d) && std::fabs(d) < 1e15) return QString::number(qint64(d));
    return QString::number(d, 'g', 15);
}

bool convertValue(const Value &v, const SqlType &from, const SqlType &to, int style, ConvertMode mode,
                  Value *out, ConvertError *err)
{
    if (v.isNull() || to.kind == FieldKind::Unknown) { *out = v; return true; }
    // The source type's word, for messages only: built when a conversion fails.
    auto fromWord = [&from] { return from.isUnknown() ? QStringLiteral("varchar") : from.name().section(u'(', 0, 0); };
    switch (to.kind) {
    case FieldKind::String: case FieldKind::WideString: case FieldKind::Memo: case FieldKind::WideMemo: {
        QString s;
        if (v.isText()) {
            s = v.toString();
            QDateTime dt;
            if (from.kind == FieldKind::DateTime && parseDateTime(s, &dt)) s = formatDateStyle(dt, style < 0 ? 0 : style);
            else if (from.kind == FieldKind::Guid) s = s.mid(1, 36);
        } else if (v.isBlob()) {
            s = QString::fromUtf8(v.toBlob());
        } else if (from.kind == FieldKind::Boolean) {
            s = v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
        } else {
            s = numberText(v, from);
        }
        if (to.size > 0 && s.size() > to.size) {
            if (mode == ConvertMode::Store)
                return fail(err, 8152, QStringLiteral("String or binary data would be truncated."));
            s.truncate(to.size);
        }
        *out = Value(s);
        return true;
    }
    case FieldKind::TinyInt: case FieldKind::SmallInt: case FieldKind::Integer: case FieldKind::LargeInt: {
        qint64 n = 0;
        QDateTime dt;
        if (from.kind == FieldKind::DateTime && v.isText() && parseDateTime(v.toString(), &dt))
            n = qint64(std::llround(daysSince1900(dt)));  // a date rounds to the nearest day
        else if (v.isInt()) n = v.toInt();
        else if (v.isFloat()) n = qint64(std::trunc(v.toDouble()));
        else if (v.isText()) {
            const QString s = v.toString().trimmed();
            bool ok = false;
            n = s.isEmpty() ? 0 : s.toLongLong(&ok);
            if (!s.isEmpty() && !ok)
                return fail(err, 245, QStringLiteral("Conversion failed when converting the %1 value '%2' to data type %3.")
                                          .arg(fromWord(), v.toString(), to.name()));
        } else {
            return fail(err, 529, QStringLiteral("Explicit conversion from data type varbinary to %1 is not allowed.").arg(to.name()));
        }
        *out = Value(n);
        return true;
    }
    case FieldKind::Boolean: {
        if (v.isText()) {
            const QString s = v.toString().trimmed();
            double d = 0;
            bool isInt = false;
            if (s.isEmpty()) *out = Value(qint64(0));  // an empty text is 0, as for int
            else if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) *out = Value(qint64(1));
            else if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) *out = Value(qint64(0));
            else if (parseNumberText(s, &d, &isInt)) *out = Value(qint64(d != 0 ? 1 : 0));
            else return fail(err, 245, QStringLiteral("Conversion failed when converting the %1 value '%2' to data type bit.").arg(fromWord(), s));
            return true;
        }
        *out = Value(qint64(v.toDouble() != 0 ? 1 : 0));
        return true;
    }
    case FieldKind::Float: case FieldKind::Currency: case FieldKind::Bcd: {
        double d = 0;
        bool isInt = false;
        QDateTime dt;
        if (from.kind == FieldKind::DateTime && v.isText() && parseDateTime(v.toString(), &dt)) {
            d = daysSince1900(dt);
        } else if (v.isText()) {
            const QString s = v.toString();
            if (s.trimmed().isEmpty() && to.kind != FieldKind::Bcd) d = 0;
            else if (!parseNumberText(s, &d, &isInt))
                return fail(err, 8114, QStringLiteral("Error converting data type %1 to %2.").arg(fromWord(), to.name().section(u'(', 0, 0)));
        } else if (v.isInt()) {
            if (to.kind != FieldKind::Float || from.isInteger()) { *out = v; }
            d = double(v.toInt());
        } else {
            d = v.toDouble();
        }
        if (to.kind == FieldKind::Bcd) {
            d = roundHalfAway(d, to.scale);
            if (std::fabs(d) >= pow10(to.precision - to.scale))
                return fail(err, 8115, QStringLiteral("Arithmetic overflow error converting %1 to data type numeric.").arg(fromWord()));
        } else if (to.kind == FieldKind::Currency) {
            d = roundHalfAway(d, 4);
        }
        if (d == std::floor(d) && std::fabs(d) < 9e15 && to.kind != FieldKind::Float) *out = Value(qint64(d));
        else *out = Value(d);
        return true;
    }
    case FieldKind::DateTime: {
        QDateTime dt;
        if (v.isText() && v.toString().trimmed().isEmpty()) {
            dt = QDateTime(QDate(1900, 1, 1), QTime(0, 0));  // SQL Server's zero date
        } else if (v.isText()) {
            if (!parseDateTime(v.toString(), &dt))
                return fail(err, 241, QStringLiteral("Conversion failed when converting date and/or time from character string."));
        } else if (v.isInt() || v.isFloat()) {
            // Numbers count days from 1900-01-01.
            const double days = v.toDouble();
            dt = QDateTime(QDate(1900, 1, 1), QTime(0, 0)).addMSecs(qint64(std::llround(days * 86400000.0)));
        } else {
            return fail(err, 529, QStringLiteral("Explicit conversion from data type varbinary to datetime is not allowed."));
        }
        *out = Value(formatStoredDateTime(dt));
        return true;
    }
    case FieldKind::Guid: {
        QString g;
        if (v.isBlob() && v.toBlob().size() == 16) {
            const QByteArray b = v.toBlob();
            // SQL Server's byte order: the first three groups little-endian.
            QByteArray o;
            for (int i : {3, 2, 1, 0, 5, 4, 7, 6}) o.append(b[i]);
            o.append(b.mid(8));
            normalizeGuid(QString::fromLatin1(o.toHex()), &g);
        } else if (!normalizeGuid(v.toString(), &g)) {
            return fail(err, 8169, QStringLiteral("Conversion failed when converting from a character string to uniqueidentifier."));
        }
        *out = Value(g);
        return true;
    }
    case FieldKind::Bytes: case FieldKind::Blob: {
        QByteArray b;
        if (v.isBlob()) b = v.toBlob();
        else if (v.isText()) b = v.toString().toUtf8();
        else {
            const qint64 n = v.toInt();
            for (int i = 3; i >= 0; --i) b.append(char((n >> (8 * i)) & 0xff));
        }
        if (to.size > 0 && b.size() > to.size) {
            if (mode == ConvertMode::Store)
                return fail(err, 8152, QStringLiteral("String or binary data would be truncated."));
            b.truncate(to.size);
        }
        *out = Value(b);
        return true;
    }
    case FieldKind::Unknown: break;
    }
    *out = v;
    return true;
}

} // namespace appserver::tsql
