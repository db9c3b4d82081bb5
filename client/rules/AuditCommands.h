// The statements of the status changes: the audit columns, the follow-up
// document an audit generates and its removal on unaudit, and the close marks
// of the document's lines.
#pragma once

#include <QString>

struct RuleRun;

// SCRUTINY / SCRUTIME stamped ("审核") or cleared ("反审") when the module has them.
void AddAuditColumns(RuleRun &run);

bool RunOnAuditToBill(RuleRun &run, const QString &params);
bool RunOnAuditDellBill(RuleRun &run, const QString &params);
bool RunSetCloseQty(RuleRun &run, const QString &params);
