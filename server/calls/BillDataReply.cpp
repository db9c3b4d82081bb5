// The combined bill-data call: in one round trip the module row, the
// definition (unless the client holds it), the user's grid settings, the
// lookup tables the client does not hold fresh and the open bill's detail
// rows, each listed by the exact statement text the client composes.
#include "calls/Handlers.h"
#include "calls/PacketMapping.h"

#include "definitions/BillDataSql.h"
#include "protocol/VarPacket.h"
#include "protocol/WireKeys.h"
#include "protocol/WireWords.h"
#include "protocol/XorHex.h"
#include "text/Gb18030.h"

#include <QSet>

#include <list>

namespace appserver::calls {

namespace {

using namespace zelvo::defs;

class Reply {
public:
    explicit Reply(SessionPool::Lease &lease)
        : lease_(lease)
    {}

    // Runs a statement and lists it; a statement that fails is left out (the
    // client then asks for it directly). Only a result whose rows the server reads itself
    // (`readRows`) keeps them as values; the others go straight into their packets.
    const tsql::ResultSet *add(const QString &sql, const QString &database, bool listed = true, bool readRows = false)
    {
        if (texts_.contains(sql, Qt::CaseInsensitive))
            return nullptr;
        results_.push_back(readRows ? RunSql(lease_, sql, database) : RunSqlForPacket(lease_, sql, database));
        const tsql::BatchResult &result = results_.back();
        if (!result.ok || result.resultSets.empty())
            return nullptr;
        if (listed) {
            texts_ << sql;
            // Deflated as the single reads are: the best level costs more than the round trips saved.
            const auto packed = CompressedPacketOf(result.resultSets.front());
            packets_ << (packed ? vk::Variant::fromBytes(*packed) : vk::Variant());
        }
        return &result.resultSets.front();
    }

    QByteArray text() const
    {
        QByteArray array;
        EncodeVarArray(vk::Variant::array(packets_), array);
        using namespace WireWord;
        return TableListOpen + XorHexEncode(vk::toGb18030(texts_.join(QStringLiteral("\r\n"))), WireKey::TableList) +
               TableListClose + DataOpen + array + DataClose;
    }

private:
    SessionPool::Lease &lease_;
    std::list<tsql::BatchResult> results_;
    QStringList texts_;
    vk::VariantList packets_;
};

// The definition rows by column name.
class Rows {
public:
    explicit Rows(const tsql::ResultSet &rs)
        : rs_(rs)
    {}
    int size() const { return static_cast<int>(rs_.rows.size()); }
    QString text(int row, const QString &column) const
    {
        for (size_t i = 0; i < rs_.columns.size(); ++i)
            if (rs_.columns[i].name.compare(column, Qt::CaseInsensitive) == 0) {
                const tsql::Value &v = rs_.rows[row][i];
                return v.isNull() ? QString() : v.toString();
            }
        return {};
    }
    bool flag(int row, const QString &column) const
    {
        const QString t = text(row, column).trimmed();
        return t == QLatin1String("1") || t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    }

private:
    const tsql::ResultSet &rs_;
};

// The detail loads of the key chain whose top level links by the bill's VKI.
void AddDetails(Reply &reply, const Rows &rows, const QString &company, const QString &key)
{
    QSet<QString> seen;
    for (int r = 0; r < rows.size(); ++r) {
        const QString type = rows.text(r, QStringLiteral("FTableType"));
        if (!type.startsWith(QLatin1String("FCdss")) || seen.contains(type))
            continue;
        seen.insert(type);
        const QString table = rows.text(r, type);
        if (table.isEmpty() || !rows.flag(r, type + QStringLiteral("Enabled")))
            continue;
        QString level = type;
        QString master = rows.text(r, level + QStringLiteral("Master"));
        if (master.isEmpty())
            continue;
        for (int depth = 0; master != QLatin1String("Ds1") && depth < 6; ++depth) {
            // "Dss2" is the source of "Cdss2", whose grid (and table type) is "FCdss2".
            level = QStringLiteral("FC") + master.left(1).toLower() + master.mid(1);
            master = rows.text(r, level + QStringLiteral("Master"));
        }
        if (master != QLatin1String("Ds1"))
            continue;
        const QString masterField = rows.text(r, level + QStringLiteral("MasterField")).section(QLatin1Char(';'), 0, 0);
        if (masterField.compare(QLatin1String("VKI"), Qt::CaseInsensitive) != 0)
            continue;
        const QString index = rows.text(r, type + QStringLiteral("IndexField"));
        reply.add(DetailLoadQuery(table, DetailLoadCondition(index.section(QLatin1Char(';'), 0, 0), key, index)),
                  company);
    }
}

} // namespace

QByteArray GetBillData(CallState &state, CallContext &call, const ParsedCall &args)
{
    const QString system = args.text("DBNAME");
    const QString company = args.text("COMPANIES");
    if (!PlainDatabaseName(system) || !PlainDatabaseName(company)) {
        state.Log(call, QStringLiteral("bad database name"));
        using namespace WireWord;
        return QByteArray(TableListOpen) + TableListClose + DataOpen + DataClose;
    }
    const QString module = args.text("Moduleid");
    QSet<int> fresh;
    for (const QString &id : args.text("GetFidData").split(QLatin1Char('/'), Qt::SkipEmptyParts))
        fresh.insert(id.toInt());

    auto lease = state.sessions.acquire(call.DNA);
    Reply reply(lease);
    // The record window asks for its own definition and the lookups, nothing of a bill.
    const bool record = args.text("EditDef").compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
    if (!record)
        reply.add(ModuleRowQuery(module), system);
    const bool withDefinition = args.text("GetFidDataList").compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
    const tsql::ResultSet *definition =
        reply.add(record ? EditDefinitionQuery(module) : BillDefinitionQuery(module), system, withDefinition, true);
    if (!record)
        reply.add(BillGridSetingQuery(args.text("VkUser"), module), company);
    if (definition) {
        const Rows rows(*definition);
        for (int r = 0; r < rows.size(); ++r) {
            const int id = rows.text(r, QStringLiteral("FLookUpTableID")).toInt();
            const QString name = rows.text(r, QStringLiteral("FLookUpTableName"));
            const QString type = rows.text(r, QStringLiteral("FDataType"));
            if (id <= 0 || name.isEmpty() || fresh.contains(id) ||
                type.compare(QLatin1String("LookUP"), Qt::CaseInsensitive) != 0)
                continue;
            reply.add(LookupTableQuery(system, id, name, QString()), company);
        }
        if (!record)
            AddDetails(reply, rows, company, args.text("VKI"));
    }
    return reply.text();
}

} // namespace appserver::calls
