// UpdateSrurce: the document's quantities written back into the lines of its
// source documents, bracketed by the source modules' own stock and cost
// statements so that their effects follow the changed quantities.
#pragma once

#include <QString>

struct RuleRun;

// Both engines: the BeforeSave half takes the stored document's quantities
// back, the AfterSave half adds the saved one's.
bool RunUpdateSrurce(RuleRun &run, const QString &params);
