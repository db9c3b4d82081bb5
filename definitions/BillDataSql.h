// The statements a bill window reads while it is built, composed in one place:
// the client issues them and the application server lists them in its combined
// bill reply, and the reply is matched by text, so both ends must compose the
// very same texts.
#pragma once

#include <QString>

namespace zelvo::defs {

// The bill window's definition query of a module (header rows first, then the
// detail table types, each by FIndex).
QString BillDefinitionQuery(const QString &defModule);
// The module row of a module number.
QString ModuleRowQuery(const QString &defModule);
// The record window's definition: its fields in FIndex order with their lookup tables.
QString EditDefinitionQuery(const QString &moduleNumber);
// The user's grid layout rows of a bill window.
QString BillGridSetingQuery(const QString &user, const QString &moduleId);
// The rows of a lookup table: system modules (0 < id < 100) are read from the
// system database by its bracketed name.
QString LookupTableQuery(const QString &systemDatabase, int lookupId, const QString &tableName, const QString &tail);
// A detail table's rows of one bill: " key = 'value'" and, when there are index
// fields, " Order By " + the fields joined by ",".
QString DetailLoadCondition(const QString &detailKey, const QString &value, const QString &indexFields);
QString DetailLoadQuery(const QString &table, const QString &condition);
// The condition without its ordering tail.
QString ShortCondition(const QString &condition);

} // namespace zelvo::defs
