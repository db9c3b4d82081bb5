// The related documents of a bill: the documents its lines were taken from
// ("上查") and the documents whose lines were taken from it ("下查"). No table
// records these links; they follow from the "UpdateSrurce(" commands of the
// modules' AfterSave texts, which name where a line keeps its source kind
// and its source row's key.
#pragma once

#include "dataset/Variant.h"

#include <QString>

class RuleHost;

// One packet with the columns Moduleid, FName, FTYPE, VKI and FBillNo, a row
// per related document, ordered by FTYPE, Moduleid, FBillNo. Null when the
// bill has no related documents, the window has no "CDS", or the server
// refused a statement: the caller shows nothing then. What the window holds
// is copied before the first server question, so the window may go meanwhile.
vk::Variant BuildSourceList(const QString &ModuleNumber, const QString &Key, RuleHost &Window);

// The statement BuildSourceList runs, or empty when there is nothing to ask.
QString SourceListStatement(const QString &ModuleNumber, const QString &Key, RuleHost &Window);
