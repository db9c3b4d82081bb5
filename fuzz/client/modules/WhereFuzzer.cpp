// Fuzzes the WHERE text of filter schemes: whatever the rows hold, an accepted
// text never leaves its quotes. It is read back with a small tokenizer: every
// quoted literal must be one of the forms a row's value may take, and every
// word outside the quotes a keyword, a list field's operand or a number.
#include "modules/FilterWhere.h"

#include <QSet>

#include <cstdint>
#include <cstdlib>

namespace {

const QStringList FieldTexts{QStringLiteral("String FTableName.FName"),   QStringLiteral("Int FTableName.FQty"),
                             QStringLiteral("DateTime FTableName.FDate"), QStringLiteral("Memo FTableName.FNote"),
                             QStringLiteral("Price FTableName.FPrice"),   QStringLiteral("ComboBox FTableName.FStatus"),
                             QStringLiteral("String T101FClass.FName")};

// A line of one digit picks from the list; any other line is taken as it is.
QString pick(const QString &line, const QStringList &choices)
{
    if (line.size() == 1 && line[0].isDigit())
        return choices.value(line[0].digitValue() % choices.size());
    return line;
}

QStringList keys(const std::vector<std::pair<QString, QString>> &pairs)
{
    QStringList out;
    for (const auto &[k, v] : pairs)
        out << k;
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QStringList lines =
        QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)).split(QLatin1Char('\n'));
    std::vector<CaseRow> rows;
    QSet<QString> literals;
    for (qsizetype i = 0; i + 6 <= lines.size() && rows.size() < 16; i += 6) {
        CaseRow r{pick(lines[i], keys(CaseLogics())),        lines[i + 1], pick(lines[i + 2], FieldTexts),
                  pick(lines[i + 3], keys(CaseRelations())), lines[i + 4], lines[i + 5]};
        const QString v = r.value;
        // A pattern value's "%", "_" and "[" stand for themselves, each in brackets.
        QString typed;
        for (QChar c : v)
            typed += c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('[')
                         ? QLatin1Char('[') + QString(c) + QLatin1Char(']')
                         : QString(c);
        literals << v << typed + QLatin1Char('%') << QLatin1Char('%') + typed
                 << QLatin1Char('%') + typed + QLatin1Char('%');
        QString items = v;
        items.replace(QStringLiteral(u"，"), QStringLiteral(","));
        for (const QString &item : items.split(QLatin1Char(',')))
            literals << item;
        rows.push_back(r);
    }
    QString where;
    if (!BuildCaseWhere(rows, FieldTexts, {}, where))
        return 0;

    // Literals out, a mark in their place.
    QString skeleton;
    for (qsizetype i = 0; i < where.size(); ++i) {
        if (where[i] != QLatin1Char('\'')) {
            skeleton += where[i];
            continue;
        }
        QString literal;
        bool closed = false;
        for (++i; i < where.size(); ++i) {
            if (where[i] == QLatin1Char('\'')) {
                if (i + 1 < where.size() && where[i + 1] == QLatin1Char('\'')) {
                    literal += QLatin1Char('\'');
                    ++i;
                    continue;
                }
                closed = true;
                break;
            }
            literal += where[i];
        }
        if (!closed || !literals.contains(literal))
            abort(); // a value left its quotes
        skeleton += QLatin1Char('?');
    }

    QSet<QString> words{QStringLiteral("where"), QStringLiteral("And"),  QStringLiteral("Or"), QStringLiteral("Not"),
                        QStringLiteral("In"),    QStringLiteral("like"), QStringLiteral("?")};
    for (const QString &fieldText : FieldTexts)
        words << fieldText.section(QLatin1Char(' '), 1);
    QString word;
    const QString separators = QStringLiteral(" ()=<>,");
    skeleton += QLatin1Char(' ');
    for (QChar c : skeleton) {
        if (!separators.contains(c)) {
            word += c;
            continue;
        }
        if (!word.isEmpty() && !words.contains(word) && !IsPlainNumber(word))
            abort(); // text of a row outside any quote
        word.clear();
    }
    return 0;
}
