// The engine behind a Session: the sqlite3 connection with its attached database files, the
// catalogue of declared types and stored routines, variables, and the batch interpreter.
#pragma once

#include <memory>

#include "tsql/Ast.h"
#include "tsql/CatalogueCache.h"
#include "tsql/Frames.h"
#include "tsql/ResultSet.h"
#include "tsql/RowsObserver.h"
#include "tsql/StatementCache.h"
#include "tsql/TextKey.h"
#include "tsql/TranslationCache.h"

#include <QHash>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace appserver::tsql {

// Thrown inside the engine; becomes the batch's error.
struct EngineError : SqlError {
    EngineError(int num, const QString &msg, int ln = 0)
    {
        number = num;
        message = msg;
        line = ln;
    }
};

enum class Flow { Normal, Break, Continue, Return };

// The form of the TSQL_CI collation that a database file's indexes are ordered by (its user_version).
// 2: the heads of the pinyin initials in SQL Server's places; 3: their last characters too.
constexpr int kCollationVersion = 3;

class WriterGate;
class BoundTexts;
class Translator;
class TableWriter;
struct ParseError;

class Engine {
public:
    Engine(const QString &folder, const QString &defaultDb);
    ~Engine();

    // ---- databases (Engine.cpp) -------------------------------------------------------------
    QString folder;
    QString currentDb;
    int useCount = 0; // USE statements run so far (a call's own default is kept when the batch switched)
    sqlite3 *db = nullptr;
    std::uint64_t writesCommitted = 0;                     // write transactions committed on `db`
    QString filePath(const QString &dbName) const;         // empty when no such file
    QString schemaOf(const QString &dbName, int line = 0); // attaches on demand; throws 911
    QString resolveDbName(const QString &dbName) const;    // "" → current database
    void attachAll();
    void exec(const QString &sql, int line = 0); // throws on failure
    QString sqliteError(int line = 0) const;

    // ---- transactions ------------------------------------------------------------------------
    int tranCount = 0;
    std::shared_ptr<WriterGate> writerGate; // transactions on the folder take turns
    bool holdsWriterGate = false;
    void leaveWriterGate();
    void beginTran(int line);
    void commitTran(int line);
    void rollbackTran(int line);

    // ---- catalogue (Catalogue.cpp) -----------------------------------------------------------
    bool findTable(const ObjectName &n, TableSchema *out, int line = 0);
    bool readTable(const QString &schema, const QString &name, TableSchema *out);
    std::optional<RoutineDef> readRoutine(const QString &schema, const QString &name);
    TableSchema table(const ObjectName &n, int line); // throws 208
    std::optional<RoutineDef> findRoutine(const ObjectName &n, int line = 0);
    void storeRoutine(const ObjectName &n, const QString &kind, const QString &definition, bool replace, int line);
    void dropRoutine(const ObjectName &n, const QString &objectKind, bool ifExists, int line);
    std::optional<qint64> objectId(const QString &nameText, const QString &type = QString());
    std::optional<int> columnLength(const QString &tableText, const QString &column); // COL_LENGTH
    QString catalogueViewSql(const ObjectName &n, std::vector<Column> *cols); // sysobjects etc.; empty if not one
    QString createTableSql(const QString &schema, const QString &name, const std::vector<ColumnDef> &cols,
                           const QStringList &pk, const std::vector<QStringList> &uniques, int line);
    QString defaultSql(const ExprP &e, const SqlType &t, int line);

    // ---- variables ----------------------------------------------------------------------------
    FrameStack frames;
    Variable *findVar(const QString &name) { return frames.find(name); }
    Value varValue(const QString &name, SqlType *type, int line);
    void setVar(const QString &name, const Value &v, const SqlType &from, int line);
    qint64 lastRowCount = 0;
    qint64 lastIdentity = 0;
    int lastError = 0;      // @@ERROR: the number of the last statement's error, 0 after success
    bool xactAbort = false; // SET XACT_ABORT: any error rolls back and ends the batch
    int dateFirst = 7;      // @@DATEFIRST (us_english: Sunday)

    // ---- execution (Interpreter.cpp) ----------------------------------------------------------
    // compactRows: the result sets the batch gives the caller keep their rows in compact form
    // (ResultSet::compact); those it takes in itself (INSERT … EXEC) keep the row form.
    BatchResult runBatch(const QString &text, bool compactRows = false);
    const BatchResult *compactFor = nullptr; // the batch result whose result sets are compact
    RowsObserver *rowsObserver = nullptr;    // watches the first of those while it is stepped
    Flow run(const Stmt &s, BatchResult *r);
    Flow runBlock(const std::vector<StmtP> &body, BatchResult *r);
    bool truth(const ExprP &cond, int line); // an IF or WHILE condition, its translation kept
    Value scalar(const Expr &e, SqlType *type, int line);
    // out may be null: just step. `forClient`: exact numbers as a client reads them (else stored form).
    // `compact`: the rows go to out->compact, as a client reads them.
    void runQuery(const QString &sql, const std::vector<QString> &params, const std::vector<Column> &cols,
                  ResultSet *out, int line, bool forClient = false, bool compact = false);
    qint64 runChange(const QString &sql, const std::vector<QString> &params, int line);
    quint64 queryRuns = 0; // statements stepped (runQuery, runBound): tells a function's calls of one run apart
    // A prepared statement run with the values bound as ?1… as they are (already of their columns'
    // types), then reset for the next; a failed step finalizes it and throws.
    qint64 runBound(sqlite3_stmt *st, const std::vector<Value> &values, int line);
    // The texts are bound in place from `texts`, which must outlive the statement's run.
    void bindParams(sqlite3_stmt *st, const std::vector<QString> &params, int line, BoundTexts &texts);
    Value callScalarFunction(const RoutineDef &def, const std::vector<Value> &args, int line);
    const CreateRoutineStmt *enterFunction(const RoutineDef &def, const std::vector<Value> &args,
                                           std::vector<StmtP> *parsed, int line);
    void leaveFunction();
    void runProcedure(const RoutineDef &def, const std::vector<ExecArg> &args, const QString &resultVar, BatchResult *r,
                      int line);
    void runDynamic(const QString &text, const std::vector<Param> &params, const std::vector<ExecArg> &args,
                    BatchResult *r, int line);
    void endFrame(); // drops the frame's temp tables and pops it
    void dropTables(const QStringList &names);
    // DECLARE @t TABLE: a temp table of a name of its own, owned by the current frame.
    QString declareTableVariable(const QString &name, const std::vector<ColumnDef> &cols, const QStringList &pk,
                                 int line);
    // Runs a multi-statement table function; its rows stay in a temp table owned by the caller.
    QString runTableFunction(const RoutineDef &def, const std::vector<Value> &args, int line);
    quint64 tableVariableSerial = 0;

    // IDENTITY numbering of the INSERT being run (RunDml.cpp): the counter's key, empty outside.
    QString identityTarget;
    QString identityKey(const TableSchema &t) const; // empty when the table has no numbered column
    void beginIdentityInsert(const TableSchema &t);
    void endIdentityInsert(qint64 rows);

    // Statement runners (RunDml.cpp, RunDdl.cpp)
    void runSelect(const Select &s, BatchResult *r, int line);
    void runInsert(const InsertStmt &s, BatchResult *r);
    void runUpdate(const UpdateStmt &s, BatchResult *r);
    void runDelete(const DeleteStmt &s, BatchResult *r);
    QString updateSql(const UpdateStmt &s, Translator &tr); // the parameters in tr.params
    QString deleteSql(const DeleteStmt &s, Translator &tr);
    void runCreateTable(const CreateTableStmt &s);
    void runCreateIndex(const CreateIndexStmt &s);
    // The CREATE INDEX texts of a table's own indexes, each naming the table's schema.
    QStringList tableIndexes(const TableSchema &t);
    void runAlterTable(const AlterTableStmt &s);
    void runDropTable(const DropStmt &s);
    void runExec(const ExecStmt &s, BatchResult *r);
    void rebuildTable(const TableSchema &t, const std::vector<ColumnDef> &newCols, int line);

    CatalogueCache catalogueCache;
    QHash<QString, QString> attachedByName; // upper-case database name → schema
    QHash<QString, quint64> lastUse;        // schema → use counter, to detach the least used one
    quint64 useCounter = 0;
    void detachLeastUsed(int line);
    // The folder's database files as last listed, and when: the listing is read again only when
    // the folder changed (attachAll).
    QStringList listedFiles;
    std::filesystem::file_time_type listedChange;
    bool listingSettled = false;

    StatementCache statements;
    sqlite3_stmt *takeStatement(const QString &sql, int line); // kept or newly prepared; throws
    void giveBackStatement(const QString &sql, sqlite3_stmt *st) { statements.giveBack(sql, st); }
    // A prepare or step that ended in an error: the statement is dropped and the error thrown.
    [[noreturn]] void throwStepError(sqlite3_stmt *st, int line);

    // Reuse of SELECT translations (TranslationCache.cpp).
    TranslationCache translations;
    TranslationRecord *translating = nullptr; // what the translation being made relies on
    void translationNotReusable()
    {
        if (translating)
            translating->reusable = false;
    }
    void noteVariableType(const QString &name, const SqlType &type)
    {
        if (translating)
            translating->variables.emplace_back(name, type);
    }
    // `heldStamp`: the catalogue's held stamp when `r` was last found holding; updated.
    bool translationHolds(const TranslationRecord &r, quint64 *heldStamp);
    quint64 translationsMade = 0; // translations made through the cache, kept or not
    // The kept translation of the node while what it relies on holds, else null.
    const KeptTranslation *keptTranslation(const void *node);
    void runSelectStatement(const SelectP &s, BatchResult *r, int line);
    // An UPDATE or DELETE through its kept translation, or through `translate` (SQL text, its
    // parameters left in the translator's params).
    void runChangeStatement(const Stmt &s, BatchResult *r, const std::function<QString(Translator &)> &translate);

    // Row writers for deltas, by table, while the table's shape holds (Session::tableWriter).
    std::map<QString, std::shared_ptr<TableWriter>> writers;
    std::map<QString, QString> tablesOfQueries; // Session::tableOfQuery by query text

    // Parsed batch and routine texts, by text; batches with literals lifted, by shape (ParsedBatches.cpp).
    // Hashed: the keys are whole batches, long and alike at their start.
    TextMap<std::vector<StmtP>> parsedCache;
    TextMap<std::vector<StmtP>> shapedCache;
    bool liftLiterals = true;           // off: every batch is parsed and translated as written
    bool updateFromDirect = true;       // off: UPDATE … FROM always sets its rows from a materialized source
    bool scalarAggregatesDirect = true; // off: every scalar subquery counts its rows for error 512
    using LiftedValue = std::pair<QString, Variable>;
    // A lifted batch by its text as written: a client sends the same text again (a bill's reads
    // after its save), and then neither tokenizes nor shapes it again.
    struct LiftedBatch {
        std::vector<StmtP> stmts;
        std::vector<LiftedValue> lifted;
    };
    TextMap<LiftedBatch> liftedTexts;
    // The batch's tree, and the variables that stand for its lifted literals; false on a syntax error.
    // A text kept already gives its kept variables in `*keptLifted` (valid until the next batch
    // is parsed) and leaves `lifted` empty.
    bool parsedBatch(const QString &text, std::vector<StmtP> *stmts, std::vector<LiftedValue> *lifted,
                     const std::vector<LiftedValue> **keptLifted, ParseError *error);
    std::vector<StmtP> parseRoutine(const QString &definition, int line);

    // set when the first statement error happens inside a SQLite callback
    std::optional<EngineError> pendingError;
    int depth = 0; // nesting of routine calls, against runaway recursion
};

} // namespace appserver::tsql
