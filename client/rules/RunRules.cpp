// The frame of a rule run: the definition copy taken under the window's data
// lock, the rule texts read from it, the commands dispatched line by line in
// the engine's order, and the results handed to the caller.
#include "rules/RunRules.h"

#include "rules/AuditCommands.h"
#include "rules/CheckCommands.h"
#include "rules/RuleCommands.h"
#include "rules/RuleHost.h"
#include "rules/StockCommands.h"

#include "common/Captions.h"
#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "forms/MessageBox.h"

namespace {

// Holds the window's data lock for the copy only.
class DataLockGuard {
public:
    explicit DataLockGuard(RuleHost &host)
        : host_(host)
    {
        host_.LockData();
    }
    ~DataLockGuard() { host_.UnlockData(); }

private:
    RuleHost &host_;
};

// A column of the first stored row, as a fresh cursor over the rows reads it. Read from the
// window's dataset, whose field names are indexed already: the run's copy need not index its own
// unless a command asks it by name.
QString FirstRowText(const vk::DataSet &rows, const char *column)
{
    const vk::Field *f = rows.findField(QString::fromLatin1(column));
    if (!f)
        return {};
    const std::vector<vk::Bookmark> stored = rows.allRows();
    if (stored.empty())
        return {};
    const vk::Variant v = rows.valueAt(stored.front(), f->index());
    return v.isNullOrUnassigned() ? QString() : v.toString();
}

// A run with its private cursor over "CDS": the rules walk the definitions without moving the
// window's cursor, and a reload of "CDS" meanwhile leaves the run on the rows it began with.
class Run {
public:
    Run(const QString &module, const QString &action, const QString &key, QString &notices, RuleHost &host)
    {
        {
            DataLockGuard lock(host);
            if (vk::DataSet *cds = host.DefinitionDataSet(); cds && cds->active()) {
                copy_.cloneCursor(*cds);
                run.BeforeSave = FirstRowText(*cds, "BeforeSave").trimmed();
                run.AfterSave = FirstRowText(*cds, "AfterSave").trimmed();
            }
        }
        copy_.onCalcFields = nullptr;
        run.ModuleNumber = module;
        run.Action = action;
        run.Key = key;
        run.Host = &host;
        run.Definitions = &copy_;
        run.Notices = &notices;
        if (copy_.active())
            copy_.first();
    }

    // Shows the refusal; always false.
    bool Refuse(const QString &text)
    {
        vk::messageBox(text, vk::CaptionHint, vk::MsgButtons::Ok, vk::MsgIcon::Warning, vk::ModalResult::None, true,
                       run.Host->Window());
        return false;
    }

    // The commands of the table that apply to this run's action and window, in the table's order:
    // chosen once, not again for every line of the text.
    std::vector<const RuleCommand *> Applicable(const std::vector<RuleCommand> &table) const
    {
        std::vector<const RuleCommand *> commands;
        for (const RuleCommand &command : table) {
            if (!command.Actions.Applies(run.Action))
                continue;
            if (command.Name == QLatin1String("CheckCode") && !run.Host->IsRecordEdit())
                continue;
            commands.push_back(&command);
        }
        return commands;
    }

    // The commands over one line; false on a refusal.
    bool Dispatch(const std::vector<const RuleCommand *> &commands, const QString &line)
    {
        QString rest = line;
        for (const RuleCommand *command : commands) {
            QString params;
            if (!TakeRuleCommand(rest, command->Name, command->Find, command->Removed, params))
                continue;
            if (!command->Run)
                return Refuse(NotBuiltRefusal(command->Name, run.Action));
            if (!command->Run(run, params))
                return Refuse(run.Refusal);
        }
        return true;
    }

    RuleRun run;

private:
    vk::DataSet copy_;
};

bool Is(const QString &action, std::initializer_list<const char16_t *> words)
{
    for (const char16_t *w : words)
        if (action == QString::fromUtf16(w))
            return true;
    return false;
}

} // namespace

bool RunBeforeSaveRules(const QString &ModuleNumber, const QString &Action, const QString &Key, QString &SQL,
                        QString &Notices, RuleHost &Window)
{
    Run r(ModuleNumber, Action, Key, Notices, Window);
    RuleRun &run = r.run;
    // The source check reads the whole text; the negative-stock check is
    // built from the audit stock lines of the AfterSave text.
    if (Is(Action, {u"添加", u"修改"}) && !RunCheckUpSrurce(run))
        return r.Refuse(run.Refusal);
    if (Is(Action, {u"审核", u"反审"}) && !RunNegativeStockCheck(run))
        return r.Refuse(run.Refusal);
    const bool deleting = Action == QStringLiteral(u"删除");
    const std::vector<const RuleCommand *> commands = r.Applicable(BeforeSaveCommands());
    for (const QString &line : RuleLines(run.BeforeSave)) {
        if (!r.Dispatch(commands, line))
            return false;
        if (deleting)
            Notices += QStringLiteral("MESSAGE:") + Action + QStringLiteral(";Moduleid:") + ModuleNumber +
                       QStringLiteral(";VKI:") + Key + QStringLiteral(";\r");
    }
    if (!run.Statements.isEmpty())
        SQL = run.Statements;
    return true;
}

bool RunAfterSaveRules(const QString &ModuleNumber, const QString &Action, const QString &Key, QString &CheckSQL,
                       QString &SQL, QString &Notices, RuleHost &Window)
{
    Run r(ModuleNumber, Action, Key, Notices, Window);
    RuleRun &run = r.run;
    run.After = true;
    // An audit writes its audit columns whatever the text holds, and its
    // negative-stock check goes into the batch too: stock taken between the
    // check and the batch refuses the batch.
    if (Is(Action, {u"审核", u"反审"})) {
        AddAuditColumns(run);
        for (const QString &check : AuditStockChecks(run))
            AppendStockCheck(run.CheckSQL, check);
    }
    const std::vector<const RuleCommand *> commands = r.Applicable(AfterSaveCommands());
    for (const QString &line : RuleLines(run.AfterSave))
        if (!r.Dispatch(commands, line))
            return false;
    AppendStockCheck(CheckSQL, run.CheckSQL);
    if (!run.Statements.isEmpty())
        SQL = run.Statements;
    return true;
}
