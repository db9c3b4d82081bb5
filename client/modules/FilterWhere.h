// Turns the condition rows of a filter scheme into the WHERE part of a list
// query. The rows come from the user (typed, or stored earlier and read back),
// so nothing of theirs reaches the text unchecked: every value becomes a quoted
// literal or a checked number, a field is accepted only when it is one of the
// module's list fields, and relations, logic words and brackets come from fixed
// lists. A row that breaks these rules refuses the whole text with a message
// that names the row.
#pragma once

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

// One condition row of a scheme, as TModCaseEntry holds it.
struct CaseRow {
    QString logic;     // "And" or "Or"; ignored on the first row
    QString lBrackets; // "" to "(((("
    QString filed;     // field text: a type word, a blank and the SQL operand
    QString relations; // relation key
    QString value;
    QString rBrackets; // "" to "))))"
};

// The relation keys with the words the dialog shows for them, in its order.
const std::vector<std::pair<QString, QString>> &CaseRelations();
// The logic keys ("And", "Or") with their words.
const std::vector<std::pair<QString, QString>> &CaseLogics();

// The dialog's period entries and status choices, in their order.
QStringList PeriodEntries();
QStringList StatusChoices();
// The condition of a period entry or status choice; empty for "全部" and for
// anything not in the list.
QString PeriodCondition(const QString &entry);
QString StatusCondition(const QString &choice);

// One comparison for a field text: the relation and its value text, for
// example "=" + "'x'" or " like " + "'%x%'"; "%", "_" and "[" typed in a
// "like" value match only themselves. False, with the reason, when the
// relation is not a key or a number field's value is not a number.
bool BuildCondition(const QString &fieldSpec, const QString &value, const QString &relation, QString &condition,
                    QString *error = nullptr);

// The WHERE part, beginning " where", from the rows in their order and the
// period and status conditions (extra, already joined; may be empty). Rows
// without field or relation are left out. fieldSpecs are the module's list
// fields. An empty result is " where 1=1". False, with the reason, when a row
// breaks a rule; where is then empty.
bool BuildCaseWhere(const std::vector<CaseRow> &rows, const QStringList &fieldSpecs, const QString &extra,
                    QString &where, QString *error = nullptr);

// The period and status conditions joined as the WHERE part wants them.
QString CaseExtra(const QString &period, const QString &status);

// True for a plain decimal number (sign, digits, point, exponent): the only
// text a number field's value may put into the query unquoted.
bool IsPlainNumber(const QString &text);
