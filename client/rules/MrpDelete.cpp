// "MRPDelete" (see MrpDelete.h).
#include "rules/MrpDelete.h"

#include "rules/RuleCommands.h"
#include "rules/RuleHost.h"
#include "rules/RunRules.h"

#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "engine/MetadataLookups.h"
#include "protocol/SqlQuote.h"

namespace {

const QString TextTypes = QStringLiteral("[String],[ComboBox],[DateTime],[LookUP],[uniqueidentifier]");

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
           fid + QStringLiteral(" ORDER BY CASE WHEN c.FTableType='FTableName' THEN 'FA' ELSE c.FTableType END ASC, FIndex");
}

QString TablesSql(const QString &fid)
{
    return QStringLiteral(
               "SELECT AA FROM (SELECT DISTINCT CASE WHEN TClassBillEntry.FTableType = 'FTableName' THEN "
               "TClassBill.FTableName WHEN TClassBillEntry.FTableType = 'FCdss' THEN TClassBill.FCdss WHEN "
               "(FCdss2Enabled=1 and TClassBillEntry.FTableType = 'FCdss2') THEN TClassBill.FCdss2 WHEN "
               "(FCdss3Enabled=1 and TClassBillEntry.FTableType = 'FCdss3') THEN TClassBill.FCdss3 END as AA , "
               "TClassBillEntry.FTableType FROM TClassBill INNER JOIN TClassBillEntry ON TClassBill.FID = "
               "TClassBillEntry.FID where TClassBill.FID=") +
           fid + QStringLiteral(") as T where not AA is null");
}

QString Text(const vk::DataSet &d, vk::Bookmark row, const QString &column)
{
    const vk::Field *f = d.findField(column);
    return f ? d.valueAt(row, f->index()).toString() : QString();
}

// The window's "CDS" holds the MRP module's definitions while its rules run.
class SwappedDefinitions {
public:
    SwappedDefinitions(RuleHost &host, const vk::DataSet &replacement)
        : cds_(host.DefinitionDataSet())
    {
        if (!cds_)
            return;
        own_ = cds_->active() ? cds_->data() : QByteArray();
        cds_->setData(replacement.data());
    }
    ~SwappedDefinitions()
    {
        if (cds_ && !own_.isEmpty())
            cds_->setData(own_);
    }

private:
    vk::DataSet *cds_;
    QByteArray own_;
};

} // namespace

bool MRPDelete(RuleRun &run, const QString &)
{
    TKQW *proxy = run.Host ? run.Host->Server() : nullptr;
    const vk::Field *mrp = run.Definitions ? run.Definitions->findField(QStringLiteral("MRPFID")) : nullptr;
    if (!proxy || !mrp || run.Definitions->isEmpty() || mrp->asInteger() <= 0)
        return true;
    const QString fid = QString::number(mrp->asInteger());
    vk::DataSet d;
    d.setData(proxy->OpenDataDB(DBNAME, DefinitionSql(fid)).toBytes());
    if (!d.active() || d.isEmpty())
        return true;
    const std::vector<vk::Bookmark> rows = d.allRows();
    const QString number = Text(d, rows.front(), QStringLiteral("FNumber"));
    const QString beforeSave = Text(d, rows.front(), QStringLiteral("BeforeSave")).trimmed();
    if (!beforeSave.isEmpty() && run.Notices) {
        QString local;
        {
            SwappedDefinitions swap(*run.Host, d);
            // A refusal there has shown its message; this run goes on.
            RunBeforeSaveRules(number, QStringLiteral(u"删除"), run.Key, local, *run.Notices, *run.Host);
        }
        run.Statements += local;
    }
    const QStringList tables = proxy->GetList(TablesSql(fid)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    const QString key = run.Key;
    QString header;
    for (auto name = tables.crbegin(); name != tables.crend(); ++name) {
        vk::Bookmark row;
        for (const vk::Bookmark r : rows)
            if (Text(d, r, QStringLiteral("FTableName")) == *name) {
                row = r;
                break;
            }
        if (!row.isValid())
            continue;
        const QString tt = Text(d, row, QStringLiteral("FTableType"));
        if (tt == QLatin1String("FTableName")) {
            // With the batch, not before it: a refused delete keeps the MRP document whole.
            header = QStringLiteral("delete from ") + *name + QStringLiteral(" where VKI=") + QuotedSql(key) +
                     QLatin1Char('\r');
            continue;
        }
        const QString master = Text(d, row, tt + QStringLiteral("Master"));
        const QString masters = master.isEmpty() || master == QLatin1String("Ds1")
                                    ? Text(d, row, tt + QStringLiteral("MasterField"))
                                    : Text(d, row, QStringLiteral("FC") + master + QStringLiteral("MasterField"));
        const QStringList details = Text(d, row, tt + QStringLiteral("IndexField")).split(QLatin1Char(';'));
        QString condition;
        qsizetype i = 0;
        for (const QString &m : masters.split(QLatin1Char(';'))) {
            (void)m;
            if (i >= details.size())
                break;
            const QString &x = details[i++];
            QString type;
            for (const vk::Bookmark r : rows)
                if (Text(d, r, QStringLiteral("FFiled")) == x) {
                    type = Text(d, r, QStringLiteral("FDataType"));
                    break;
                }
            condition += QStringLiteral(" and ") + x + QStringLiteral(" = ") +
                         (TextTypes.contains(QLatin1Char('[') + type + QLatin1Char(']')) ? QuotedSql(key) : key);
        }
        run.Statements += QStringLiteral("delete from ") + *name + QStringLiteral(" where ") + condition.mid(4) +
                          QLatin1Char('\r');
    }
    run.Statements += header;
    WriteSysLog(*proxy, number, QStringLiteral(u"删除"), 0, key);
    return true;
}
