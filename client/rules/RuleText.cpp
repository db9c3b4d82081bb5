// Rule-text lines and commands.
#include "rules/RuleText.h"

QStringList RuleLines(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    // Split by hand: a pattern split costs more than the rule run's own reading of the lines.
    QStringList lines;
    const qsizetype size = trimmed.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = trimmed.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(trimmed.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < size && trimmed.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    lines.append(trimmed.mid(start));
    return lines;
}

QStringList RuleLinesHolding(const QString &text, const QString &part)
{
    // Only the lines around each place the part stands are cut out: a text of many lines that
    // holds it on few is not split whole.
    const QStringView trimmed = QStringView(text).trimmed();
    QStringList lines;
    if (part.isEmpty())
        return RuleLines(text);
    const auto isBreak = [](QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n'); };
    qsizetype at = trimmed.indexOf(part);
    while (at >= 0) {
        qsizetype start = at;
        while (start > 0 && !isBreak(trimmed.at(start - 1)))
            --start;
        qsizetype end = at;
        while (end < trimmed.size() && !isBreak(trimmed.at(end)))
            ++end;
        // A part that runs over a line break stands on no line.
        if (at + part.size() <= end)
            lines.append(trimmed.sliced(start, end - start).toString());
        at = trimmed.indexOf(part, at + part.size() <= end ? end : at + 1);
    }
    return lines;
}

bool TakeRuleCommand(QString &rest, const QString &name, RuleFind find, int removed, QString &params)
{
    // Each line is asked for every command of the table: "name(" is looked for by its "(",
    // which a line holds few of, each checked for the name before it.
    const QStringView text(rest);
    const qsizetype size = name.size();
    bool found = false;
    if (find == RuleFind::Column1)
        found = size < text.size() && text.at(size) == QLatin1Char('(') && text.startsWith(name);
    else
        for (qsizetype open = text.indexOf(QLatin1Char('('), size); open >= 0 && !found;
             open = text.indexOf(QLatin1Char('('), open + 1))
            found = text.sliced(open - size, size) == name;
    if (!found)
        return false;
    // The end is the first ")" followed by ";", found by its ")" as the name by its "(".
    const QStringView tail = text.mid(removed);
    qsizetype end = tail.indexOf(QLatin1Char(')'));
    while (end >= 0 && (end + 1 >= tail.size() || tail.at(end + 1) != QLatin1Char(';')))
        end = tail.indexOf(QLatin1Char(')'), end + 1);
    if (end < 0) {
        params = tail.toString() + QLatin1Char(',');
        rest.clear();
    } else {
        params = tail.first(end).toString() + QLatin1Char(',');
        rest = tail.sliced(end + 2).toString();
    }
    return true;
}
