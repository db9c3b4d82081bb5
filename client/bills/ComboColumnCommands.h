// The commands of combo-box column scripts: a formula chosen by the value of a case
// field, and the re-run of another column's handler with its current value.
#pragma once

#include "windowparts/FieldScript.h"

#include "grid/UpdateData.h"

class TFBILL;
namespace vk {
class DataGrid;
}

// One run of a combo-box column's script; the entered value is in the field already.
struct ComboColumnRun {
    TFBILL &bill;
    vk::DataGrid &grid;
    QString fieldName; // the sender column's field
    vk::UpdateData &data;
};

fieldscript::Step RunComboColumnCommand(ComboColumnRun &run, const fieldscript::ScriptCall &call);

// The formula of a case among FunStr's entries "value:formula;;": the entry of the value,
// or the first entry's when none lists it.
QString CaseFormula(const QString &funStr, const QString &caseValue);
