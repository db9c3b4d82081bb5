// A bill number handed to two open bills (see BillNumberRedraw.h).
#include "bills/BillNumberRedraw.h"

#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "protocol/SqlQuote.h"

namespace {

// Reads a column of one definition row. A column the dataset lacks gives "", which matches no test
// below.
QString Text(vk::DataSet &ds, vk::Bookmark row, const char *column)
{
    const vk::Field *f = ds.findField(QString::fromLatin1(column));
    return f ? ds.valueAt(row, f->index()).toString() : QString();
}

// The FROM/WHERE tail shared by the count and the guard: rows of `table` whose number field equals
// the quoted number. A key condition adds AND NOT (…) to leave the bill itself out; an empty one
// leaves nothing out, so the bill's own row counts too.
QString OthersOf(const QString &table, const DrawnNumber &n, const QString &keyCondition)
{
    QString where =
        QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE ") + n.field + QLatin1Char('=') + QuotedSql(n.number);
    if (!keyCondition.isEmpty())
        where += QStringLiteral(" AND NOT (") + keyCondition + QLatin1Char(')');
    return where;
}

} // namespace

DrawnNumber NumberField(vk::DataSet *cds, vk::DataSet &header)
{
    DrawnNumber n;
    // No definition, or a closed dataset, gives an empty field, which means the module draws no
    // number.
    if (!cds || !cds->active() || !header.active())
        return n;
    QString dateField;
    // Only header-table rows (FTableType "FTableName") are examined. When several rows match, the
    // last one wins.
    for (const vk::Bookmark row : cds->allRows()) {
        if (Text(*cds, row, "FTableType") != QLatin1String("FTableName"))
            continue;
        const QString field = Text(*cds, row, "FFiled");
        // A default that starts with GetBillNo( marks the number field. A field whose
        // DBLookupComboboxEhUpdateData calls GetBillNo( is taken as the date.
        if (Text(*cds, row, "Fdefault").trimmed().startsWith(QLatin1String("GetBillNo(")))
            n.field = field;
        if (Text(*cds, row, "DBLookupComboboxEhUpdateData").contains(QLatin1String("GetBillNo(")))
            dateField = field;
    }
    const vk::Field *number = n.field.isEmpty() ? nullptr : header.findField(n.field);
    n.number = number ? number->asString() : QString();
    // An empty number clears the field as well, so the caller finds nothing to draw again even
    // when the module has a number field.
    if (n.number.isEmpty())
        return {};
    // A null date leaves dateText "", which stands for today's date.
    if (const vk::Field *date = dateField.isEmpty() ? nullptr : header.findField(dateField); date && !date->isNull())
        n.dateText = date->value().toDate().toString(QStringLiteral("yyyy-MM-dd"));
    return n;
}

bool NumberStoredElsewhere(TKQW &proxy, const QString &database, const QString &table, const DrawnNumber &n,
                           const QString &keyCondition)
{
    const vk::Variant count =
        proxy.GetVarDB(database, QStringLiteral("SELECT COUNT(*)") + OthersOf(table, n, keyCondition));
    // A null answer, or text that toInt cannot read, gives 0, so a failed count reads as "not
    // stored elsewhere".
    return !count.isNullOrUnassigned() && count.toString().trimmed().toInt() > 0;
}

QString DrawBillNo(TKQW &proxy, const QString &module, const QString &dateText)
{
    // Calls GetBillNo in the UseCOMPANIES database with the database name, module, user and date,
    // each quoted. An empty date is passed as an empty quoted string.
    const vk::Variant number =
        proxy.GetVar(QLatin1Char('[') + UseCOMPANIES + QStringLiteral("].[dbo].[GetBillNo] ") + QuotedSql(DBNAME) +
                     QLatin1Char(',') + QuotedSql(module) + QLatin1Char(',') + QuotedSql(VkUser) + QLatin1Char(',') +
                     QuotedSql(dateText));
    return number.isNullOrUnassigned() ? QString() : number.toString();
}

QString NumberTakenGuard(const QString &table, const DrawnNumber &n, const QString &keyCondition)
{
    // The RAISERROR with severity 16 raises an error in the batch when another row holds the
    // number at save time.
    return QStringLiteral("IF EXISTS (SELECT 1") + OthersOf(table, n, keyCondition) +
           QStringLiteral(") RAISERROR(N'本参数重复不可使用！',16,1)");
}
