// Reading a rule text: its lines, and a command's parameter text taken off
// the rest of a line.
#pragma once

#include <QString>
#include <QStringList>

// The trimmed text split at CR, LF or CR LF; lines are not trimmed.
QStringList RuleLines(const QString &text);
// The lines of RuleLines(text) that hold `part`, in order, each once.
QStringList RuleLinesHolding(const QString &text, const QString &part);

// How a command is found in the rest of a line.
enum class RuleFind { Anywhere, Column1 };

// True when the command (its name followed by "(") is found in rest as find
// says. Then the parameter text (up to the first ");", with "," appended) is
// given out and rest keeps what follows that ");". The first `removed`
// characters are cut wherever the name stood, as the rule texts expect.
bool TakeRuleCommand(QString &rest, const QString &name, RuleFind find, int removed, QString &params);
