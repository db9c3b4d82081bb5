// Engine: the sqlite3 connection, database files attached on demand, transactions, variables.
#include "tsql/Engine.h"
#include "tsql/Convert.h"
#include "tsql/TableWriter.h"
#include "tsql/Translator.h"
#include "tsql/WriterGate.h"

#include <QDir>
#include <QFileInfo>
#include <sqlite3.h>

namespace appserver::tsql {

void registerSqlFunctions(sqlite3 *db, Engine *engine); // SqlFunctions.cpp

namespace {

// The library's memory statistics take a process-wide lock around every allocation, and a
// statement allocates per row and cell; nothing here reads them. Set before the library
// starts, so before main (afterwards the library refuses it, and the statistics stay on).
const int memoryStatisticsOff = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);

// A statement of many rows that may stop half way (one calling a function, as translated
// statements do, or checking a constraint) journals the pages it changes inside a transaction, to
// undo itself alone. Past the library's default of 64 KiB that journal moves to a temporary file,
// opened, unlinked and written for each such statement: a bill's 500-line DELETE spent most of its
// time there. Held in memory up to a bound; a statement beyond it still spills.
constexpr int kStatementJournalInMemory = 8 << 20;
const int statementJournalSpill = sqlite3_config(SQLITE_CONFIG_STMTJRNL_SPILL, kStatementJournalInMemory);

} // namespace

int TableSchema::columnIndex(const QString &n) const
{
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name.compare(n, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

Engine::Engine(const QString &folder_, const QString &defaultDb)
    : folder(folder_)
    , currentDb(defaultDb)
    , writerGate(WriterGate::of(folder_))
{
    sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_busy_timeout(db, 10000);
    // SQLite's Bloom filters hash a text by its length, so a join of texts that are equal but for
    // trailing blanks (which the collation ignores) lost its rows: they are turned off.
    constexpr int kBloomFilter = 0x00080000, kBloomPulldown = 0x00100000;
    sqlite3_test_control(SQLITE_TESTCTRL_OPTIMIZATIONS, db, kBloomFilter | kBloomPulldown);
    // Called only when a write transaction commits (a read-only one never calls it).
    sqlite3_commit_hook(
        db,
        [](void *count) {
            ++*static_cast<std::uint64_t *>(count);
            return 0;
        },
        &writesCommitted);
    registerSqlFunctions(db, this);
    catalogueCache.setDatabase(db);
}

Engine::~Engine()
{
    writers.clear();
    statements.clear();
    catalogueCache.clear();
    sqlite3_close_v2(db);
    leaveWriterGate();
}

QString Engine::filePath(const QString &dbName) const
{
    // A database name is a plain file name; anything that could leave the folder is no database.
    if (dbName.isEmpty() || dbName.contains(u'/') || dbName.contains(u'\\') || dbName.startsWith(u'.') ||
        dbName.contains(QChar(0)))
        return QString();
    const QString direct = QDir(folder).filePath(dbName + QStringLiteral(".db"));
    if (QFileInfo::exists(direct))
        return direct;
    const QStringList files = QDir(folder).entryList({QStringLiteral("*.db")}, QDir::Files);
    for (const QString &f : files)
        if (f.chopped(3).compare(dbName, Qt::CaseInsensitive) == 0)
            return QDir(folder).filePath(f);
    return QString();
}

QString Engine::resolveDbName(const QString &dbName) const
{
    return dbName.isEmpty() ? currentDb : dbName;
}

QString Engine::sqliteError(int line) const
{
    (void)line;
    return QString::fromUtf8(sqlite3_errmsg(db));
}

void Engine::exec(const QString &sql, int line)
{
    char *msg = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &msg);
    catalogueCache.mayHaveChanged(); // DDL, attachments and transaction ends change what the caches hold
    if (rc != SQLITE_OK) {
        QString m = QString::fromUtf8(msg ? msg : "error");
        sqlite3_free(msg);
        if (pendingError) {
            EngineError e = *pendingError;
            pendingError.reset();
            if (!e.line)
                e.line = line;
            throw e;
        }
        throw EngineError(50000, m, line);
    }
}

QString Engine::schemaOf(const QString &dbNameIn, int line)
{
    const QString dbName = resolveDbName(dbNameIn);
    if (dbName.isEmpty())
        throw EngineError(911, QStringLiteral("No database is selected."), line);
    if (dbName.compare(QLatin1String("tempdb"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("temp");
    const QString key = dbName.toUpper();
    auto known = attachedByName.constFind(key);
    if (known != attachedByName.constEnd()) {
        lastUse[known.value()] = ++useCounter;
        return known.value();
    }
    // Already attached under its own name?
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM pragma_database_list", -1, &st, nullptr);
    QString found;
    while (sqlite3_step(st) == SQLITE_ROW) {
        const QString n = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        if (n.compare(dbName, Qt::CaseInsensitive) == 0 && n != QLatin1String("main") && n != QLatin1String("temp"))
            found = n;
    }
    sqlite3_finalize(st);
    if (!found.isEmpty()) {
        attachedByName.insert(key, found);
        return found;
    }
    const QString path = filePath(dbName);
    if (path.isEmpty())
        throw EngineError(
            911,
            QStringLiteral("Database '%1' does not exist. Make sure that the name is entered correctly.").arg(dbName),
            line);
    if (!sqlite3_get_autocommit(db))
        throw EngineError(
            911,
            QStringLiteral("Database '%1' cannot be opened inside a transaction that started before it existed.")
                .arg(dbName),
            line);
    const QString schema = QFileInfo(path).completeBaseName();
    if (attachedByName.size() >= sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, -1))
        detachLeastUsed(line);
    exec(QStringLiteral("ATTACH DATABASE %1 AS %2").arg(quoteText(path), quoteId(schema)), line);
    lastUse[schema] = ++useCounter;
    exec(QStringLiteral("PRAGMA %1.journal_mode=WAL").arg(quoteId(schema)), line);
    exec(QStringLiteral("PRAGMA %1.synchronous=NORMAL").arg(quoteId(schema)), line);
    attachedByName.insert(key, schema);
    // Files whose text indexes were ordered by an earlier form of the collation are reordered once.
    ResultSet version;
    runQuery(QStringLiteral("PRAGMA %1.user_version").arg(quoteId(schema)), {}, {}, &version, line);
    if (!version.rows.empty() && version.rows[0][0].toInt() < kCollationVersion) {
        exec(QStringLiteral("REINDEX TSQL_CI"), line);
        exec(QStringLiteral("PRAGMA %1.user_version=%2").arg(quoteId(schema)).arg(kCollationVersion), line);
    }
    return schema;
}

void Engine::detachLeastUsed(int line)
{
    // SQLite attaches only a few files to a connection: the one used longest ago makes room.
    QString victim;
    quint64 oldest = UINT64_MAX;
    for (auto it = attachedByName.constBegin(); it != attachedByName.constEnd(); ++it) {
        if (it.value().compare(currentDb, Qt::CaseInsensitive) == 0)
            continue;
        const quint64 used = lastUse.value(it.value());
        if (used < oldest) {
            oldest = used;
            victim = it.value();
        }
    }
    if (victim.isEmpty())
        return;
    catalogueCache.drop(victim);
    exec(QStringLiteral("DETACH DATABASE %1").arg(quoteId(victim)), line);
    attachedByName.remove(victim.toUpper());
    lastUse.remove(victim);
}

void Engine::attachAll()
{
    // Up to SQLite's limit; a transaction can span only the files attached when it begins.
    // The folder's change time says whether a file came or went since it was listed; a change
    // within a grain of the file times before the listing is not trusted (a later change may
    // carry the same time), so then it is listed again. Times with a part below the second
    // come from the kernel's clock (a grain of milliseconds); whole seconds may be a
    // filesystem that keeps no finer (some keep two).
    std::error_code err;
    const auto changed = std::filesystem::last_write_time(folder.toStdString(), err);
    if (err || !listingSettled || changed != listedChange) {
        listedFiles = QDir(folder).entryList({QStringLiteral("*.db")}, QDir::Files, QDir::Name);
        listedChange = changed;
        const bool wholeSeconds =
            changed.time_since_epoch() % std::chrono::seconds(1) == decltype(changed)::duration::zero();
        const auto grain = wholeSeconds ? std::chrono::milliseconds(2000) : std::chrono::milliseconds(100);
        listingSettled = !err && changed < std::filesystem::file_time_type::clock::now() - grain;
    }
    for (const QString &f : std::as_const(listedFiles)) {
        if (attachedByName.size() >= sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, -1))
            break;
        try {
            schemaOf(f.chopped(3));
        } catch (const EngineError &) {
            break;
        }
    }
}

void Engine::leaveWriterGate()
{
    if (holdsWriterGate) {
        holdsWriterGate = false;
        writerGate->leave();
    }
}

void Engine::beginTran(int line)
{
    if (tranCount == 0) {
        writerGate->enter();
        holdsWriterGate = true;
        try {
            attachAll();
            exec(QStringLiteral("BEGIN IMMEDIATE"), line);
        } catch (...) {
            leaveWriterGate();
            throw;
        }
    }
    ++tranCount;
}

void Engine::commitTran(int line)
{
    if (tranCount == 0)
        throw EngineError(
            3902, QStringLiteral("The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION."), line);
    if (--tranCount > 0)
        return;
    try {
        exec(QStringLiteral("COMMIT"), line);
    } catch (...) {
        // A commit that failed leaves nothing open behind it.
        if (!sqlite3_get_autocommit(db))
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        catalogueCache.mayHaveChanged();
        leaveWriterGate();
        throw;
    }
    leaveWriterGate();
}

void Engine::rollbackTran(int line)
{
    if (tranCount == 0)
        throw EngineError(
            3903, QStringLiteral("The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION."), line);
    tranCount = 0;
    try {
        if (!sqlite3_get_autocommit(db))
            exec(QStringLiteral("ROLLBACK"), line);
    } catch (...) {
        leaveWriterGate();
        throw;
    }
    leaveWriterGate();
}

Value Engine::varValue(const QString &name, SqlType *type, int line)
{
    Variable *v = findVar(name);
    if (!v)
        throw EngineError(137, QStringLiteral("Must declare the scalar variable \"%1\".").arg(name), line);
    if (type)
        *type = v->type;
    return v->value;
}

void Engine::setVar(const QString &name, const Value &value, const SqlType &from, int line)
{
    Variable *v = findVar(name);
    if (!v)
        throw EngineError(137, QStringLiteral("Must declare the scalar variable \"%1\".").arg(name), line);
    Value out;
    ConvertError err;
    if (!convertValue(value, from, v->type, -1, ConvertMode::Convert, &out, &err))
        throw EngineError(err.number, err.message, line);
    v->value = out;
}

} // namespace appserver::tsql
