// The two rule engines of a document action. Neither writes business data:
// they give back statements, a check statement and notice lines that the
// caller puts into its own one-call batch and sends after it succeeded.
#pragma once

#include <QString>

class RuleHost;

// Whether the action may happen, and the statements that undo what the
// document's previous save did elsewhere. False: refused, with the message
// shown; SQL is then left as it was. SQL is replaced only by a non-empty
// result; notice lines are appended to Notices as they come, each ending "\r".
bool RunBeforeSaveRules(const QString &ModuleNumber, const QString &Action, const QString &Key, QString &SQL,
                        QString &Notices, RuleHost &Window);

// The statements that carry the action's effects into other tables and the
// check statement (appended to CheckSQL). False when a command of the text
// cannot run yet: the action is refused with the message shown, and the
// caller must not send its batch.
bool RunAfterSaveRules(const QString &ModuleNumber, const QString &Action, const QString &Key, QString &CheckSQL,
                       QString &SQL, QString &Notices, RuleHost &Window);
