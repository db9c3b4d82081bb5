// The text rules of a print: the report name of an action, the template's file
// name, the print-count statement and the data statements of a report's data
// text, and the company row that every print reads first.
#pragma once

#include <QString>
#include <QStringList>

// The caption up to its first "(&" (the whole caption when it holds none).
QString ReportNameFromCaption(const QString &caption);

// module number + report name + ".rtm" when that is one plain file name (no
// separator, "..", NUL or control character); empty otherwise.
QString ReportTemplateName(const QString &moduleId, const QString &reportName);

// The print-count statement with the key condition put in: "%s" (either case)
// gives the key condition, "%%" a percent sign. Any other "%" sequence is
// refused: false, with the sequence in *bad.
bool FormatPrintCount(const QString &statement, const QString &keyCondition, QString *out, QString *bad);

// A report's data text taken apart: the optional print-count statement before
// " UPDATECOUNT ", then the statements between " GO " tokens, the company row
// first; the last statement reads the master packet. Only "%S" in a data
// statement is replaced; every other "%" stays.
struct ReportDataText {
    bool hasPrintCount = false;
    QString printCount;
    QStringList details; // detail packets 0.., the company row first
    QString master;
};
// False when the print-count statement breaks the format rules (*bad names
// the sequence).
bool SplitReportDataText(const QString &text, const QString &keyCondition, const QString &billTitle,
                         ReportDataText *out, QString *bad);
