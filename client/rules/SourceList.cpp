// The related-documents statement: one part per source kind of this bill's
// lines (upstream) and one per module command that takes lines from this
// module (downstream), joined by UNION ALL under one SELECT DISTINCT.
#include "rules/SourceList.h"

#include "rules/RuleHost.h"
#include "rules/RuleText.h"

#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "dataset/Packet.h"
#include "definitions/BillDataSql.h"
#include "engine/MetadataLookups.h"
#include "protocol/SqlQuote.h"
#include "runtime/ShellCaches.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace {

const QStringList TableTypes{QStringLiteral("FTableName"), QStringLiteral("FCdss"),  QStringLiteral("FCdss2"),
                             QStringLiteral("FCdss3"),     QStringLiteral("FCdss4"), QStringLiteral("FCdss5"),
                             QStringLiteral("FCdss6")};
const QString UpdateSrurce = QStringLiteral("UpdateSrurce(");
const QString ListMod = QStringLiteral("SrurceListMod:");
const QString ListFilter = QStringLiteral("SrurceListMFilter:");

// A refused statement ends the whole list.
struct Refused : std::runtime_error {
    Refused()
        : std::runtime_error("a related-documents statement was refused")
    {}
};

using Row = QHash<QString, QString>; // column (lower case) -> text

QString Value(const Row &row, const QString &column)
{
    return row.value(column.toLower());
}

QList<Row> RowsOf(const vk::Variant &packet)
{
    if (!packet.isBytes())
        throw Refused();
    const vk::Packet loaded = vk::readPacket(packet.toBytes());
    QList<Row> rows;
    for (const vk::PacketRow &r : loaded.rows) {
        Row row;
        for (int i = 0; i < loaded.fields.size() && i < r.values.size(); ++i)
            row.insert(loaded.fields[i].name.toLower(),
                       r.values[i].isNullOrUnassigned() ? QString() : r.values[i].toString());
        rows << row;
    }
    return rows;
}

// A module's columns (from any definition row) and its header fields.
struct Definition {
    Row module;
    QSet<QString> headerFields; // lower case
    QString Table(const QString &tableType) const { return Value(module, tableType).trimmed(); }
    bool valid() const { return !module.isEmpty(); }
};

// The caches hand out the packet they hold, so the same buffer usually answers.
bool SameBytes(const QByteArray &a, const QByteArray &b)
{
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

// What a definition packet reads as, kept by name beside the packet it was
// read from: the cached packets come back unchanged on every list, and
// reading them again cost more than the list's own select.
template <class T>
class ReadPackets {
public:
    template <class Read>
    std::shared_ptr<const T> Get(const QString &name, const QByteArray &bytes, Read read)
    {
        {
            std::lock_guard guard(lock_);
            if (const auto it = read_.constFind(name); it != read_.cend() && SameBytes(it->first, bytes))
                return it->second;
        }
        auto value = std::make_shared<const T>(read(bytes));
        std::lock_guard guard(lock_);
        read_.insert(name, qMakePair(bytes, value));
        return value;
    }

private:
    std::mutex lock_;
    QHash<QString, QPair<QByteArray, std::shared_ptr<const T>>> read_;
};

ReadPackets<QList<Row>> &ReadRows()
{
    static ReadPackets<QList<Row>> rows;
    return rows;
}

ReadPackets<Definition> &ReadDefinitions()
{
    static ReadPackets<Definition> definitions;
    return definitions;
}

// The value after "Word:" up to the next ";", or empty.
QString WordValue(const QString &text, const QString &word)
{
    const qsizetype at = text.indexOf(word);
    if (at < 0)
        return {};
    const qsizetype from = at + word.size();
    const qsizetype end = text.indexOf(QLatin1Char(';'), from);
    return (end < 0 ? QString() : text.mid(from, end - from)).trimmed();
}

// What an "UpdateSrurce(" command names.
struct SourceCommand {
    QString masField; // the lines' field holding their header's key
    QString grid;     // SrurceType's table type ("FCdss")
    QString kindField;
    QString keyField;   // SrurceVKI after the "."
    QString sourceType; // SrurceType as written ("FCdss.FSrurceType")
    QString sourceKey;  // SrurceVKI as written
    QString table;      // SrurceTableName
};

QList<SourceCommand> ReadCommands(const QString &afterSave)
{
    QList<SourceCommand> commands;
    for (const QString &raw : RuleLines(afterSave)) {
        const QString line = raw.trimmed();
        if (!line.startsWith(UpdateSrurce))
            continue;
        QString params = line.mid(UpdateSrurce.size());
        if (const qsizetype end = params.indexOf(QStringLiteral(");")); end >= 0)
            params.truncate(end);
        params += QLatin1Char(',');
        SourceCommand c;
        c.masField = GetParamValue(params, QStringLiteral("BillMASVKI")).trimmed();
        if (c.masField.isEmpty())
            c.masField = QStringLiteral("MASVKI");
        c.sourceType = GetParamValue(params, QStringLiteral("SrurceType")).trimmed();
        c.sourceKey = GetParamValue(params, QStringLiteral("SrurceVKI")).trimmed();
        c.table = GetParamValue(params, QStringLiteral("SrurceTableName")).trimmed();
        const qsizetype dot = c.sourceType.indexOf(QLatin1Char('.'));
        c.grid = c.sourceType.left(dot);
        c.kindField = dot < 0 ? QString() : c.sourceType.mid(dot + 1, 30);
        const qsizetype keyDot = c.sourceKey.indexOf(QLatin1Char('.'));
        c.keyField = keyDot < 0 ? QString() : c.sourceKey.mid(keyDot + 1, 30);
        if (!c.grid.isEmpty() && !c.kindField.isEmpty() && !c.keyField.isEmpty() && !c.table.isEmpty())
            commands << c;
    }
    return commands;
}

// The commands of a rule text, read once per text: every list reads the same few texts.
QList<SourceCommand> CommandsOf(const QString &afterSave)
{
    static std::mutex lock;
    static QHash<QString, QList<SourceCommand>> read;
    {
        std::lock_guard guard(lock);
        if (const auto it = read.constFind(afterSave); it != read.cend())
            return *it;
    }
    QList<SourceCommand> commands = ReadCommands(afterSave);
    std::lock_guard guard(lock);
    if (read.size() >= 256) // texts of modules published since
        read.clear();
    read.insert(afterSave, commands);
    return commands;
}

// A LIKE pattern that finds the text anywhere, its wildcard characters taken
// literally ("!" escapes).
QString LikeAnywhere(const QString &prefix, const QString &text, const QString &suffix)
{
    QString escaped;
    for (const QChar c : QString(prefix + text + suffix)) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('[') || c == QLatin1Char('!'))
            escaped += QLatin1Char('!');
        escaped += c;
    }
    return QuotedSql(QLatin1Char('%') + escaped + QLatin1Char('%')) + QStringLiteral(" ESCAPE '!'");
}

// The source kind and key of a window's lines, in line order.
using KindKeys = QList<QPair<QString, QString>>;

// The window as it was when asked: its definition row and, for each command
// whose grid the window shows, its lines' kinds and keys (no more is read).
struct WindowCopy {
    Row module;                       // this module's columns from "CDS"
    QHash<QString, KindKeys> sources; // by SourceKey()
    bool operator==(const WindowCopy &) const = default;
};

QString SourceKey(const SourceCommand &c)
{
    return c.grid + QLatin1Char('|') + c.kindField + QLatin1Char('|') + c.keyField;
}

// The kinds and keys of the lines; none when either column is missing.
KindKeys KindKeysOf(const vk::DataSet &lines, const SourceCommand &c)
{
    KindKeys out;
    const vk::Field *kindField = lines.findField(c.kindField);
    const vk::Field *keyField = lines.findField(c.keyField);
    // Stored columns only, as the lines are saved.
    if (!kindField || !keyField || kindField->fieldKind() != vk::FieldKind::Data ||
        keyField->fieldKind() != vk::FieldKind::Data)
        return out;
    const int kindAt = kindField->index(), keyAt = keyField->index();
    for (const vk::Bookmark row : lines.allRows()) {
        const vk::Variant kv = lines.valueAt(row, kindAt), sv = lines.valueAt(row, keyAt);
        out << qMakePair(kv.isNullOrUnassigned() ? QString() : kv.toString().trimmed(),
                         sv.isNullOrUnassigned() ? QString() : sv.toString().trimmed());
    }
    return out;
}

// The columns of this module's definition row that the list reads.
const QStringList &WindowColumns()
{
    static const QStringList columns = [] {
        QStringList names{QStringLiteral("AfterSave")};
        for (const QString &type : TableTypes)
            names << type << type + QStringLiteral("IndexField");
        return names;
    }();
    return columns;
}

// The same, as Row keys.
const QStringList &LowerWindowColumns()
{
    static const QStringList columns = [] {
        QStringList lower;
        for (const QString &name : WindowColumns())
            lower << name.toLower();
        return lower;
    }();
    return columns;
}

bool CopyWindow(RuleHost &window, WindowCopy &copy)
{
    window.LockData();
    struct Unlock {
        RuleHost &w;
        ~Unlock() { w.UnlockData(); }
    } unlock{window};
    vk::DataSet *cds = window.DefinitionDataSet();
    if (!cds || !cds->active())
        return false;
    const std::vector<vk::Bookmark> rows = cds->allRows();
    if (rows.empty())
        return false;
    // Only the columns the list reads: the definition row has many more.
    for (qsizetype i = 0; i < WindowColumns().size(); ++i) {
        const vk::Field *field = cds->findField(WindowColumns()[i]);
        if (!field || field->index() < 0)
            continue;
        const vk::Variant v = cds->valueAt(rows.front(), field->index());
        copy.module.insert(LowerWindowColumns()[i], v.isNullOrUnassigned() ? QString() : v.toString());
    }
    // The lines the commands read; a grid that the window lacks is read from the database.
    for (const SourceCommand &c : CommandsOf(Value(copy.module, QStringLiteral("AfterSave")))) {
        const QString key = SourceKey(c);
        if (copy.sources.contains(key))
            continue;
        vk::DataSet *lines = window.WindowDataSet(c.grid.mid(1));
        if (!lines || !lines->active())
            continue;
        copy.sources.insert(key, KindKeysOf(*lines, c));
    }
    return true;
}

class ListBuilder {
public:
    ListBuilder(TKQW &proxy, const QString &module, const QString &key, const WindowCopy &window)
        : proxy_(proxy)
        , module_(module)
        , key_(key)
        , window_(window)
    {}

    // The definition-cache entries the statement was built from, by key.
    using Consulted = QList<QPair<QString, QByteArray>>;
    const Consulted &consulted() const { return consulted_; }
    // Whether the server was asked anything while building.
    bool asked() const { return asked_; }

    QString Statement()
    {
        const QString afterSave = Value(window_.module, QStringLiteral("AfterSave"));
        for (const SourceCommand &c : CommandsOf(afterSave))
            Upstream(c);
        Downstream(afterSave);
        if (parts_.isEmpty())
            return {};
        return QStringLiteral("SELECT DISTINCT Moduleid,FName,FTYPE,VKI,FBillNo FROM (") +
               parts_.join(QStringLiteral(" UNION ALL ")) + QStringLiteral(") T ORDER BY FTYPE,Moduleid,FBillNo");
    }

private:
    QList<Row> Ask(const QString &database, const QString &sql)
    {
        asked_ = true;
        return RowsOf(proxy_.OpenDataDB(database, sql));
    }

    // Questions over the published definitions, kept with the bill definitions: publishing clears
    // both, so a list asked again costs only its final select.
    QList<Row> AskDefinitions(const QString &sql)
    {
        const QString key = QStringLiteral("SourceList:") + sql;
        vk::Variant data;
        if (Caches) {
            QString cachedSql;
            Caches->BillDefCache.GetKeyData(key, cachedSql, data);
            if (cachedSql != sql)
                data = vk::Variant::null();
        }
        if (!data.isBytes()) {
            asked_ = true;
            data = proxy_.OpenDataDB(DBNAME, sql);
            if (!data.isBytes())
                throw Refused();
            if (Caches)
                Caches->BillDefCache.PutKeyData(key, data, sql);
        }
        consulted_ << qMakePair(key, data.toBytes());
        return *ReadRows().Get(key, data.toBytes(),
                               [](const QByteArray &bytes) { return RowsOf(vk::Variant::fromBytes(bytes)); });
    }

    void AddPart(const QString &part)
    {
        if (!parts_.contains(part))
            parts_ << part;
    }

    // The definition of a module by its number, from the bill-definition cache when it is there.
    const Definition &DefinitionOf(const QString &number)
    {
        if (const auto it = definitions_.constFind(number); it != definitions_.cend())
            return *it;
        const QString sql = zelvo::defs::BillDefinitionQuery(number);
        vk::Variant data;
        if (Caches) {
            QString cachedSql = sql;
            Caches->BillDefCache.GetKeyData(number, cachedSql, data);
        }
        if (data.isNullOrUnassigned()) {
            asked_ = true;
            data = proxy_.OpenDataDB(DBNAME, sql);
            if (!data.isBytes())
                throw Refused();
            if (Caches && vk::packetRowCount(data.toBytes()) > 0)
                Caches->BillDefCache.PutKeyData(number, data, sql);
        }
        if (!data.isBytes())
            throw Refused();
        consulted_ << qMakePair(number, data.toBytes());
        const auto read = ReadDefinitions().Get(number, data.toBytes(), [](const QByteArray &bytes) {
            Definition d;
            for (const Row &row : RowsOf(vk::Variant::fromBytes(bytes))) {
                if (d.module.isEmpty())
                    d.module = row;
                if (Value(row, QStringLiteral("FTableType")) == QLatin1String("FTableName"))
                    d.headerFields.insert(Value(row, QStringLiteral("FFiled")).trimmed().toLower());
            }
            return d;
        });
        return *definitions_.insert(number, *read);
    }

    QString ModuleNumberOf(int fid)
    {
        if (const auto it = numbers_.constFind(fid); it != numbers_.cend())
            return *it;
        const QList<Row> rows =
            AskDefinitions(QStringLiteral("select FNumber from TClassBill where FID=") + QString::number(fid));
        const QString number = rows.isEmpty() ? QString() : rows.front().cbegin().value().trimmed();
        numbers_.insert(fid, number);
        return number;
    }

    // This window's table of a type, and the key column of its rows: VKI for
    // the header, else the first index field of that type.
    std::optional<QString> OwnKeyColumnOf(const QString &table)
    {
        for (const QString &type : TableTypes) {
            if (Value(window_.module, type).trimmed().compare(table, Qt::CaseInsensitive) != 0)
                continue;
            if (type == QLatin1String("FTableName"))
                return QStringLiteral("VKI");
            const QString index = Value(window_.module, type + QStringLiteral("IndexField"));
            const QString first = index.left(index.indexOf(QLatin1Char(';'))).trimmed();
            if (!first.isEmpty())
                return first;
        }
        return std::nullopt;
    }

    // The source kinds of one command, each with the keys of its lines (a
    // quoted list, or a sub-select of the stored lines).
    QList<QPair<QString, QString>> SourcesOf(const SourceCommand &c)
    {
        QList<QPair<QString, QString>> sources;
        if (const auto shown = window_.sources.constFind(SourceKey(c)); shown != window_.sources.cend()) {
            // Each kind with its keys, both in the order the lines give them. A bill's lines come
            // from a few kinds, so a short list serves better than a table by kind.
            QList<QPair<QString, QStringList>> keysByKind;
            for (const auto &line : *shown) {
                const QString &kind = line.first;
                const QString &key = line.second;
                if (kind.isEmpty() || key.isEmpty())
                    continue;
                auto found = std::find_if(keysByKind.begin(), keysByKind.end(),
                                          [&kind](const auto &entry) { return entry.first == kind; });
                if (found == keysByKind.end())
                    found = keysByKind.insert(keysByKind.end(), qMakePair(kind, QStringList()));
                if (!found->second.contains(key))
                    found->second << key;
            }
            for (const auto &[kind, keys] : keysByKind) {
                QStringList quoted;
                quoted.reserve(keys.size());
                for (const QString &key : keys)
                    quoted << QuotedSql(key);
                sources << qMakePair(kind, quoted.join(QLatin1Char(',')));
            }
            return sources;
        }
        // Not in the window: the stored lines of the bill.
        asked_ = true;
        const QString table = GetModuleTableName(proxy_, module_, c.grid);
        if (table.isEmpty())
            return sources;
        const QString mine = QStringLiteral(" FROM ") + table + QStringLiteral(" where ") + c.masField +
                             QLatin1Char('=') + QuotedSql(key_);
        for (const Row &row : Ask(COMPANIES, QStringLiteral("SELECT DISTINCT ") + c.kindField + mine)) {
            const QString kind = row.isEmpty() ? QString() : row.cbegin().value().trimmed();
            if (kind.isEmpty())
                continue;
            bool number = false;
            kind.toLongLong(&number);
            const QString kindValue = number ? kind : QuotedSql(kind);
            sources << qMakePair(kind, QStringLiteral("SELECT ") + c.keyField + mine + QStringLiteral(" AND ") +
                                           c.kindField + QLatin1Char('=') + kindValue);
        }
        return sources;
    }

    void Upstream(const SourceCommand &c)
    {
        for (const auto &[kind, keys] : SourcesOf(c)) {
            bool ok = false;
            const int fid = kind.toInt(&ok);
            if (!ok || keys.isEmpty())
                continue;
            QString number = ModuleNumberOf(fid);
            if (number.isEmpty())
                continue;
            // Each kind's own table: the source module's table of the command's type.
            const QString source = DefinitionOf(number).Table(c.table);
            // A module that lists its documents under another is shown as that one.
            QSet<QString> seen{number};
            for (QString next = WordValue(Value(DefinitionOf(number).module, QStringLiteral("AfterSave")), ListMod);
                 !next.isEmpty() && !seen.contains(next);
                 next = WordValue(Value(DefinitionOf(number).module, QStringLiteral("AfterSave")), ListMod)) {
                seen.insert(next);
                number = next;
            }
            const Definition &d = DefinitionOf(number);
            if (!d.valid() || source.isEmpty())
                continue;
            QString type = c.table;
            if (d.Table(type).compare(source, Qt::CaseInsensitive) != 0) {
                type.clear();
                for (const QString &t : TableTypes)
                    if (d.Table(t).compare(source, Qt::CaseInsensitive) == 0) {
                        type = t;
                        break;
                    }
                if (type.isEmpty())
                    continue; // the source's table is none of the listed module's
            }
            QString part =
                QStringLiteral("SELECT ") + QuotedSql(Value(d.module, QStringLiteral("FNumber"))) +
                QStringLiteral(" AS Moduleid,") + QuotedSql(Value(d.module, QStringLiteral("FName"))) +
                QStringLiteral(" AS FName,'上查' AS FTYPE,FTableName.VKI,") +
                (d.headerFields.contains(QStringLiteral("fbillno")) ? QStringLiteral("FTableName.FBillNo AS FBillNo ")
                                                                    : QStringLiteral("' ' AS FBillNo "));
            if (type != QLatin1String("FTableName")) {
                const QString index = Value(d.module, type + QStringLiteral("IndexField"));
                part += QStringLiteral("FROM ") + d.Table(QStringLiteral("FTableName")) +
                        QStringLiteral(" AS FTableName INNER JOIN ") + source + QStringLiteral(" AS ") + type +
                        QStringLiteral(" ON ") + type + QLatin1Char('.') +
                        index.left(index.indexOf(QLatin1Char(';'))).trimmed() + QStringLiteral("=FTableName.VKI ");
            } else {
                part +=
                    QStringLiteral("FROM ") + d.Table(QStringLiteral("FTableName")) + QStringLiteral(" AS FTableName ");
            }
            AddPart(part + QStringLiteral(" WHERE ") + type + QStringLiteral(".VKI IN (") + keys + QLatin1Char(')'));
        }
    }

    void Downstream(const QString &afterSave)
    {
        // This module, and the modules that list their documents under it (or under the module it lists under).
        QString where = QStringLiteral("(FNumber = ") + QuotedSql(module_) + QStringLiteral(") OR (AfterSave LIKE ") +
                        LikeAnywhere(ListMod, module_, QStringLiteral(";")) + QLatin1Char(')');
        if (const QString other = WordValue(afterSave, ListMod); !other.isEmpty())
            where += QStringLiteral(" OR (FNumber = ") + QuotedSql(other) + QStringLiteral(") OR (AfterSave LIKE ") +
                     LikeAnywhere(ListMod, other, QStringLiteral(";")) + QLatin1Char(')');
        const QList<Row> modules =
            AskDefinitions(QStringLiteral("SELECT FID, FNumber, FTableName, FCdss, FCdss2, FCdss3, FCdss4, FCdss5, "
                                          "FCdss6 FROM TClassBill WHERE ") +
                           where);
        if (modules.isEmpty())
            return;
        QStringList fids;
        QStringList matches;
        for (const Row &m : modules) {
            bool ok = false;
            const int fid = Value(m, QStringLiteral("FID")).toInt(&ok);
            if (!ok || fids.contains(QString::number(fid)))
                continue;
            fids << QString::number(fid);
            matches << QStringLiteral("(C.FComboBoxKey LIKE ") + LikeAnywhere({}, QString::number(fid), {}) +
                           QLatin1Char(')');
        }
        if (fids.isEmpty())
            return;
        const QList<Row> targets = AskDefinitions(
            QStringLiteral("SELECT T.FID, T.FNumber, T.FName, T.FTableName, T.FCdss, T.FCdss2, T.FCdss3, T.FCdss4, "
                           "T.FCdss5, T.FCdss6, T.AfterSave AS AfterSave, C.FComboBoxKey, (SELECT 'FTableName.'+FFiled "
                           "FROM TClassBillEntry WHERE (FFiled = 'FBillNo') AND (FTableType = 'FTableName') AND (FID = "
                           "T.FID)) AS FBillNo FROM TClassBill T INNER JOIN TClassBillEntry C ON C.FID=T.FID WHERE ") +
            matches.join(QStringLiteral(" OR ")));
        for (const Row &t : targets) {
            // The field's keys as whole items: 15 is no key of the module 5.
            static const QRegularExpression lineEnds(QStringLiteral("[\r\n]+"));
            QSet<QString> keys;
            for (const QString &item : Value(t, QStringLiteral("FComboBoxKey")).split(lineEnds, Qt::SkipEmptyParts))
                keys.insert(item.trimmed());
            const QString targetAfterSave = Value(t, QStringLiteral("AfterSave"));
            for (const SourceCommand &c : CommandsOf(targetAfterSave))
                for (const Row &m : modules)
                    if (keys.contains(Value(m, QStringLiteral("FID")).trimmed()))
                        DownstreamPart(t, c, m, targetAfterSave);
        }
    }

    void DownstreamPart(const Row &target, const SourceCommand &c, const Row &source, const QString &targetAfterSave)
    {
        const QString sourceTable = Value(source, c.table).trimmed();
        if (sourceTable.isEmpty())
            return;
        const std::optional<QString> keyColumn = OwnKeyColumnOf(sourceTable);
        if (!keyColumn)
            return; // the source's table is none of this bill's, so no row of it is this bill's
        const QString billNo = Value(target, QStringLiteral("FBillNo")).trimmed();
        QString part = QStringLiteral("SELECT ") + QuotedSql(Value(target, QStringLiteral("FNumber"))) +
                       QStringLiteral(" AS Moduleid,") + QuotedSql(Value(target, QStringLiteral("FName"))) +
                       QStringLiteral(" AS FName,'下查' AS FTYPE,FTableName.VKI,") +
                       (billNo.isEmpty() ? QStringLiteral("' '") : billNo) + QStringLiteral(" AS FBillNo FROM ") +
                       Value(target, QStringLiteral("FTableName")).trimmed() + QStringLiteral(" AS FTableName ");
        if (c.grid != QLatin1String("FTableName")) {
            const QString lines = Value(target, c.grid).trimmed();
            if (lines.isEmpty())
                return;
            part += QStringLiteral("INNER JOIN ") + lines + QStringLiteral(" AS ") + c.grid + QStringLiteral(" ON ") +
                    c.grid + QLatin1Char('.') + c.masField + QStringLiteral("=FTableName.VKI ");
        }
        part += QStringLiteral("WHERE ") + c.sourceType + QStringLiteral(" IN (") +
                Value(source, QStringLiteral("FID")).trimmed() + QStringLiteral(") AND ") + c.sourceKey +
                QStringLiteral(" IN (SELECT VKI FROM ") + sourceTable + QStringLiteral(" WHERE ") + *keyColumn +
                QLatin1Char('=') + QuotedSql(key_) + QLatin1Char(')');
        if (targetAfterSave.contains(ListFilter))
            part += QStringLiteral(" AND ") + WordValue(targetAfterSave, ListFilter);
        AddPart(part);
    }

    TKQW &proxy_;
    const QString module_, key_;
    const WindowCopy &window_;
    QStringList parts_;
    QHash<QString, Definition> definitions_;
    QHash<int, QString> numbers_;
    Consulted consulted_;
    bool asked_ = false;
};

// Statements built lately, each with what it was built from: asked again with the
// same window and the same cached definitions, the list needs only its final select.
class BuiltStatements {
public:
    std::optional<QString> Find(const QString &module, const QString &key, const WindowCopy &window,
                                const TKeyCache &cache)
    {
        Built found;
        {
            std::lock_guard guard(lock_);
            const auto it = std::find_if(recent_.cbegin(), recent_.cend(), [&](const Built &b) {
                return b.module == module && b.key == key && b.window == window;
            });
            if (it == recent_.cend())
                return std::nullopt;
            found = *it;
        }
        // Publishing empties the cache, and a definition read again is another packet.
        for (const auto &[name, bytes] : found.consulted) {
            QString sql;
            vk::Variant data;
            cache.GetKeyData(name, sql, data);
            if (!data.isBytes() || !SameBytes(data.toBytes(), bytes))
                return std::nullopt;
        }
        return found.statement;
    }

    void Keep(const QString &module, const QString &key, const WindowCopy &window,
              const ListBuilder::Consulted &consulted, const QString &statement)
    {
        std::lock_guard guard(lock_);
        recent_.removeIf([&](const Built &b) { return b.module == module && b.key == key; });
        if (recent_.size() >= Kept)
            recent_.removeFirst();
        recent_.append(Built{module, key, window, consulted, statement});
    }

private:
    static constexpr qsizetype Kept = 16;
    struct Built {
        QString module, key;
        WindowCopy window;
        ListBuilder::Consulted consulted;
        QString statement;
    };
    std::mutex lock_;
    QList<Built> recent_;
};

BuiltStatements &ListStatements()
{
    static BuiltStatements built;
    return built;
}

} // namespace

QString SourceListStatement(const QString &ModuleNumber, const QString &Key, RuleHost &Window)
{
    WindowCopy copy;
    TKQW *proxy = Window.Server();
    if (!proxy || !CopyWindow(Window, copy))
        return {};
    const std::shared_ptr<ShellCaches> caches = Caches;
    if (caches)
        if (auto statement = ListStatements().Find(ModuleNumber, Key, copy, caches->BillDefCache))
            return *statement;
    try {
        ListBuilder builder(*proxy, ModuleNumber, Key, copy);
        const QString statement = builder.Statement();
        if (caches && !builder.asked())
            ListStatements().Keep(ModuleNumber, Key, copy, builder.consulted(), statement);
        return statement;
    } catch (const std::exception &) {
        return {};
    }
}

vk::Variant BuildSourceList(const QString &ModuleNumber, const QString &Key, RuleHost &Window)
{
    TKQW *proxy = Window.Server();
    const QString sql = SourceListStatement(ModuleNumber, Key, Window);
    if (!proxy || sql.isEmpty())
        return {};
    try {
        const vk::Variant packet = proxy->OpenDataDB(COMPANIES, sql);
        if (!packet.isBytes() || vk::packetRowCount(packet.toBytes()) == 0)
            return {};
        return packet;
    } catch (const std::exception &) {
        return {};
    }
}
