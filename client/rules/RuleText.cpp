// Rule-text lines and commands.
#include "rules/RuleText.h"

#include <QRegularExpression>

QStringList RuleLines(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    return trimmed.split(breaks);
}

bool TakeRuleCommand(QString &rest, const QString &name, RuleFind find, int removed, QString &params)
{
    const QString opening = name + QLatin1Char('(');
    const bool found = find == RuleFind::Column1 ? rest.startsWith(opening) : rest.contains(opening);
    if (!found)
        return false;
    QString tail = rest.mid(removed);
    const qsizetype end = tail.indexOf(QStringLiteral(");"));
    if (end < 0) {
        params = tail + QLatin1Char(',');
        rest.clear();
    } else {
        params = tail.left(end) + QLatin1Char(',');
        rest = tail.mid(end + 2);
    }
    return true;
}
