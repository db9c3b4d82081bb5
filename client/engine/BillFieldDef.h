// One definition row of "CDS" as the bill builders read it.
#pragma once

#include <QString>

namespace vk {
class DataSet;
}

struct BillFieldDef {
    int FIndex = 0;
    QString FTableType, FFiled, FFiledDesc, FDataType, FFormatStr, Fdefault;
    QString FComboBoxKey, FComboBoxStr, FKeyFiled, FDisplayFiled, FLookUpFileds, FMasterFilter;
    QString FMaster, FIndexField, FMasterField;
    QString Script; // DBLookupComboboxEhUpdateData
    QString FLookUpTableName;
    int FDataLong = 0, FHeight = 0, FLookUpTableID = 0;
    bool FEnabled = false, FIsEditer = false, FIsEdit = false, FRequired = false;
};

// The current row of the definition dataset.
BillFieldDef ReadFieldDef(const vk::DataSet &cds);
// A class column of the row as text, empty when "CDS" has no such column.
QString DefText(const vk::DataSet &cds, const QString &column);
bool DefFlag(const vk::DataSet &cds, const QString &column);
