// The bill window's read statements (see BillDataSql.h).
#include "definitions/BillDataSql.h"

#include "protocol/CallText.h"
#include "protocol/SqlQuote.h"

namespace zelvo::defs {

namespace {

// The definition query's column list, kept exactly as the server's reply matches it.
const QString DefinitionColumns = QStringLiteral(
    " SELECT t.FNumber, t.FName, t.FTableName, t.FCdss, t.FCdss2, t.FCdss3, t.FBillType, t.FFunction, t.FRedBlue, "
    "c.FHeight, c.FID,c.FIndex,c.FFiled,c.FFiledDesc,c.FDataType,c.FFormatStr,c.FDisplayFiled,c.FLookUpFileds,"
    "c.FDataLong,c.FEnabled,c.FIsEditer, c.FIsEdit, c.FKeyFiled, c.FRequired,c.FIsSetFiled, c.Fdefault, "
    "c.FLookUpTableID, CASE WHEN T2.FLookUpFags=1 THEN T2.FTableName+'_V' ELSE T2.FTableName END AS "
    "FLookUpTableName,T2.FNumber AS FLookUpFNumber,c.FComboBoxKey,c.FComboBoxStr,c.FTableType,  t.FCdssMaster, "
    "t.FCdss2Master, t.FCdss3Master, t.FCdssIndexField, t.FCdss2IndexField, t.FCdss3IndexField, "
    "t.FCdssMasterField, t.FCdss2MasterField, t.FCdss3MasterField, c.FMaster, c.FIndexField, c.FMasterField, "
    "c.FMasterFilter,  t.FCdssEnabled, t.FCdss2Enabled, t.FCdss3Enabled, t.FCdssFooter, t.FCdss2Footer, "
    "t.FCdss3Footer ,c.DBLookupComboboxEhUpdateData, t.VFCdss3,t.BeforeSave,t.AfterSave,t.MRPFID,  t.FCdss4, "
    "t.FCdss5, t.FCdss6 ,t.FCdss4Master, t.FCdss5Master, t.FCdss6Master, t.FCdss4IndexField, t.FCdss5IndexField, "
    "t.FCdss6IndexField, t.FCdss4MasterField, t.FCdss5MasterField, t.FCdss6MasterField, t.FCdss4Enabled, "
    "t.FCdss5Enabled, t.FCdss6Enabled, t.FCdss4Footer, t.FCdss5Footer, t.FCdss6Footer, t.FCdss4Name, "
    "t.FCdss5Name, t.FCdss6Name FROM TClassBill AS t INNER JOIN TClassBillEntry AS c ON t.FID = c.FID LEFT "
    "OUTER JOIN TClassBill AS T2 ON c.FLookUpTableID = T2.FID   where t.FNumber= ");

} // namespace

// Rows with FTableType 'FTableName' sort under the key 'FA', other types under their own names,
// then by FIndex within each type. The uneven spacing in these literals is part of the text the
// reply is matched by, so changing it breaks the match.
QString BillDefinitionQuery(const QString &defModule)
{
    return DefinitionColumns + QuotedSql(defModule) +
           QStringLiteral(" ORDER BY CASE WHEN c.FTableType = 'FTableName' THEN 'FA' ELSE c.FTableType END, FIndex");
}

QString EditDefinitionQuery(const QString &moduleNumber)
{
    // A shorter column list than the bill definition, ordered only by FIndex.
    return QStringLiteral(
               " SELECT t.FNumber, t.FName, t.FTableName, c.FID, c.FIndex, c.FFiled, c.FFiledDesc, c.FDataType, "
               "c.FFormatStr, c.FDisplayFiled, c.FLookUpFileds, c.FDataLong, c.FHeight, c.FEnabled, c.FIsEditer, "
               "c.FIsEdit, c.FKeyFiled, c.FRequired, c.FTableType, c.FIsSetFiled, c.Fdefault, "
               "c.DBLookupComboboxEhUpdateData, c.FLookUpTableID, CASE WHEN T2.FLookUpFags=1 THEN "
               "T2.FTableName+'_V' ELSE T2.FTableName END AS FLookUpTableName, T2.FNumber AS FLookUpFNumber, "
               "c.FComboBoxKey, c.FComboBoxStr, c.FMaster, c.FIndexField, c.FMasterField, "
               "c.FMasterFilter,t.BeforeSave,t.AfterSave FROM TClassBill AS t INNER JOIN TClassBillEntry AS c ON "
               "t.FID = c.FID LEFT OUTER JOIN TClassBill AS T2 ON c.FLookUpTableID = T2.FID  where t.FNumber= ") +
           QuotedSql(moduleNumber) + QStringLiteral(" ORDER BY FIndex");
}

QString ModuleRowQuery(const QString &defModule)
{
    return QStringLiteral("select * from module where module_id_s=") + QuotedSql(defModule);
}

QString BillGridSetingQuery(const QString &user, const QString &moduleId)
{
    // The origin type is a fixed literal, quoted the same way as the user and module.
    return QStringLiteral("select * from GridSeting where UserID=") + QuotedSql(user) +
           QStringLiteral(" and Moduleid=") + QuotedSql(moduleId) + QStringLiteral(" and FromType=") +
           QuotedSql(QStringLiteral(u"单据Bill"));
}

QString LookupTableQuery(const QString &systemDatabase, int lookupId, const QString &tableName, const QString &tail)
{
    // Only ids 1 to 99 are read from the system database. Example: id 5, database "Sys", table
    // "TUnit" gives "select * from [Sys].dbo.TUnit" plus tail. An id of 0, a negative id or 100
    // and above reads the table unqualified. The table name and tail go in unquoted.
    if (lookupId > 0 && lookupId < 100)
        return QStringLiteral("select * from [") + systemDatabase + QStringLiteral("].dbo.") + tableName + tail;
    return QStringLiteral("select * from ") + tableName + tail;
}

QString DetailLoadCondition(const QString &detailKey, const QString &value, const QString &indexFields)
{
    // Example: key "FBillNo", value "A1", index fields "FIndex;FLine" give " FBillNo = 'A1' Order
    // By FIndex,FLine". An empty index text adds no ordering.
    QString condition = QLatin1Char(' ') + detailKey + QStringLiteral(" = ") + QuotedSql(value);
    if (!indexFields.isEmpty())
        condition += QStringLiteral(" Order By ") + QString(indexFields).replace(QLatin1Char(';'), QLatin1Char(','));
    return condition;
}

QString DetailLoadQuery(const QString &table, const QString &condition)
{
    // The condition normally starts with a blank, so the result holds two blanks after "where".
    return QStringLiteral("select * from ") + table + QStringLiteral(" where ") + condition;
}

QString ShortCondition(const QString &condition)
{
    // Cuts at the first exact " Order By ", keeping its leading blank. For example, " FBillNo =
    // 'A1' Order By FIndex" becomes " FBillNo = 'A1' ". A condition without that tail, or with it
    // in other letter case, is returned as it is.
    const qsizetype at = condition.indexOf(QLatin1String(" Order By "));
    return at < 0 ? condition : condition.left(at + 1);
}

} // namespace zelvo::defs
