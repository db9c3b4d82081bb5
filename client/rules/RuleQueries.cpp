// Shared pieces of the rule commands.
#include "rules/RuleQueries.h"

#include "rules/RuleCommands.h"
#include "engine/DefinitionMemo.h"
#include "rules/RuleHost.h"

#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "dataset/Packet.h"
#include "engine/MetadataLookups.h"
#include "protocol/SqlQuote.h"

#include <stdexcept>

// The default is the program-wide proxy; a host with its own server overrides this.
TKQW *RuleHost::Server()
{
    return ServerProxy;
}

namespace {

// Throws rather than returning, so every server question below fails by exception when the run has
// no host or its host no server.
TKQW &ServerOf(RuleRun &run)
{
    TKQW *server = run.Host ? run.Host->Server() : nullptr;
    if (!server)
        throw std::runtime_error("no server connection");
    return *server;
}

} // namespace

QString Key(const QString &params, const char *key)
{
    return GetParamValue(params, QLatin1StringView(key));
}

// A "/" is appended before splitting and the last item dropped: "a/b" gives [a, b], "" gives [""],
// and "a/" gives [a, ""].
QStringList ListItems(const QString &list)
{
    QStringList items = QString(list + QLatin1Char('/')).split(QLatin1Char('/'));
    items.removeLast();
    return items;
}

QString ItemAt(const QStringList &items, qsizetype i)
{
    return i < items.size() ? items[i] : QString();
}

QString QuotedKey(const RuleRun &run)
{
    return QuotedSql(run.Key);
}

QString TableOf(RuleRun &run, const QString &module, const QString &tableType)
{
    return GetModuleTableName(ServerOf(run), module, tableType);
}

QString TableOfFid(RuleRun &run, int fid, const QString &tableType)
{
    return GetModuleTableNameByFID(ServerOf(run), fid, tableType);
}

// A failed call and an empty answer both give 0, and so does a non-numeric answer, through toInt.
int ModuleFid(RuleRun &run, const QString &module)
{
    const auto fid = AskValue(run, DBNAME,
                              QStringLiteral("SELECT FID FROM TClassBill WHERE (FNumber = N") + QuotedSql(module) +
                                  QLatin1Char(')'));
    return fid ? fid->toInt() : 0;
}

// Any value of which other than 0 reads AfterSave.
QString ModuleRuleText(RuleRun &run, int fid, int which)
{
    const auto text =
        AskValue(run, DBNAME,
                 QStringLiteral("SELECT ") + (which == 0 ? QStringLiteral("BeforeSave") : QStringLiteral("AfterSave")) +
                     QStringLiteral(" FROM TClassBill WHERE FID=") + QString::number(fid));
    return text ? *text : QString();
}

// A missing column gives an empty text through value(), and both texts are trimmed.
ModuleRules ModuleRuleTexts(RuleRun &run, int fid)
{
    const auto rows = AskDefinitionRows(
        run, DBNAME, QStringLiteral("SELECT BeforeSave, AfterSave FROM TClassBill WHERE FID=") + QString::number(fid));
    if (!rows || rows->isEmpty())
        return {};
    const QStringList &row = rows->front();
    return {row.value(0).trimmed(), row.value(1).trimmed()};
}

std::optional<QList<QStringList>> AskRows(RuleRun &run, const QString &database, const QString &sql)
{
    // A packet that is not bytes counts as a failed call. Null cells become empty texts, so Null
    // and "" read alike.
    const vk::Variant packet = ServerOf(run).OpenDataDB(database, sql);
    if (!packet.isBytes())
        return std::nullopt;
    const vk::Packet loaded = vk::readPacket(packet.toBytes());
    QList<QStringList> rows;
    for (const vk::PacketRow &row : loaded.rows) {
        QStringList texts;
        for (const vk::Variant &v : row.values)
            texts << (v.isNullOrUnassigned() ? QString() : v.toString());
        rows << texts;
    }
    return rows;
}

std::optional<QList<QStringList>> AskDefinitionRows(RuleRun &run, const QString &database, const QString &sql)
{
    const std::shared_ptr<DefinitionMemo> memo = run.Host ? run.Host->Definitions() : nullptr;
    // A kept answer returns without asking the server. Only successful answers are kept, so a
    // failed call is asked again next time.
    if (memo)
        if (auto kept = memo->rows(database, sql))
            return kept;
    auto rows = AskRows(run, database, sql);
    if (memo && rows)
        memo->keepRows(database, sql, *rows);
    return rows;
}

std::optional<QString> AskValue(RuleRun &run, const QString &database, const QString &sql)
{
    const auto rows = AskRows(run, database, sql);
    if (!rows)
        return std::nullopt;
    // An answer with no rows or no columns gives "", not nothing, so callers can tell it from a
    // failed call.
    return rows->isEmpty() || rows->front().isEmpty() ? QString() : rows->front().front().trimmed();
}

std::optional<QStringList> AskColumn(RuleRun &run, const QString &database, const QString &sql)
{
    const auto rows = AskRows(run, database, sql);
    if (!rows)
        return std::nullopt;
    QStringList column;
    for (const QStringList &row : *rows)
        column << row.value(0);
    return column;
}

// Reads the copy's current row, which Run places on the first row.
QString DefinitionText(RuleRun &run, const QString &column)
{
    vk::DataSet *copy = run.Definitions;
    if (!copy || !copy->active() || copy->isEmpty())
        return {};
    const vk::Field *f = copy->findField(column);
    return f && !f->isNull() ? f->asString() : QString();
}

// Nothing when the copy is inactive or lacks FTableType or FFiled. A match with no FFiledDesc
// column gives "". An empty tableType matches any type.
std::optional<QString> DefinitionCaption(RuleRun &run, const QString &tableType, const QString &field)
{
    vk::DataSet *copy = run.Definitions;
    if (!copy || !copy->active())
        return std::nullopt;
    const vk::Field *type = copy->findField(QStringLiteral("FTableType"));
    const vk::Field *name = copy->findField(QStringLiteral("FFiled"));
    const vk::Field *desc = copy->findField(QStringLiteral("FFiledDesc"));
    if (!type || !name)
        return std::nullopt;
    // The rows as the copy's cursor walks them, read in place: the copy is never edited, so a
    // row's value is its field's there, and the cursor need not move and come back.
    const auto text = [copy](vk::Bookmark row, const vk::Field *f) {
        return copy->valueAt(row, f->index()).toString();
    };
    for (int i = 0, count = copy->recordCount(); i < count; ++i) {
        const vk::Bookmark row = copy->rowAt(i);
        if (text(row, name).compare(field, Qt::CaseInsensitive) == 0 &&
            (tableType.isEmpty() || text(row, type).compare(tableType, Qt::CaseInsensitive) == 0))
            return desc ? text(row, desc) : QString();
    }
    return std::nullopt;
}

void AddStatement(RuleRun &run, const QString &statement)
{
    run.Statements += statement + QLatin1Char('\r');
}

QString RefuseIfAny(const QString &table, const QString &condition, const QString &refusal)
{
    // Severity 16 makes RAISERROR fail the batch with the refusal text, so the check and the
    // statements go together or not at all.
    return QStringLiteral("IF EXISTS (SELECT 1 FROM ") + table + QStringLiteral(" WHERE ") + condition +
           QStringLiteral(") RAISERROR(N") + QuotedSql(refusal) + QStringLiteral(",16,1)");
}

// Returns false so a handler can end with return RefuseUnanswered(...); Dispatch then shows
// run.Refusal.
bool RefuseUnanswered(RuleRun &run, const QString &command)
{
    run.Refusal = QStringLiteral(u"检查“%1”没有得到服务器的回答，不能%2！").arg(command, run.Action);
    return false;
}
