// The text rules of a print (see PrintTexts.h). Stored texts are never handed
// to a printf-style function: the substitutions are done here by hand.
#include "engine/PrintTexts.h"

#include "engine/EngineRoutines.h"
#include "protocol/SqlQuote.h"
#include "report/ReportTemplate.h"

namespace {
const QString UpdateCountToken = QStringLiteral(" UPDATECOUNT ");
const QString GoToken = QStringLiteral(" GO ");
} // namespace

QString ReportNameFromCaption(const QString &caption)
{
    const qsizetype at = caption.indexOf(QStringLiteral("(&"));
    return at < 0 ? caption : caption.left(at);
}

QString ReportTemplateName(const QString &moduleId, const QString &reportName)
{
    const QString name = moduleId + reportName + QStringLiteral(".rtm");
    return vk::validTemplateFileName(name) && !name.contains(QStringLiteral("..")) ? name : QString();
}

bool FormatPrintCount(const QString &statement, const QString &keyCondition, QString *out, QString *bad)
{
    QString result;
    result.reserve(statement.size() + keyCondition.size());
    for (qsizetype i = 0; i < statement.size(); ++i) {
        const QChar c = statement.at(i);
        if (c != QLatin1Char('%')) {
            result += c;
            continue;
        }
        const QChar next = i + 1 < statement.size() ? statement.at(i + 1) : QChar();
        if (next == QLatin1Char('s') || next == QLatin1Char('S'))
            result += keyCondition;
        else if (next == QLatin1Char('%'))
            result += QLatin1Char('%');
        else {
            if (bad)
                *bad = statement.mid(i, 2);
            return false;
        }
        ++i;
    }
    *out = result;
    return true;
}

bool SplitReportDataText(const QString &text, const QString &keyCondition, const QString &billTitle,
                         ReportDataText *out, QString *bad)
{
    *out = {};
    QString rest = text;
    if (const qsizetype at = rest.indexOf(UpdateCountToken); at >= 0) {
        if (!FormatPrintCount(rest.left(at + 1), keyCondition, &out->printCount, bad))
            return false;
        out->hasPrintCount = true;
        rest.remove(0, at + UpdateCountToken.size());
    }
    // The company row is its own statement: a title holding " GO " or "%S" stays whole.
    out->details << QStringLiteral("select *,") + QuotedSql(billTitle) + QStringLiteral(" as BillName  from SYSACC ");
    for (qsizetype at = rest.indexOf(GoToken); at >= 0; at = rest.indexOf(GoToken)) {
        out->details << ReplacePercentS(rest.left(at + 1), keyCondition);
        rest.remove(0, at + GoToken.size());
    }
    out->master = ReplacePercentS(rest, keyCondition);
    return true;
}
