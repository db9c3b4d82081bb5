// The first-in-first-out commands: the layers a document writes and the data
// rows whose sums are carried into a stock table, and the checks that refuse
// lines still carrying the sentinel key in place of a real one.
#pragma once

#include <QString>

struct RuleRun;

// The key of a line whose warehouse (or other FIFO key) is no real one.
inline constexpr char16_t FifoSentinelKey[] = u"{ffffffff-ffff-ffff-ffff-ffffffffffff}";

// BeforeSave checks.
bool RunOnAuditCheckFIFO(RuleRun &run, const QString &params);
bool RunOnCheckFIFO(RuleRun &run, const QString &params);

// Statements: the layers deleted before a save and inserted after it, the
// data rows inserted after it, and their sums taken from the stock table
// before the save (the rows deleted) and added after it.
bool RunDeleteFIFOStor(RuleRun &run, const QString &params);
bool RunInsertFIFOStor(RuleRun &run, const QString &params);
bool RunSetFIFOData(RuleRun &run, const QString &params);
bool RunUpdateFIFOData(RuleRun &run, const QString &params); // both engines, by RuleRun::After
