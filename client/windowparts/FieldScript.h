// Field scripts: the short programs a module definition gives a bill field, run when
// the user enters a value into the field's editor or grid cell. A script is lines of
// commands written as Name(Key:value,Key:value); a handler tests each line for the
// commands it knows, in its own order. This file reads scripts and walks their lines;
// it knows no window, so the language can be tested alone.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace fieldscript {

// The window's script handlers; each knows its own commands.
enum class Handler {
    Edit,           // DBEditEhUpdateData
    DateTime,       // DBDateTimeUpdateData
    ComboBox,       // DBComboBoxEhUpdateData
    LookupCombo,    // DBLookupComboboxEhUpdateData
    LookupTree,     // DBLookupTreeUpdateData
    Column,         // ColumnUpdateData
    ColumnComboBox, // ColumnComboBoxUpdateData
};

// The commands a handler runs, in the order it tests a line for them.
const QStringList &HandlerCommands(Handler handler);

// A script's lines: CR LF, LF alone and CR alone each end a line.
QStringList ScriptLines(const QString &script);

// One command of a line: its name and parameter text (ending in ",").
struct ScriptCall {
    QString name;
    QString params;
    bool ended = true; // false: the line had no ");" after it, so its parameters are empty
};

// The note added to a failing command's message when the command had no ");": it names
// the field whose script it is and the command, as the message alone names nothing.
QString UnendedCallNote(const QString &field, const ScriptCall &call);

// The commands a line holds for a handler. The line is consumed as the handler reads
// it: a command found anywhere on the line drops as many characters from the line's
// start as its name and "(" have, its parameters run to the first ");", and what
// follows is tested for the commands after it; so one line holds several commands
// only in the handler's order, each at most once.
QList<ScriptCall> LineCalls(QString line, const QStringList &commands);

enum class Step { Next, Stop };

// Runs a script's lines: before each line `beforeLine` (1-based number, count), then
// each command. A command answering Stop (a refusal) ends the script; RunScript then
// returns false.
bool RunScript(const QString &script, const QStringList &commands, const std::function<Step(const ScriptCall &)> &run,
               const std::function<void(int line, int count)> &beforeLine = {});

// "/"-separated list items of a parameter value.
QStringList ListItems(const QString &value);

// Shared by the command handlers of header, column and combo scripts and the fills they start.
// A parameter's value in a command's parameter text ("Key=value" items).
QString Param(const QString &params, const char *key);
// A parameter flag is set by the text "True" only.
bool IsTrueParam(const QString &value);
// A key no row has: it makes a lookup find nothing.
inline const QString SentinelKey = QStringLiteral("{ffffffff-ffff-ffff-ffff-ffffffffffff}");

} // namespace fieldscript
