// A bill's key condition: the module's key fields (TClassBillEntry.FIsSetFiled of the header) with
// their values in a row, as the WHERE text that finds the bill in its tables.
#pragma once

#include <QString>

class IKQW;
class QObject;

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

// How the key fields are had: kept on the proxy once asked (engine/DefinitionMemo.h), or asked of
// the server again and not kept (a reload that must see the definition as it stands).
enum class KeyFields { Kept, AskedAgain };

// The WHERE text selecting the current bill of rows in its master table: the module's key fields,
// read from the account's system database, with their values in rows. Empty when the window holding
// rows (window, when given) went during the server wait.
QString BillKeyCondition(IKQW &proxy, const QString &moduleNumber, const vk::DataSet &rows,
                         const QObject *window = nullptr, KeyFields how = KeyFields::Kept);
