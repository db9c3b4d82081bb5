// The stock, cost and field statements of the rule texts, and the
// negative-stock statement that both the audit's check and the AfterSave
// stock update's check statement are built from.
#pragma once

#include <QString>
#include <QStringList>

struct RuleRun;

// The negative-stock statement of one stock-update parameter text, with the
// document's quantity column F and the stock column U: it answers one line
// per stock row the update would bring below zero, named by its keys.
QString NegativeStockStatement(RuleRun &run, const QString &params, const QString &F, const QString &U);
// The negative-stock statements of the run's audit stock lines ("审核":
// OnAuditUpdateStorA, "反审": OnUnAuditUpdateStorA) that take stock away.
QStringList AuditStockChecks(RuleRun &run);
// Appends a negative-stock statement to a check text: a text of several checks
// declares their variable once, as one batch may declare a name only once.
void AppendStockCheck(QString &checks, const QString &check);

// Handlers of the dispatch tables.
bool RunUpdateStor(RuleRun &run, const QString &params);      // both engines; the AfterSave one also checks
bool RunAuditUpdateStor(RuleRun &run, const QString &params); // OnAuditUpdateStorA, OnUnAuditUpdateStorA
bool RunUpdateCost(RuleRun &run, const QString &params);      // " - T." before, " + T." after
bool RunUpdateBillFields(RuleRun &run, const QString &params);
bool RunUnAuditUpdateBillFields(RuleRun &run, const QString &params);
bool RunAuditUpdateBillFields(RuleRun &run, const QString &params);
bool RunExecQueFrom(RuleRun &run, const QString &params); // the three stored-query commands
