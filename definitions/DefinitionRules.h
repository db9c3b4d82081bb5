// The fixed values of the module definitions: table types, field types,
// internal lookup ids, the database a class's objects live in and the name
// a class table gets.
#pragma once

#include "definitions/FieldTypes.h"

#include <QString>
#include <QStringList>

namespace zelvo::defs {

// "FTableName", "FCdss", "FCdss2" … "FCdss6": the order tables are made and published in.
const QStringList &TableTypes();
// The window dataset of an internal (negative) lookup id: -1 "Cds1", -2 "Cdss",
// -3 "Cdss2", -4 "Cdss3", -5 "CdssQ", -6 … -8 "Cdss4" … "Cdss6", other
// negatives "CdssQ" + (-n-4). Empty for 0 and positive ids.
QString InternalLookupDataset(int lookupId);

// Classes below 100 are system modules: their objects live in the system
// database, the others' in the company database.
constexpr int kFirstCompanyFid = 100;
QString TargetDatabase(int fid, const QString &systemDatabase, const QString &companyDatabase);
// A lookup on a class below 100 reads "[system].dbo." + table.
bool IsSystemClass(int fid);

// The table a class's table name stands for: trimmed, cut before a "_V"
// (a name read through its view). Creation and publishing share this rule.
QString PhysicalTableName(const QString &tableName);

// A class table name holds no "_" except a trailing "_V" and is at most 80
// characters long. Empty when acceptable, else why not.
QString TableNameProblem(const QString &tableName);

// The characters before the first decimal digit ("RILO0101" gives "RILO").
QString LeadingNonDigits(const QString &text);

} // namespace zelvo::defs
