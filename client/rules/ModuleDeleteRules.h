// The delete rules of a document of another module, run inside this run: a
// document that goes with this one (the linked MRP document, the draft an
// audit generated) gives back everything its own saves took.
#pragma once

#include <QString>

struct RuleRun;
class TKQW;
namespace vk {
class DataSet;
}

// The definitions of the module FID, as "CDS" holds a module's (header rows first).
// False when the module has none.
bool LoadModuleDefinitions(TKQW &proxy, const QString &fid, vk::DataSet &definitions);

// Runs the BeforeSave rules of the module whose definitions are given for "删除" of
// the document key, with the window's "CDS" swapped for them (given back on every
// path); its statements are appended to run.Statements, its notices to the run's.
// The nested run's result: false when it refused (its box was shown).
bool RunDeleteRulesOf(RuleRun &run, const vk::DataSet &definitions, const QString &key);
