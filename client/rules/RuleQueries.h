// What the rule commands share: the keys and lists of a parameter text, the
// tables of a module's table types, the definition copy, and the server
// questions of a run, which tell a failed call from an empty answer.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

struct RuleRun;

// The value of a key of a parameter text (empty when missing).
QString Key(const QString &params, const char *key);
// The items of a "/" list; an empty list has one empty item, as the walk of
// two lists reads it.
QStringList ListItems(const QString &list);
// Item i of a list, empty past its end.
QString ItemAt(const QStringList &items, qsizetype i);
// The key of the run as a quoted literal.
QString QuotedKey(const RuleRun &run);

// GetModuleTableName / GetModuleTableNameByFID through the run's server.
QString TableOf(RuleRun &run, const QString &module, const QString &tableType);
QString TableOfFid(RuleRun &run, int fid, const QString &tableType);
// A module's FID by its number; 0 when none.
int ModuleFid(RuleRun &run, const QString &module);
// A module's BeforeSave (which 0) or AfterSave (1) text by FID; empty when none.
QString ModuleRuleText(RuleRun &run, int fid, int which);
// Both texts of a module by FID in one query (BeforeSave, AfterSave); empty when none.
struct ModuleRules {
    QString BeforeSave, AfterSave;
};
ModuleRules ModuleRuleTexts(RuleRun &run, int fid);

// The first value of the first row of a query, trimmed ("" for none or Null);
// nothing when the call failed.
std::optional<QString> AskValue(RuleRun &run, const QString &database, const QString &sql);
// The first column of every row; nothing when the call failed.
std::optional<QStringList> AskColumn(RuleRun &run, const QString &database, const QString &sql);
// Every row of a query as its column texts; nothing when the call failed.
std::optional<QList<QStringList>> AskRows(RuleRun &run, const QString &database, const QString &sql);
// AskRows of a definition statement, answered from the window's definition memo once asked.
std::optional<QList<QStringList>> AskDefinitionRows(RuleRun &run, const QString &database, const QString &sql);

// A column of the definition copy's current (first) row.
QString DefinitionText(RuleRun &run, const QString &column);
// The first definition row of a table type and field (case-insensitive); its
// FFiledDesc, or nothing when there is none.
std::optional<QString> DefinitionCaption(RuleRun &run, const QString &tableType, const QString &field);

// Appends a statement and its "\r".
void AddStatement(RuleRun &run, const QString &statement);
// A batch statement that refuses the batch with the refusal when a row of the table meets the condition.
QString RefuseIfAny(const QString &table, const QString &condition, const QString &refusal);
// The refusal of a check whose question found no answer.
bool RefuseUnanswered(RuleRun &run, const QString &command);
