// The BeforeSave checks: each passes silently or refuses the action with its
// message (RuleRun::Refusal). A check whose question the server did not
// answer refuses too, naming itself, rather than letting the action through.
#pragma once

#include <QString>

struct RuleRun;

// The whole BeforeSave text's first "CheckUpSrurce(": executed quantities
// above their source quantities in the window's dataset.
bool RunCheckUpSrurce(RuleRun &run);
// The audit stock lines that take stock away, asked before the batch.
bool RunNegativeStockCheck(RuleRun &run);

bool RunCheckRepeat(RuleRun &run, const QString &params);
bool RunCheckItemDel(RuleRun &run, const QString &params);
bool RunOnCheckAudit(RuleRun &run, const QString &params);
bool RunCheckSrurceBill(RuleRun &run, const QString &params);
bool RunCheckSrurce(RuleRun &run, const QString &params);
