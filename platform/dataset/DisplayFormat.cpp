// Display formats of fields: number formats ("#,##0.00", "positive;negative;zero", ";;;" for
// nothing) and date formats ("yyyy-mm-dd hh:nn:ss").
#include "dataset/Field.h"

#include <QRegularExpression>

#include <cmath>

namespace vk {

namespace {
QString formatNumber(double value, const QString &format)
{
    QStringList sections = format.split(u';');
    QString section = sections[0];
    bool negativeSection = false;
    if (value < 0 && sections.size() > 1 && !sections[1].isEmpty()) {
        section = sections[1];
        negativeSection = true;
    } else if (value == 0 && sections.size() > 2 && !sections[2].isEmpty()) {
        section = sections[2];
    }
    if (section.isEmpty())
        return sections.size() > 1 ? QString() : QString::number(value, 'g', 15);
    // Split the section into literal prefix, the digit pattern and literal suffix.
    QString prefix, pattern, suffix;
    bool inQuote = false;
    QChar quote;
    for (QChar c : section) {
        if (inQuote) {
            if (c == quote)
                inQuote = false;
            else
                (pattern.isEmpty() ? prefix : suffix) += c;
            continue;
        }
        if (c == u'\'' || c == u'"') {
            inQuote = true;
            quote = c;
        } else if (c == u'0' || c == u'#' || c == u',' || c == u'.') {
            if (!suffix.isEmpty()) {
                pattern += suffix;  // literal text between digits is kept after them
                suffix.clear();
            }
            pattern += c;
        } else {
            (pattern.isEmpty() ? prefix : suffix) += c;
        }
    }
    qsizetype dot = pattern.indexOf(u'.');
    QString intPat = dot < 0 ? pattern : pattern.left(dot);
    QString fracPat = dot < 0 ? QString() : pattern.mid(dot + 1);
    bool thousands = intPat.contains(u',');
    int minInt = static_cast<int>(intPat.count(u'0'));
    int maxDec = static_cast<int>(fracPat.count(u'0') + fracPat.count(u'#'));
    int minDec = static_cast<int>(fracPat.count(u'0'));
    double mag = std::fabs(value);
    QString digits = QString::number(mag, 'f', maxDec);
    QString intDigits = digits.section(u'.', 0, 0);
    QString frac = maxDec > 0 ? digits.section(u'.', 1, 1) : QString();
    while (frac.size() > minDec && frac.endsWith(u'0'))
        frac.chop(1);
    if (intDigits == u"0" && minInt == 0)
        intDigits.clear();
    while (intDigits.size() < minInt)
        intDigits.prepend(u'0');
    if (thousands)
        for (qsizetype i = intDigits.size() - 3; i > 0; i -= 3)
            intDigits.insert(i, u',');
    QString out = intDigits;
    if (!frac.isEmpty())
        out += u'.' + frac;
    bool negative = value < 0 && !negativeSection && (out.contains(QRegularExpression(QStringLiteral("[1-9]"))));
    return (negative ? QStringLiteral("-") : QString()) + prefix + out + suffix;
}

// Delphi-style date format letters to Qt's: "m" after an hour means minutes, "n" is minutes.
QString qtDateFormat(const QString &f)
{
    QString out;
    bool afterHour = false;
    for (qsizetype i = 0; i < f.size(); ++i) {
        QChar c = f[i];
        QChar lc = c.toLower();
        if (c == u'\'' || c == u'"') {
            qsizetype end = f.indexOf(c, i + 1);
            if (end < 0)
                end = f.size();
            out += u'\'' + f.mid(i + 1, end - i - 1) + u'\'';
            i = end;
            continue;
        }
        qsizetype run = 1;
        while (i + run < f.size() && f[i + run].toLower() == lc)
            ++run;
        QString token(run, lc);
        if (lc == u'm') {
            token = afterHour ? QString(run, u'm') : QString(run, u'M');
            afterHour = false;
        } else if (lc == u'n') {
            token = QString(run, u'm');
        } else if (lc == u'h') {
            afterHour = true;
        } else if (lc == u'y' || lc == u'd' || lc == u's' || lc == u'z') {
            if (lc == u'd' || lc == u'y')
                afterHour = false;
        } else if (lc.isLetter()) {
            token = u'\'' + f.mid(i, run) + u'\'';
        } else {
            token = f.mid(i, run);
        }
        out += token;
        i += run - 1;
    }
    return out;
}
} // namespace

QString formatDisplayValue(FieldType type, const Variant &value, const QString &format)
{
    if (value.isNullOrUnassigned())
        return QString();
    switch (type) {
    case FieldType::Blob: return QStringLiteral("(BLOB)");
    case FieldType::Graphic: return QStringLiteral("(GRAPHIC)");
    case FieldType::Boolean: return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime: {
        double d = value.toOleDate();
        if (!format.isEmpty())
            return fromOleDate(d).toString(qtDateFormat(format));
        if (type == FieldType::Date)
            return oleDatePart(d).toString(QStringLiteral("yyyy-MM-dd"));
        if (type == FieldType::Time)
            return oleTimePart(d).toString(QStringLiteral("hh:mm:ss"));
        return formatOleDate(d);
    }
    default: break;
    }
    if (isNumericFieldType(type) && !format.isEmpty())
        return formatNumber(value.toDouble(), format);
    return value.toString();
}

} // namespace vk
