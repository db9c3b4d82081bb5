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
    // Each line is asked for every command of the table: "name(" is looked for without
    // building it.
    const auto opensAt = [&](qsizetype at) {
        return at + name.size() < rest.size() && rest.at(at + name.size()) == QLatin1Char('(');
    };
    bool found = false;
    if (find == RuleFind::Column1)
        found = rest.startsWith(name) && opensAt(0);
    else
        for (qsizetype at = rest.indexOf(name); at >= 0 && !found; at = rest.indexOf(name, at + 1))
            found = opensAt(at);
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
