// A bill's key condition: the module's key fields (TClassBillEntry.FIsSetFiled of the header) with
// their values in a row, as the WHERE text that finds the bill in its tables.
#pragma once

#include <QString>

namespace vk {
class DataSet;
}

// The statement listing the key fields, a line "String FBillNo" or "Int FInterID" each; systemDb
// names the definitions' database, empty for the connection's own.
QString KeyFieldsSql(const QString &moduleNumber, const QString &systemDb = QString());

// "field=value and …" for the current row of rows, also one being inserted (empty values when
// it has none). A value stands
// bare only for a key that is not text and holds a plain number; anything else is quoted.
QString KeyConditionOf(const QString &keyFieldList, const vk::DataSet &rows);
