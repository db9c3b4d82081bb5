// Module metadata lookups, parameter texts and the action log.
#include "engine/MetadataLookups.h"

#include "engine/DefinitionMemo.h"

#include "protocol/CallText.h"
#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "dataset/Packet.h"
#include "definitions/DefinitionRules.h"
#include "protocol/SqlQuote.h"

#include <QSet>

#include <stdexcept>

// A linear scan that returns the first row matching both keys. The pointer points into rows_, so a
// later replace can move or remove its row, and callers read it at once.
const ModuleTableCache::Row *ModuleTableCache::find(const QString &moduleNumber, const QString &tableType) const
{
    for (const Row &r : rows_)
        if (r.FNumber == moduleNumber && r.FTableType == tableType)
            return &r;
    return nullptr;
}

const ModuleTableCache::Row *ModuleTableCache::find(int fid, const QString &tableType) const
{
    for (const Row &r : rows_)
        if (r.FID == fid && r.FTableType == tableType)
            return &r;
    return nullptr;
}

// Each fetched row first removes any cached row with the same FID, number and type, then all
// fetched rows are appended. For example, a cached (7,"M1","A","T1") and a fetched
// (7,"M1","A","T2") leave only the T2 row.
void ModuleTableCache::replace(const QList<Row> &fetched)
{
    for (const Row &f : fetched)
        rows_.removeIf(
            [&](const Row &r) { return r.FID == f.FID && r.FNumber == f.FNumber && r.FTableType == f.FTableType; });
    rows_.append(fetched);
}

namespace {
// The first "Key:" found by its colon: a parameter text holds few colons, and a search for one
// skips ahead far faster than a search for the whole key does.
template <typename KeyView>
QString ParamValue(const QString &Text, KeyView Key)
{
    // The search for a colon starts at Key.size(), so every colon checked has room for the key
    // before it and colon - size is never negative. For example, with Text "Mode:Edit,Key:5," and
    // Key "Key", the colon at 4 is preceded by "ode" and skipped. The colon at 13 is preceded by
    // "Key", so the value runs from 14 to the comma at 15 and the result is "5".
    const QStringView text(Text);
    const qsizetype size = Key.size();
    for (qsizetype colon = text.indexOf(QLatin1Char(':'), size); colon >= 0;
         colon = text.indexOf(QLatin1Char(':'), colon + 1)) {
        if (text.sliced(colon - size, size) != Key)
            continue;
        const qsizetype from = colon + 1;
        const qsizetype comma = text.indexOf(QLatin1Char(','), from);
        return comma < 0 ? QString() : Text.mid(from, comma - from);
    }
    return {};
}
} // namespace

QString GetParamValue(const QString &Text, const QString &Key)
{
    return ParamValue(Text, QStringView(Key));
}

QString GetParamValue(const QString &Text, QLatin1StringView Key)
{
    return ParamValue(Text, Key);
}

// An empty Old returns Source unchanged, since searching for it would match at 0 on every pass.
// When New holds Old, QString::replace makes one pass that does not rescan the text it inserted.
QString ReplaceAllStr(const QString &Source, const QString &Old, const QString &New)
{
    if (Old.isEmpty())
        return Source;
    QString out = Source;
    if (New.contains(Old))
        return out.replace(Old, New);
    // A replacement can form a new Old with the text around it, which the next
    // search from the start finds too; the bound stops pathological pairs.
    const qsizetype bound = 4 * (Source.size() + 4);
    qsizetype done = 0;
    // done counts replacements, and occurrences left when it reaches the bound stay in the text.
    // For example, "aab" with Old "ab" and New "b" becomes "ab" at index 1, then "b" at index 0.
    // That makes two replacements, well under the bound of 28.
    for (qsizetype at = out.indexOf(Old); at >= 0 && done < bound; at = out.indexOf(Old), ++done)
        out.replace(at, Old.size(), New);
    return out;
}

void ReplaceAllInPlace(QString &Text, const QString &Old, const QString &New)
{
    Text = ReplaceAllStr(Text, Old, New);
}

QString GetTableFieldList(const QString &TableType, const vk::Variant &Definition)
{
    return GetTableFieldList(TableType, vk::readPacket(Definition.toBytes()));
}

namespace {

// A definition row's field added to a ",F1,F2…" list: once, and not for a Select row.
void AddListedField(QString &list, const QString &dataType, const QString &field)
{
    // Every entry in the list is wrapped in commas, because the list starts with "," and each
    // field is followed by one. Searching for ",field," therefore finds whole names only: ",A,B,"
    // holds "B" but not "A,".
    if (dataType == QLatin1String("Select") || dataType == QLatin1String("SelectPrice"))
        return;
    if (!list.contains(QLatin1Char(',') + field + QLatin1Char(',')))
        list += field + QLatin1Char(',');
}

// ",F1,F2…" from definition rows; text(row, column) reads a row's text.
template <typename Rows, typename Text>
QString FieldListOf(const QString &TableType, const Rows &rows, int typeColumn, int dataColumn, int fieldColumn,
                    Text text)
{
    // A missing column gives an empty string, not ",".
    if (typeColumn < 0 || dataColumn < 0 || fieldColumn < 0)
        return {};
    QString list = QStringLiteral(",");
    for (const auto &row : rows)
        if (text(row, typeColumn) == TableType)
            AddListedField(list, text(row, dataColumn), text(row, fieldColumn));
    // The chop drops the trailing comma, so rows A and B give ",A,B". With no matching row, ","
    // chops to an empty string.
    list.chop(1);
    return list;
}

// A ",F1,F2…" list being built as AddListedField builds it. While no name added holds a comma, a
// name without one stands in the list (",F,") exactly when it was added: a set answers. Past
// that, the list itself is searched.
struct ListedFields {
    QString list = QStringLiteral(",");
    QSet<QString> names;
    bool commas = false;

    void add(const QString &dataType, const QString &field)
    {
        if (dataType == QLatin1String("Select") || dataType == QLatin1String("SelectPrice"))
            return;
        const bool comma = field.contains(QLatin1Char(','));
        // Once a name holding a comma is in the list, a plain name can match across it without
        // being in the set. After "x,y", the list ",x,y," holds ",y,", so a later "y" is skipped
        // exactly as AddListedField skips it. From that point only the list search gives the same
        // answer.
        if (commas || comma) {
            if (list.contains(QLatin1Char(',') + field + QLatin1Char(',')))
                return;
        } else if (names.contains(field)) {
            return;
        }
        list += field + QLatin1Char(',');
        names.insert(field);
        commas = commas || comma;
    }
};

// Returns -1 when the field is missing or is not of the Data kind, and the caller then treats the
// columns as absent.
int FieldIndexOf(const vk::DataSet &ds, const QString &name)
{
    const vk::Field *f = ds.findField(name);
    return f && f->fieldKind() == vk::FieldKind::Data ? f->index() : -1;
}

} // namespace

QString GetTableFieldList(const QString &TableType, const vk::Packet &packet)
{
    return FieldListOf(TableType, packet.rows, packet.fieldIndex(QStringLiteral("FTableType")),
                       packet.fieldIndex(QStringLiteral("FDataType")), packet.fieldIndex(QStringLiteral("FFiled")),
                       [](const vk::PacketRow &row, int column) { return row.values[column].toString(); });
}

QHash<QString, QString> GetTableFieldLists(const QStringList &TableTypes, const vk::DataSet &definition)
{
    // Read in place: writing the rows out as a packet and reading it back costs more than the walk.
    // One walk for every type: a row's type is read first, and only a row of an asked type read on.
    QHash<QString, QString> lists;
    // Every asked type is in the result, with an empty list when the dataset is closed, a column
    // is missing or no row has that type.
    for (const QString &type : TableTypes)
        lists.insert(type, QString());
    if (!definition.active())
        return lists;
    const int typeColumn = FieldIndexOf(definition, QStringLiteral("FTableType"));
    const int dataColumn = FieldIndexOf(definition, QStringLiteral("FDataType"));
    const int fieldColumn = FieldIndexOf(definition, QStringLiteral("FFiled"));
    if (typeColumn < 0 || dataColumn < 0 || fieldColumn < 0)
        return lists;
    // One builder is kept per distinct asked type, so a type asked for twice is listed once.
    QHash<QString, ListedFields> building;
    for (auto it = lists.cbegin(); it != lists.cend(); ++it)
        building.insert(it.key(), ListedFields());
    // A row whose type no builder wants is skipped without reading its data or field columns.
    for (const vk::Bookmark row : definition.allRows()) {
        const auto list = building.find(definition.valueAt(row, typeColumn).toString());
        if (list != building.end())
            list->add(definition.valueAt(row, dataColumn).toString(), definition.valueAt(row, fieldColumn).toString());
    }
    for (auto it = building.begin(); it != building.end(); ++it) {
        // This matches FieldListOf: the trailing comma goes, and a type with no rows ends up
        // empty.
        it->list.chop(1);
        lists[it.key()] = std::move(it->list);
    }
    return lists;
}

// Both caches are dropped, and CacheOf creates a new table-name cache on the next lookup.
void ClearModuleTableCache(TKQW &Proxy)
{
    Proxy.TableNameCache.reset();
    Proxy.DefinitionCache.reset();
}

namespace {

// The cache is created on first use and shared through the proxy's pointer.
ModuleTableCache &CacheOf(TKQW &proxy)
{
    if (!proxy.TableNameCache)
        proxy.TableNameCache = std::make_shared<ModuleTableCache>();
    return *proxy.TableNameCache;
}

// One query for the seven table types of a module.
QList<ModuleTableCache::Row> FetchModule(TKQW &proxy, const QString &condition)
{
    // One select per type is joined with union all, and each select tags its row with the type's
    // name and reads that type's column as TabValue. The Convert to varchar(80) gives every branch
    // the same column types.
    QString sql;
    for (const QString &type : zelvo::defs::TableTypes()) {
        if (!sql.isEmpty())
            sql += QStringLiteral(" union all ");
        sql += QStringLiteral("select FID,FNumber,Convert(varchar(80),'") + type +
               QStringLiteral("') AS FTableType,Convert(varchar(80),") + type +
               QStringLiteral(") AS TabValue from TClassBill where ") + condition;
    }
    const vk::Variant reply = proxy.OpenDataDB(DBNAME, sql);
    // A reply that is not bytes raises here. GetModuleTableName lets the exception through, while
    // GetModuleTableFID turns it into 0.
    if (!reply.isBytes())
        throw std::runtime_error("the module's table names could not be read");
    const vk::Packet packet = vk::readPacket(reply.toBytes());
    QList<ModuleTableCache::Row> rows;
    // Columns are read by position as FID, FNumber, FTableType and TabValue, in the order of the
    // select.
    for (const vk::PacketRow &r : packet.rows)
        rows.append({r.values.value(0).toInt(), r.values.value(1).toString(), r.values.value(2).toString(),
                     r.values.value(3).toString()});
    return rows;
}

// The rows fetched for a module that lacks the table type answer its master table.
QString MasterOf(const QList<ModuleTableCache::Row> &fetched)
{
    // The first row of the reply, or an empty string when the number or FID matched no module.
    return fetched.isEmpty() ? QString() : fetched.first().TabValue;
}

} // namespace

// On a miss, the whole module is fetched and cached, then the lookup is tried again. A type that
// the query never returns refetches the module on every call.
QString GetModuleTableName(TKQW &Proxy, const QString &ModuleNumber, const QString &TableType)
{
    ModuleTableCache &cache = CacheOf(Proxy);
    if (const auto *row = cache.find(ModuleNumber, TableType))
        return row->TabValue;
    const auto fetched = FetchModule(Proxy, QStringLiteral("FNumber=") + QuotedSql(ModuleNumber));
    cache.replace(fetched);
    if (const auto *row = cache.find(ModuleNumber, TableType))
        return row->TabValue;
    return MasterOf(fetched);
}

QString GetModuleTableNameByFID(TKQW &Proxy, int FID, const QString &TableType)
{
    ModuleTableCache &cache = CacheOf(Proxy);
    if (const auto *row = cache.find(FID, TableType))
        return row->TabValue;
    const auto fetched = FetchModule(Proxy, QStringLiteral("FID=") + QString::number(FID));
    cache.replace(fetched);
    if (const auto *row = cache.find(FID, TableType))
        return row->TabValue;
    // As the lookup by number: the master table of the module, never another module's row.
    return MasterOf(fetched);
}

int GetModuleTableFID(TKQW &Proxy, const QString &ModuleNumber, const QString &TableType)
{
    // Any exception, including the one thrown by FetchModule, yields 0, and so does a module that
    // matched no row.
    try {
        ModuleTableCache &cache = CacheOf(Proxy);
        if (const auto *row = cache.find(ModuleNumber, TableType))
            return row->FID;
        const auto fetched = FetchModule(Proxy, QStringLiteral("FNumber=") + QuotedSql(ModuleNumber));
        cache.replace(fetched);
        if (const auto *row = cache.find(ModuleNumber, TableType))
            return row->FID;
        return fetched.isEmpty() ? 0 : fetched.first().FID;
    } catch (...) {
        return 0;
    }
}

namespace {

// Both rule columns are read in one query through the global proxy with no cache. column 0 picks
// BeforeSave and column 1 picks AfterSave, and the result is empty when the reply is not bytes or
// holds no row.
QString RuleText(int FID, int column)
{
    const vk::Variant reply = ServerProxy->OpenDataDB(
        DBNAME, QStringLiteral("select [BeforeSave],[AfterSave] from TClassBill where FID=") + QString::number(FID));
    if (!reply.isBytes())
        return {};
    const vk::Packet packet = vk::readPacket(reply.toBytes());
    return packet.rows.isEmpty() ? QString() : packet.rows.first().values.value(column).toString();
}

// A null or unassigned value raises with the given message, so an empty stored text still returns
// normally.
QString RequiredText(const vk::Variant &value, const char *what)
{
    if (value.isNull() || value.isUnassigned())
        throw std::runtime_error(what);
    return value.toString();
}

} // namespace

QString GetBeforeSave(int FID)
{
    return RuleText(FID, 0);
}
QString GetAfterSave(int FID)
{
    return RuleText(FID, 1);
}

QString GetModuleNumber(int FID)
{
    return RequiredText(ServerProxy->GetVarDB(DBNAME, QStringLiteral("select FNumber from TClassBill where FID=") +
                                                          QString::number(FID)),
                        "no module with this FID");
}

// Delegates to the proxy overload through the global ServerProxy.
QString GetBillType(const QString &ModuleNumber)
{
    return GetBillType(*ServerProxy, ModuleNumber);
}

QString GetBillType(IKQW &Proxy, const QString &ModuleNumber)
{
    return RequiredText(Proxy.GetVarDB(DBNAME, QStringLiteral("select FBillType from TClassBill where FNumber=") +
                                                   QuotedSql(ModuleNumber)),
                        "no module with this number");
}

bool WriteSysLog(const QString &ModuleID, const QString &RightName, int FID, const QString &Remark)
{
    return WriteSysLog(*ServerProxy, ModuleID, RightName, FID, Remark);
}

// Text values go through QuotedSql while FID is written as a number, and getdate() takes the time
// from the server's clock. The result is ExecSQLDB's own answer.
bool WriteSysLog(TKQW &Proxy, const QString &ModuleID, const QString &RightName, int FID, const QString &Remark)
{
    return Proxy.ExecSQLDB(
        DBNAME,
        QStringLiteral("INSERT INTO sysLog (FModuleID, FUserName, FRightName, FID, FDatetime,FRemark)VALUES (") +
            QuotedSql(ModuleID) + QLatin1Char(',') + QuotedSql(UserName) + QLatin1Char(',') + QuotedSql(RightName) +
            QLatin1Char(',') + QString::number(FID) + QStringLiteral(",getdate(),") + QuotedSql(Remark) +
            QLatin1Char(')'));
}
