// The dashboard's stored text and the placeholders of its queries: one text
// holds the yearly chart query, the totals query between <Total> tags and the
// pie definitions between <PieSeries> tags.
#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

struct ChartPieDef {
    QString name;
    QString valueField;
    QString labelField;
    QString query;
};

struct ChartText {
    QString yearQuery;   // everything before <Total>, or the whole text
    QString totalsQuery; // empty when there is no <Total>
    QList<ChartPieDef> pies;
};

// The text between "<tag>" and "</tag>" (the first pair); empty when either is missing.
QString TaggedText(const QString &text, const QString &tag);

ChartText SplitChartText(const QString &stored);

// "[MYEAR]" replaced by the current year less the years back (本年 0, 去年 1, 前年 2).
QString YearChartQuery(const QString &query, int yearsBack, int currentYear);

// The N of a "前 N 名" choice: the text after the first blank up to and
// including the next one ("5 ").
QString TopNumberText(const QString &choice);
// The N as a number; 0 when the choice holds none.
int TopNumber(const QString &choice);

// The periods of the pie queries, in the order of their choice box.
enum class ChartPeriod { ThisMonth, ThisYear, Last7, Last30, Last60, Last90, Custom };
// The condition put in place of "[WHERE]"; the custom dates are quoted literals.
QString PeriodCondition(ChartPeriod period, const QDate &from, const QDate &to);

// "[TopNo]" and "[WHERE]" replaced.
QString PieQuery(const QString &query, const QString &topText, const QString &where);

// A figure caption: every "[Field]" of the template replaced by that field's
// text. Inserted texts are not searched again, so a value holding a bracket
// stays as it is. fieldText raises for a field that does not exist.
QString FillFieldNames(const QString &templ, const std::function<QString(const QString &field)> &fieldText);
