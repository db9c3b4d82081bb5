// "MRPDelete" (see MrpDelete.h).
#include "rules/MrpDelete.h"

#include "rules/ModuleDeleteRules.h"
#include "rules/RuleCommands.h"
#include "rules/RuleHost.h"

#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "engine/MetadataLookups.h"
#include "protocol/SqlQuote.h"

namespace {

// Each bracketed name is a data type whose key column takes the key as a quoted literal; other
// types take it bare. The type is wrapped in brackets before the lookup so only a whole name
// matches: "DateTime" becomes "[DateTime]" and is found, while an empty type gives "[]", which is
// not found, so the key goes in bare.
const QString TextTypes = QStringLiteral("[String],[ComboBox],[DateTime],[LookUP],[uniqueidentifier]");

// Lists the module's table names by entry table type. The header type gives FTableName and the
// line types give FCdss, FCdss2 or FCdss3, the last two only when enabled. Entries that match no
// case give a null AA, which the outer query drops.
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

// Reads one row in place without moving the dataset's cursor, and is empty when the dataset has no
// such column.
QString Text(const vk::DataSet &d, vk::Bookmark row, const QString &column)
{
    const vk::Field *f = d.findField(column);
    return f ? d.valueAt(row, f->index()).toString() : QString();
}

} // namespace

bool MRPDelete(RuleRun &run, const QString &)
{
    // Each early return is true, so the caller's run goes on without MRP statements when there is
    // no server, no positive MRPFID, or no loadable module definitions.
    TKQW *proxy = run.Host ? run.Host->Server() : nullptr;
    const vk::Field *mrp = run.Definitions ? run.Definitions->findField(QStringLiteral("MRPFID")) : nullptr;
    if (!proxy || !mrp || run.Definitions->isEmpty() || mrp->asInteger() <= 0)
        return true;
    const QString fid = QString::number(mrp->asInteger());
    vk::DataSet d;
    if (!LoadModuleDefinitions(*proxy, fid, d))
        return true;
    const std::vector<vk::Bookmark> rows = d.allRows();
    // The module number for the action-log row comes from the first definition row.
    const QString number = Text(d, rows.front(), QStringLiteral("FNumber"));
    // A refusal there has shown its message; this run goes on.
    RunDeleteRulesOf(run, d, run.Key);
    const QStringList tables = proxy->GetList(TablesSql(fid)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    const QString key = run.Key;
    QString header;
    // The tables are walked from last to first. The header's delete is held in header rather than
    // appended, so it lands after every line-table delete.
    for (auto name = tables.crbegin(); name != tables.crend(); ++name) {
        vk::Bookmark row;
        // A table with no definition row of that FTableName gives an invalid bookmark and is
        // skipped.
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
        // An empty master or "Ds1" means the header, whose key fields sit in the type's own
        // MasterField column. Otherwise the column is "FC" + master + "MasterField": master "Cdss"
        // reads "FCCdssMasterField".
        const QString master = Text(d, row, tt + QStringLiteral("Master"));
        const QString masters = master.isEmpty() || master == QLatin1String("Ds1")
                                    ? Text(d, row, tt + QStringLiteral("MasterField"))
                                    : Text(d, row, QStringLiteral("FC") + master + QStringLiteral("MasterField"));
        const QStringList details = Text(d, row, tt + QStringLiteral("IndexField")).split(QLatin1Char(';'));
        QString condition;
        qsizetype i = 0;
        // The master fields are only counted. Each is paired with the index field at the same
        // position, and pairing stops at the shorter list. Every condition compares to the run's
        // key.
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
        // mid(4) drops the leading " and": " and FID = 'k'" becomes " FID = 'k'".
        run.Statements +=
            QStringLiteral("delete from ") + *name + QStringLiteral(" where ") + condition.mid(4) + QLatin1Char('\r');
    }
    // header is empty when no table had the header type, and then nothing is appended.
    run.Statements += header;
    WriteSysLog(*proxy, number, QStringLiteral(u"删除"), 0, key);
    return true;
}
