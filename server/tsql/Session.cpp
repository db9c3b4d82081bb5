// Session: the public face of the dialect layer over one Engine.
#include "tsql/Session.h"
#include "tsql/Engine.h"
#include "tsql/Parser.h"
#include "tsql/StatementClock.h"
#include "tsql/TableWriter.h"
#include "tsql/Translator.h"

#include <QDir>
#include <QFileInfo>
#include <sqlite3.h>

namespace appserver::tsql {

namespace {

void setError(SqlError *out, const SqlError &e)
{
    // A null error pointer means the caller does not want the error, and it is dropped.
    if (out)
        *out = e;
}

bool parseName(const QString &text, ObjectName *out, SqlError *err)
{
    std::vector<Token> toks;
    LexError le;
    // A lexer failure is reported as 102 with the lexer's message and line. A parse failure keeps
    // the parser's own number.
    if (!tokenize(text, &toks, &le)) {
        setError(err, EngineError(102, le.message, le.line));
        return false;
    }
    try {
        Parser p(text, toks);
        *out = p.objectName();
    } catch (const ParseError &pe) {
        setError(err, EngineError(pe.number, pe.message, pe.line));
        return false;
    }
    return true;
}

// Result columns report the "max" types as the long-data kinds clients expect.
void reportTypes(std::vector<Column> *columns)
{
    for (Column &c : *columns)
        c.type = c.type.reported();
}

BatchResult reported(BatchResult r)
{
    // Applies reportTypes to every result set of the batch.
    for (ResultSet &rs : r.resultSets)
        reportTypes(&rs.columns);
    return r;
}

} // namespace

Session::Session(const QString &dataFolder, const QString &defaultDatabase)
    : engine_(std::make_unique<Engine>(dataFolder, QString()))
{
    // The error is not collected. When the name cannot be resolved, currentDb stays empty and the
    // given name is stored as it is.
    if (!defaultDatabase.isEmpty())
        setDefaultDatabase(defaultDatabase);
    if (engine_->currentDb.isEmpty())
        engine_->currentDb = defaultDatabase;
}

Session::~Session()
{
    // An open transaction is rolled back on destruction, and its error is discarded.
    if (engine_->tranCount > 0) {
        SqlError ignored;
        rollback(&ignored);
    }
}

QString Session::dataFolder() const
{
    return engine_->folder;
}
QString Session::defaultDatabase() const
{
    return engine_->currentDb;
}

bool Session::setDefaultDatabase(const QString &name, SqlError *error)
{
    try {
        engine_->currentDb = engine_->schemaOf(name);
        return true;
    } catch (const EngineError &e) {
        setError(error, e);
        return false;
    }
}

bool Session::attach(const QString &name, SqlError *error)
{
    const StatementTimer timer;
    try {
        // Only whether schemaOf throws matters; the schema name it returns is not kept.
        engine_->schemaOf(name);
        return true;
    } catch (const EngineError &e) {
        setError(error, e);
        return false;
    }
}

BatchResult Session::execute(const QString &batch)
{
    const StatementTimer timer;
    return reported(engine_->runBatch(batch));
}

BatchResult Session::execute(const QString &batch, const QString &database)
{
    return run(batch, database, false);
}

BatchResult Session::executeForPacket(const QString &batch, const QString &database, RowsObserver *observer)
{
    return run(batch, database, true, observer);
}

BatchResult Session::run(const QString &batch, const QString &database, bool compactRows, RowsObserver *observer)
{
    const StatementTimer timer;
    // The observer lives for this batch only. Forget clears it on every return path, including
    // exceptions.
    engine_->rowsObserver = observer;
    struct Forget {
        Engine &engine;
        ~Forget() { engine.rowsObserver = nullptr; }
    } forget{*engine_};
    if (database.isEmpty())
        return reported(engine_->runBatch(batch, compactRows));
    const QString saved = engine_->currentDb;
    SqlError err;
    // When the requested database cannot be selected, the batch does not run and the result
    // carries the error with ok false.
    if (!setDefaultDatabase(database, &err)) {
        BatchResult r;
        r.ok = false;
        r.error = err;
        return r;
    }
    const int uses = engine_->useCount;
    BatchResult r = engine_->runBatch(batch, compactRows);
    // If the batch ran no USE (useCount unchanged), the previous database is restored. A USE
    // inside the batch keeps its choice.
    if (engine_->useCount == uses)
        engine_->currentDb = saved;
    return reported(std::move(r));
}

bool Session::begin(SqlError *error)
{
    const StatementTimer timer;
    try {
        engine_->beginTran(0);
        return true;
    } catch (const EngineError &e) {
        setError(error, e);
        return false;
    }
}

bool Session::commit(SqlError *error)
{
    const StatementTimer timer;
    try {
        engine_->commitTran(0);
        return true;
    } catch (const EngineError &e) {
        setError(error, e);
        return false;
    }
}

bool Session::rollback(SqlError *error)
{
    const StatementTimer timer;
    try {
        engine_->rollbackTran(0);
        return true;
    } catch (const EngineError &e) {
        setError(error, e);
        return false;
    }
}

bool Session::inTransaction() const
{
    return engine_->tranCount > 0;
}

std::uint64_t Session::writesCommitted() const
{
    return engine_->writesCommitted;
}

std::optional<TableInfo> Session::tableInfo(const QString &table, SqlError *error)
{
    const StatementTimer timer;
    ObjectName n;
    if (!parseName(table, &n, error))
        return std::nullopt;
    try {
        TableSchema t = engine_->table(n, 1);
        TableInfo info;
        info.database = t.database;
        info.name = t.name;
        info.columns = t.columns;
        reportTypes(&info.columns);
        info.primaryKey = std::vector<QString>(t.primaryKey.begin(), t.primaryKey.end());
        info.identity = t.identity;
        return info;
    } catch (const EngineError &e) {
        setError(error, e);
        return std::nullopt;
    }
}

QString Session::tableOfQuery(const QString &selectText)
{
    const StatementTimer timer;
    // A delta names its table by the same query text again and again.
    auto &known = engine_->tablesOfQueries;
    // Both hits and misses are cached, including the empty answer for queries that are not a
    // single named table.
    auto it = known.find(selectText);
    if (it != known.end())
        return it->second;
    SelectP s;
    ParseError pe;
    QString table;
    if (parseSelectText(selectText, &s, &pe) && s->from.size() == 1 && s->from[0]->kind == TableRef::Named) {
        const ObjectName &n = s->from[0]->name;
        // An unqualified name gives "[Orders]" with quoteId's double quotes removed. A name with a
        // database gives "[db].dbo.[Orders]".
        table = n.database.isEmpty() ? quoteId(n.name).replace(u'"', QString()).prepend(u'[').append(u']')
                                     : u'[' + n.database + QStringLiteral("].dbo.[") + n.name + u']';
    }
    // The cache is emptied all at once at 256 entries instead of evicting single entries.
    if (known.size() >= 256)
        known.clear();
    known.emplace(selectText, table);
    return table;
}

std::shared_ptr<TableWriter> Session::tableWriter(const QString &table, SqlError *error)
{
    const StatementTimer timer;
    ObjectName n;
    if (!parseName(table, &n, error))
        return nullptr;
    try {
        TableSchema t = engine_->table(n, 1);
        // The kept writer of the table and its statements serve while the table's shape holds.
        const QString key = t.schema.toUpper() + u'.' + t.name.toUpper();
        auto &writers = engine_->writers;
        auto kept = writers.find(key);
        // A kept writer is reused only while its table equals the schema just read. After a change
        // of shape, a new writer replaces it.
        if (kept != writers.end() && kept->second->table() == t)
            return kept->second;
        // The cache is emptied all at once at 64 writers.
        if (writers.size() >= 64)
            writers.clear();
        auto made = std::make_shared<TableWriter>(*engine_, std::move(t));
        writers[key] = made;
        return made;
    } catch (const EngineError &e) {
        setError(error, e);
        return nullptr;
    }
}

namespace {

// Named values as the writer's cells, identity columns left out when `withIdentity` is false;
// false with error 207 at a name the table lacks.
bool cellsOf(const TableWriter &w, const ColumnValues &values, bool withIdentity, TableWriter::Cells *out,
             SqlError *error)
{
    for (const auto &[name, v] : values) {
        const int k = w.columnIndex(name);
        if (k < 0) {
            setError(error, EngineError(207, QStringLiteral("Invalid column name '%1'.").arg(name), 1));
            return false;
        }
        if (withIdentity || !w.isIdentity(k))
            out->emplace_back(k, v);
    }
    return true;
}

} // namespace

qint64 Session::insertRow(const QString &table, const ColumnValues &values, SqlError *error)
{
    const std::shared_ptr<TableWriter> w = tableWriter(table, error);
    TableWriter::Cells cells;
    // Identity values are dropped silently instead of failing. -1 means the error was reported
    // through `error`.
    if (!w || !cellsOf(*w, values, false, &cells, error))
        return -1;
    return w->insert(cells, error);
}

qint64 Session::updateRows(const QString &table, const ColumnValues &set, const ColumnValues &key, SqlError *error)
{
    const std::shared_ptr<TableWriter> w = tableWriter(table, error);
    TableWriter::Cells sets, keys;
    if (!w || !cellsOf(*w, set, false, &sets, error))
        return -1;
    // A SET holding only identity columns ends up empty, and returns 0 without touching the table.
    if (sets.empty())
        return 0;
    // Key cells may name identity columns, since they only select rows.
    if (!cellsOf(*w, key, true, &keys, error))
        return -1;
    return w->update(sets, keys, error);
}

qint64 Session::deleteRows(const QString &table, const ColumnValues &key, SqlError *error)
{
    const std::shared_ptr<TableWriter> w = tableWriter(table, error);
    TableWriter::Cells keys;
    if (!w || !cellsOf(*w, key, true, &keys, error))
        return -1;
    return w->remove(keys, error);
}

bool Session::databaseExists(const QString &dataFolder, const QString &name)
{
    // A throwaway engine over the folder. The database exists when filePath resolves the name to a
    // non-empty path.
    Engine probe(dataFolder, QString());
    return !probe.filePath(name).isEmpty();
}

bool Session::createDatabase(const QString &dataFolder, const QString &name, QString *error)
{
    // Empty names, names with either slash and names starting with '.' are refused, so the file
    // stays directly inside dataFolder.
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name.startsWith(u'.')) {
        if (error)
            *error = QStringLiteral("Invalid database name '%1'.").arg(name);
        return false;
    }
    if (databaseExists(dataFolder, name)) {
        if (error)
            *error = QStringLiteral("Database '%1' already exists.").arg(name);
        return false;
    }
    sqlite3 *db = nullptr;
    const QByteArray path = QDir(dataFolder).filePath(name + QStringLiteral(".db")).toUtf8();
    // A new file is set to WAL journaling and stamped with kCollationVersion as its user_version.
    const int rc = sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        sqlite3_exec(db, QStringLiteral("PRAGMA user_version=%1").arg(kCollationVersion).toUtf8().constData(), nullptr,
                     nullptr, nullptr);
    }
    // sqlite3_open_v2 usually returns a handle even on failure, so its message can be read;
    // sqlite3_close releases it, and accepts null.
    if (rc != SQLITE_OK && error)
        *error = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_close(db);
    return rc == SQLITE_OK;
}

std::vector<QString> Session::databases(const QString &dataFolder)
{
    std::vector<QString> out;
    // Only regular files ending in ".db", sorted by name, with the 3-character suffix cut off.
    for (const QString &f : QDir(dataFolder).entryList({QStringLiteral("*.db")}, QDir::Files, QDir::Name))
        out.push_back(f.chopped(3));
    return out;
}

} // namespace appserver::tsql
