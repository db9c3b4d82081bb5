// The delete rules of another module's document (see ModuleDeleteRules.h).
#include "rules/ModuleDeleteRules.h"

#include "rules/RuleCommands.h"
#include "rules/RuleHost.h"
#include "rules/RunRules.h"

#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "dataset/DataSet.h"
#include "dataset/Field.h"

namespace {

// Reads a module's header from TClassBill joined to its entry rows and to each entry's lookup
// module, so the header columns repeat on every row; mapping the FTableName type to 'FA' sorts
// those header rows before the FCdss types, then by FIndex.
QString DefinitionSql(const QString &fid)
{
    return QStringLiteral(
               " SELECT CASE WHEN c.FTableType='FTableName' THEN 'FA' ELSE c.FTableType END AS IDStr, t.FNumber, "
               "t.FName, CASE WHEN c.FTableType='FCdss' THEN t.FCdss WHEN c.FTableType='FCdss2' THEN t.FCdss2 WHEN "
               "c.FTableType='FTableName'  THEN t.FTableName ELSE t.FCdss3 END as FTableName, c.FID, c.FIndex, "
               "c.FFiled, c.FFiledDesc, c.FDataType, c.FFormatStr, c.FDisplayFiled, c.FDataLong, c.FIsList, "
               "c.FKeyFiled, c.FRequired, c.FIsSetFiled, c.FIsSrurceList, c.Fdefault, c.FLookUpTableID, CASE WHEN "
               "T2.FLookUpFags=1 THEN T2.FTableName+'_V' ELSE T2.FTableName END AS FLookUpTableName, T2.FNumber AS "
               "FLookUpFNumber, c.FComboBoxKey, c.FComboBoxStr , t.FCdssMaster, t.FCdss2Master, t.FCdss3Master, "
               "t.FCdssIndexField, t.FCdss2IndexField, t.FCdss3IndexField, t.FCdssMasterField, t.FCdss2MasterField, "
               "t.FCdss3MasterField, c.FMaster, c.FIndexField, c.FMasterField, c.FMasterFilter,  t.FCdssEnabled, "
               "t.FCdss2Enabled, t.FCdss3Enabled, t.FVTableStr, t.FOrderByStr, t.FVTableListStr, t.FOrderByListStr, "
               "c.FTableType, t.FRS, t.FFunction,t.BeforeSave,t.AfterSave FROM TClassBill AS t INNER JOIN "
               "TClassBillEntry AS c ON t.FID = c.FID LEFT OUTER JOIN TClassBill AS T2 ON c.FLookUpTableID = T2.FID  "
               "where t.FID= ") +
           fid +
           QStringLiteral(" ORDER BY CASE WHEN c.FTableType='FTableName' THEN 'FA' ELSE c.FTableType END ASC, FIndex");
}

// The window's "CDS" holds the other module's definitions while its rules run.
class SwappedDefinitions {
public:
    // Saves the window's own definitions only when "CDS" is open, then loads a copy of the other
    // module's data.
    SwappedDefinitions(RuleHost &host, const vk::DataSet &replacement)
        : cds_(host.DefinitionDataSet())
    {
        if (!cds_)
            return;
        own_ = cds_->active() ? cds_->data() : QByteArray();
        cds_->setData(replacement.data());
    }
    // Runs on every exit from the scope, exceptions included, and puts back the saved definitions.
    ~SwappedDefinitions()
    {
        if (cds_ && !own_.isEmpty())
            cds_->setData(own_);
    }

private:
    vk::DataSet *cds_;
    QByteArray own_;
};

// The text of a column on the first row of the definitions (the module's columns stand on every row).
QString FirstValue(const vk::DataSet &definitions, const QString &column)
{
    // Header columns repeat on every row, so reading the first row is enough; a missing column or
    // no rows gives an empty string.
    const vk::Field *f = definitions.findField(column);
    const std::vector<vk::Bookmark> rows = definitions.allRows();
    return f && !rows.empty() ? definitions.valueAt(rows.front(), f->index()).toString() : QString();
}

} // namespace

bool LoadModuleDefinitions(TKQW &proxy, const QString &fid, vk::DataSet &definitions)
{
    // The query runs in the system database (DBNAME), where the module definitions are kept, not
    // in the company database.
    definitions.setData(proxy.OpenDataDB(DBNAME, DefinitionSql(fid)).toBytes());
    // An empty or unopened result means no module answered to the FID.
    return definitions.active() && !definitions.isEmpty();
}

bool RunDeleteRulesOf(RuleRun &run, const vk::DataSet &definitions, const QString &key)
{
    // Without a window host or a notice sink nothing runs, and the delete passes.
    if (!run.Host || !run.Notices)
        return true;
    const QString number = FirstValue(definitions, QStringLiteral("FNumber"));
    // A module with no BeforeSave text passes without touching "CDS".
    if (FirstValue(definitions, QStringLiteral("BeforeSave")).trimmed().isEmpty())
        return true;
    QString local;
    bool passed = false;
    {
        // The inner scope gives back the window's definitions before any statement is appended.
        SwappedDefinitions swap(*run.Host, definitions);
        passed = RunBeforeSaveRules(number, QStringLiteral(u"删除"), key, local, *run.Notices, *run.Host);
    }
    // Statements are appended even when the nested run refused; the result alone tells the caller.
    run.Statements += local;
    return passed;
}
