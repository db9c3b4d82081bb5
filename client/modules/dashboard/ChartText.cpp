// Splitting the dashboard's stored text and filling its placeholders.
#include "modules/dashboard/ChartText.h"

#include "definitions/DefRow.h"
#include "protocol/SqlQuote.h"

// The search for the closing tag starts just after the opening one, so "<Total>a</Total>" gives
// "a". A closing tag that stands only before the opening tag is not found and gives an empty
// result. Of repeated pairs only the first counts.
QString TaggedText(const QString &text, const QString &tag)
{
    const QString open = QLatin1Char('<') + tag + QLatin1Char('>');
    const QString close = QStringLiteral("</") + tag + QLatin1Char('>');
    const qsizetype start = text.indexOf(open);
    if (start < 0)
        return {};
    const qsizetype from = start + open.size();
    const qsizetype end = text.indexOf(close, from);
    return end < 0 ? QString() : text.mid(from, end - from);
}

ChartText SplitChartText(const QString &stored)
{
    ChartText out;
    // The yearly query ends at the first "<Total>". A text without that tag is taken whole as the
    // yearly query, including any <PieSeries> part it holds.
    const qsizetype total = stored.indexOf(QLatin1String("<Total>"));
    out.yearQuery = total < 0 ? stored : stored.left(total);
    out.totalsQuery = TaggedText(stored, QStringLiteral("Total"));
    const QString pies = TaggedText(stored, QStringLiteral("PieSeries"));
    // The pie names are the comma-separated list between <PieS> tags inside the <PieSeries> part.
    // Blank entries, as from "A,,B" or a trailing comma, are skipped below.
    const QStringList names = TaggedText(pies, QStringLiteral("PieS")).split(QLatin1Char(','));
    for (const QString &raw : names) {
        const QString name = raw.trimmed();
        if (name.isEmpty())
            continue;
        // For a pie named "Sales" the value field is read between <SalesV> tags, the label field
        // between <SalesT> tags and the query between <Sales> tags. The query is not trimmed.
        // "<Sales>" cannot match "<SalesV>" because the tag includes its ">".
        out.pies.append(ChartPieDef{name, TaggedText(pies, name + QLatin1Char('V')).trimmed(),
                                    TaggedText(pies, name + QLatin1Char('T')).trimmed(), TaggedText(pies, name)});
    }
    return out;
}

QString YearChartQuery(const QString &query, int yearsBack, int currentYear)
{
    QString out = query;
    // Every "[MYEAR]" is replaced. With yearsBack 2 each one becomes currentYear minus 2.
    return out.replace(QLatin1String("[MYEAR]"), QString::number(currentYear - yearsBack));
}

QString TopNumberText(const QString &choice)
{
    const qsizetype first = choice.indexOf(QLatin1Char(' '));
    if (first < 0)
        return {};
    const qsizetype next = choice.indexOf(QLatin1Char(' '), first + 1);
    // For "前 10 名" the first blank is at index 1 and the next at index 4, so mid(2, 3) gives "10 "
    // with its trailing blank. Without a second blank the rest of the text is taken.
    return next < 0 ? choice.mid(first + 1) : choice.mid(first + 1, next - first);
}

int TopNumber(const QString &choice)
{
    // Text that is empty or not a number gives 0, which TopSlices treats as "every row".
    return TopNumberText(choice).trimmed().toInt();
}

QString PeriodCondition(ChartPeriod period, const QDate &from, const QDate &to)
{
    switch (period) {
    case ChartPeriod::ThisMonth:
        // SQL Server's CONVERT style 102 gives yyyy.mm.dd. Its first 7 characters compare year and
        // month; the first 4 characters (next case) compare only the year.
        return QStringLiteral("(CONVERT(varchar(7),SDATE, 102) = CONVERT(varchar(7), GETDATE(), 102))");
    case ChartPeriod::ThisYear:
        return QStringLiteral("(CONVERT(varchar(4),SDATE, 102) = CONVERT(varchar(4), GETDATE(), 102))");
    // The date is cut to its day text before DATEADD, so the day count starts at today's midnight.
    case ChartPeriod::Last7: return QStringLiteral("(SDATE >= DATEADD(Day, -7,CONVERT(varchar(10),GETDATE(), 102)))");
    case ChartPeriod::Last30: return QStringLiteral("(SDATE >= DATEADD(Day, -30,CONVERT(varchar(10),GETDATE(), 102)))");
    case ChartPeriod::Last60: return QStringLiteral("(SDATE >= DATEADD(Day, -60,CONVERT(varchar(10),GETDATE(), 102)))");
    case ChartPeriod::Last90: return QStringLiteral("(SDATE >= DATEADD(Day, -90,CONVERT(varchar(10),GETDATE(), 102)))");
    // Custom leaves the switch and gets the literal date range below.
    case ChartPeriod::Custom: break;
    }
    const QString format = QStringLiteral("yyyy-MM-dd");
    // Both dates are inclusive bounds and are quoted through QuotedSql.
    return QStringLiteral("(SDATE >= ") + QuotedSql(from.toString(format)) + QStringLiteral(") and (SDATE <= ") +
           QuotedSql(to.toString(format)) + QLatin1Char(')');
}

QString PieQuery(const QString &query, const QString &topText, const QString &where)
{
    QString out = query;
    out.replace(QLatin1String("[TopNo]"), topText);
    return out.replace(QLatin1String("[WHERE]"), where);
}

QString FillFieldNames(const QString &templ, const std::function<QString(const QString &field)> &fieldText)
{
    QString out;
    qsizetype at = 0;
    // Text outside brackets is copied unchanged. "[a[b]" asks fieldText for "a[b", and "[]" asks
    // it for an empty name. An unclosed "[" and everything after it are copied as they stand.
    while (at < templ.size()) {
        const qsizetype open = templ.indexOf(QLatin1Char('['), at);
        const qsizetype close = open < 0 ? -1 : templ.indexOf(QLatin1Char(']'), open + 1);
        if (close < 0) {
            out += templ.mid(at);
            break;
        }
        out += templ.mid(at, open - at);
        out += fieldText(templ.mid(open + 1, close - open - 1));
        // Scanning resumes after the "]", so an inserted value is never scanned again.
        at = close + 1;
    }
    return out;
}
