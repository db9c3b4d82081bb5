// The linked MRP document of a deleted document: the MRP module (MRPFID of the
// definitions) keeps one document under the same key, which goes with it.
#pragma once

#include <QString>

struct RuleRun;

// BeforeSave command "MRPDelete" (action "删除", no keys): runs the MRP module's own
// BeforeSave rules for "删除" with the window's "CDS" swapped for the MRP
// module's definitions (given back on every path), then appends the deletes of
// the MRP document's tables to run.Statements, the line tables first and the
// header last, so that they go with the caller's batch or not at all. The
// action-log row is written at once. True unless a server call fails.
bool MRPDelete(RuleRun &run, const QString &params);
