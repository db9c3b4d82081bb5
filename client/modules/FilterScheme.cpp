// Reading, adding and deleting a user's filter schemes through the proxy.
#include "modules/FilterScheme.h"

#include "connection/LoginContext.h"
#include "dataset/Packet.h"
#include "definitions/DefRow.h"
#include "serverapi/IKQW.h"
#include "protocol/SqlQuote.h"
#include "runtime/ShellCaches.h"
#include "protocol/SqlBatch.h"

#include <algorithm>

namespace {

// Turns a proxy answer into a packet. Anything but bytes, or bytes that fail to read, gives an
// empty packet, so callers see no rows instead of an exception.
vk::Packet schemePacket(const vk::Variant &v)
{
    try {
        return v.isBytes() ? vk::readPacket(v.toBytes()) : vk::Packet{};
    } catch (const std::exception &) {
        return {};
    }
}

QString schemeText(const vk::Packet &p, const vk::PacketRow &r, const char *field)
{
    const int i = p.fieldIndex(QString::fromLatin1(field));
    // A column the packet lacks gives an empty text.
    return i < 0 ? QString() : r.values.value(i).toString();
}

std::vector<CaseScheme> readSchemes(IKQW &proxy, const QString &sql)
{
    const vk::Packet p = schemePacket(proxy.OpenDataDB(COMPANIES, sql));
    std::vector<CaseScheme> out;
    // An ID that is not a number turns into 0.
    for (const vk::PacketRow &r : p.rows)
        out.push_back({schemeText(p, r, "ID").toInt(), schemeText(p, r, "CaseName")});
    // stable_sort keeps the server's order among equal IDs.
    std::stable_sort(out.begin(), out.end(), [](const CaseScheme &a, const CaseScheme &b) { return a.id < b.id; });
    return out;
}

} // namespace

QString SchemeListSql(const QString &moduleNumber, const QString &user)
{
    return QStringLiteral("select * from TModCase where Module=") + QuotedSql(moduleNumber) +
           QStringLiteral(" and UserID=") + QuotedSql(user);
}

QString SchemeInsertSql(const QString &moduleNumber, const QString &name, const QString &user)
{
    return QStringLiteral("INSERT INTO TModCase (Module, CaseName, UserID) VALUES( ") + QuotedSql(moduleNumber) +
           QStringLiteral(", ") + QuotedSql(name) + QLatin1Char(',') + QuotedSql(user) + QLatin1Char(')');
}

QString SchemeRowsSql(int schemeId)
{
    // The ID goes in as a number, so it needs no quoting.
    return QStringLiteral("select * from TModCaseEntry where [ID]=") + QString::number(schemeId);
}

QStringList SchemeDeleteSql(int schemeId)
{
    // The condition rows are deleted before their scheme row.
    return {QStringLiteral("Delete from TModCaseEntry where [ID]=") + QString::number(schemeId),
            QStringLiteral("Delete from TModCase where [ID]=") + QString::number(schemeId)};
}

QString CaseFieldsSql(const QString &moduleNumber)
{
    // FFiled comes out as "type operand", the form FilterWhere splits at the first blank. Select
    // fields become "String " plus the display field. Plain fields become their data type and
    // table.field. Lookup fields become "String T" plus the lookup table's ID and the field name,
    // a dot and the display field: ID 12, FUnit and FName give "String T12FUnit.FName". Only
    // fields with FIsList=1 are read.
    return QStringLiteral(
               "SELECT CASE WHEN FDataType='Select' THEN 'String ' + TClassBillEntry.FDisplayFiled WHEN "
               "TClassBillEntry.FLookUpTableID IS NULL THEN FDataType+' ' + "
               "TClassBillEntry.FTableType+'.'+TClassBillEntry.FFiled ELSE 'String T' + CONVERT(varchar(6), "
               "TClassBillEntry.FLookUpTableID) +TClassBillEntry.FFiled+ '.' + TClassBillEntry.FDisplayFiled END AS "
               "FFiled, TClassBillEntry.FFiledDesc FROM TClassBill INNER JOIN  TClassBillEntry ON TClassBill.FID = "
               "TClassBillEntry.FID WHERE TClassBillEntry.FIsList=1 And TClassBill.FNumber =") +
           QuotedSql(moduleNumber);
}

std::vector<CaseScheme> ReadSchemes(IKQW &proxy, const QString &moduleNumber, const QString &user)
{
    return readSchemes(proxy, SchemeListSql(moduleNumber, user));
}

std::vector<CaseScheme> ReadSchemesMakingDefault(IKQW &proxy, const QString &moduleNumber, const QString &user)
{
    std::vector<CaseScheme> schemes = ReadSchemes(proxy, moduleNumber, user);
    if (!schemes.empty())
        return schemes;
    // A failed insert leaves the dialog without schemes; conditions can still be typed.
    InsertScheme(proxy, moduleNumber, DefaultSchemeName, user);
    // The read after the insert carries a leading blank, so its statement text differs from the
    // first read's.
    return readSchemes(proxy, QLatin1Char(' ') + SchemeListSql(moduleNumber, user));
}

SchemeSave InsertScheme(IKQW &proxy, const QString &moduleNumber, const QString &name, const QString &user)
{
    const QString taken = QStringLiteral("SELECT 1 FROM TModCase WHERE Module=") + QuotedSql(moduleNumber) +
                          QStringLiteral(" AND UserID=") + QuotedSql(user) + QStringLiteral(" AND CaseName=") +
                          QuotedSql(name);
    // The batch answers 0 when the name is taken. When the row goes in, it answers @@ROWCOUNT, 1
    // on a normal insert.
    const vk::Variant added = proxy.GetVarDB(
        COMPANIES,
        TransactionBatch({QStringLiteral("IF EXISTS (") + taken + QStringLiteral(") SELECT 0 ELSE BEGIN ") +
                          SchemeInsertSql(moduleNumber, name, user) + QStringLiteral(" SELECT @@ROWCOUNT END")}));
    // A null or unassigned answer counts as refused.
    if (added.isNullOrUnassigned())
        return SchemeSave::Refused;
    return added.toInt() > 0 ? SchemeSave::Saved : SchemeSave::NameTaken;
}

bool DeleteScheme(IKQW &proxy, int schemeId)
{
    bool ok = true;
    for (const QString &sql : SchemeDeleteSql(schemeId))
        ok = proxy.ExecSQLDB(COMPANIES, sql) && ok;
    return ok;
}

std::vector<CaseField> ReadCaseFields(IKQW &proxy, const QString &moduleNumber)
{
    // The list fields are part of the module's definition: read once, kept with the list
    // definition until publishing empties that cache. An empty answer is asked again.
    const QString key = QStringLiteral("CaseFields:") + moduleNumber;
    const std::shared_ptr<ShellCaches> caches = Caches;
    QString sql = CaseFieldsSql(moduleNumber);
    vk::Variant rows;
    if (caches)
        caches->ListDefCache.GetKeyData(key, sql, rows);
    // Whatever the cache gives counts as a hit only when it is bytes; anything else is read again.
    const bool cached = rows.isBytes();
    // A miss reads from DBNAME, not from COMPANIES where the schemes are kept.
    if (!cached)
        rows = proxy.OpenDataDB(DBNAME, CaseFieldsSql(moduleNumber));
    const vk::Packet p = schemePacket(rows);
    if (caches && !cached && !p.rows.empty())
        caches->ListDefCache.PutKeyData(key, rows, CaseFieldsSql(moduleNumber));
    std::vector<CaseField> out;
    for (const vk::PacketRow &r : p.rows) {
        const QString fieldText = schemeText(p, r, "FFiled");
        // Rows with no field text are left out.
        if (!fieldText.isEmpty())
            out.push_back({fieldText, schemeText(p, r, "FFiledDesc")});
    }
    return out;
}
