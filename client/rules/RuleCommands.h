// The commands of the rule texts in their dispatch order, one table per
// engine. A command applies to some action words; its work is a handler, and
// a command whose handler is not there yet refuses the action, naming itself,
// so that no document is ever saved with half of its rules.
#pragma once

#include "rules/RuleText.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class RuleHost;
namespace vk {
class DataSet;
}

// One run of an engine: its inputs and what it gathers.
struct RuleRun {
    QString ModuleNumber;
    QString Action;
    QString Key;
    RuleHost *Host = nullptr;
    vk::DataSet *Definitions = nullptr; // the run's copy of "CDS"
    QString BeforeSave, AfterSave;      // the rule texts of the definition copy
    QString Statements;                 // each statement followed by "\r"
    QString CheckSQL;
    QString *Notices = nullptr; // the caller's, appended to as lines come
    QString Refusal;            // set by a command that refuses the action
    bool After = false;         // the AfterSave engine's run
};

// The action words a command applies to.
struct RuleActions {
    QStringList Words;
    bool Except = false; // any action word but Words
    bool Applies(const QString &action) const { return Words.contains(action) != Except; }
};

struct RuleCommand {
    QString Name;
    RuleFind Find = RuleFind::Anywhere;
    int Removed = 0; // characters cut when found
    RuleActions Actions;
    // Appends to the run; false when the action is refused (Refusal says why).
    std::function<bool(RuleRun &, const QString &params)> Run;
};

const std::vector<RuleCommand> &BeforeSaveCommands();
const std::vector<RuleCommand> &AfterSaveCommands();

// The refusal of a command that cannot run yet.
QString NotBuiltRefusal(const QString &command, const QString &action);
