// Interpreter: runs a batch statement by statement, with variables, IF/WHILE/BEGIN…END,
// transactions, and the queries translated to SQLite.
#include "tsql/Convert.h"
#include "tsql/Decimal.h"
#include "tsql/Identity.h"
#include "tsql/Parser.h"
#include "tsql/Translator.h"

#include <QRegularExpression>
#include <QVarLengthArray>
#include <sqlite3.h>

#include <algorithm>
#include <memory>

namespace appserver::tsql {

namespace {

// SQLite's constraint messages in SQL Server's words.
EngineError mapSqliteError(const QString &msg, int line)
{
    static const QRegularExpression unique(QStringLiteral(R"(UNIQUE constraint failed: ([^.]+)\.)"));
    static const QRegularExpression notnull(QStringLiteral(R"(NOT NULL constraint failed: ([^.]+)\.(\S+))"));
    QRegularExpressionMatch m;
    if ((m = unique.match(msg)).hasMatch())
        return EngineError(
            2627,
            QStringLiteral(
                "Violation of PRIMARY KEY constraint 'PK_%1'. Cannot insert duplicate key in object 'dbo.%1'.")
                .arg(m.captured(1)),
            line);
    if ((m = notnull.match(msg)).hasMatch())
        return EngineError(
            515,
            QStringLiteral(
                "Cannot insert the value NULL into column '%1', table '%2'; column does not allow nulls. INSERT fails.")
                .arg(m.captured(2), m.captured(1)),
            line);
    if (msg == QLatin1String("integer overflow"))
        return EngineError(
            8115, QStringLiteral("Arithmetic overflow error converting expression to data type numeric."), line);
    if (msg.contains(QLatin1String("database is locked")) || msg.contains(QLatin1String("busy")))
        return EngineError(
            1205,
            QStringLiteral(
                "Transaction was deadlocked on lock resources with another process and has been chosen as the deadlock victim. Rerun the transaction."),
            line);
    return EngineError(50000, msg, line);
}

} // namespace

BatchResult Engine::runBatch(const QString &text, bool compactRows)
{
    BatchResult r;
    compactFor = compactRows ? &r : nullptr;
    struct Reset {
        const BatchResult *&target;
        ~Reset() { target = nullptr; }
    } reset{compactFor};
    std::vector<StmtP> stmts;
    std::vector<LiftedValue> lifted;
    const std::vector<LiftedValue> *keptLifted = nullptr;
    ParseError pe;
    if (!parsedBatch(text, &stmts, &lifted, &keptLifted, &pe)) {
        r.ok = false;
        r.error.number = pe.number;
        r.error.line = pe.line;
        r.error.message = pe.message;
        return r;
    }
    frames.reset();
    QHash<QString, Variable> &vars = frames.current().vars;
    if (keptLifted) {
        // Copied straight from the kept batch, before anything can parse another.
        vars.reserve(qsizetype(keptLifted->size()));
        for (const auto &[name, v] : *keptLifted)
            vars.emplace(upperName(name), v);
    } else {
        vars.reserve(qsizetype(lifted.size()));
        for (auto &[name, v] : lifted)
            vars.emplace(upperName(name), std::move(v));
    }
    pendingError.reset();
    try {
        runBlock(stmts, &r);
    } catch (const EngineError &e) {
        r.ok = false;
        r.error = e;
        pendingError.reset();
        while (frames.depth() > 1)
            endFrame();
    }
    // Table variables live as long as the batch; #tables as long as the session.
    dropTables(frames.current().tableVariables);
    frames.current().tableVariables.clear();
    return r;
}

namespace {

// Errors after which SQL Server goes on with the next statement: constraint violations, a
// subquery of more than one row, truncation, arithmetic overflow and division by zero, and
// RAISERROR. Every other error (conversions, unknown names, deadlocks …) ends the batch.
bool endsStatementOnly(int number)
{
    switch (number) {
    case 515:
    case 547:
    case 2601:
    case 2627:
    case 512:
    case 8152:
    case 8115:
    case 8134:
    case 220:
    case 3902:
    case 3903:
    case 50000: return true;
    default: return false;
    }
}

} // namespace

Flow Engine::runBlock(const std::vector<StmtP> &body, BatchResult *r)
{
    for (const StmtP &s : body) {
        Flow f = Flow::Normal;
        try {
            f = run(*s, r);
            lastError = 0;
        } catch (const EngineError &e) {
            pendingError.reset();
            // SET XACT_ABORT ON: any error rolls the transaction back and ends the batch.
            if (xactAbort) {
                if (tranCount > 0)
                    rollbackTran(e.line);
                throw;
            }
            if (!endsStatementOnly(e.number))
                throw;
            lastError = e.number;
            if (r->ok) {
                r->ok = false;
                r->error = e;
            }
            continue;
        }
        if (f != Flow::Normal)
            return f;
    }
    return Flow::Normal;
}

Flow Engine::run(const Stmt &s, BatchResult *r)
{
    catalogueCache.newStatement();
    try {
        switch (s.kind) {
        case SK::Select: runSelectStatement(static_cast<const SelectStmt &>(s).select, r, s.line); break;
        case SK::Insert: runInsert(static_cast<const InsertStmt &>(s), r); break;
        case SK::Update: runUpdate(static_cast<const UpdateStmt &>(s), r); break;
        case SK::Delete: runDelete(static_cast<const DeleteStmt &>(s), r); break;
        case SK::CreateTable: runCreateTable(static_cast<const CreateTableStmt &>(s)); break;
        case SK::CreateIndex: runCreateIndex(static_cast<const CreateIndexStmt &>(s)); break;
        case SK::AlterTable: runAlterTable(static_cast<const AlterTableStmt &>(s)); break;
        case SK::DropTable: runDropTable(static_cast<const DropStmt &>(s)); break;
        case SK::CreateView: {
            const auto &v = static_cast<const CreateViewStmt &>(s);
            const QString saved = currentDb;
            if (!v.name.database.isEmpty())
                currentDb = v.name.database;
            try {
                Translator tr(*this);
                tr.select(*v.select, nullptr); // names and types are checked now, as SQL Server does
                if (!tr.params.empty())
                    throw EngineError(4101, QStringLiteral("Views or functions cannot reference variables."), s.line);
            } catch (...) {
                currentDb = saved;
                throw;
            }
            currentDb = saved;
            storeRoutine(v.name, QStringLiteral("V"), v.definition, v.alter, s.line);
            break;
        }
        case SK::CreateRoutine: {
            const auto &c = static_cast<const CreateRoutineStmt &>(s);
            QString kind = QStringLiteral("P");
            if (c.function) {
                if (!c.returnsTable)
                    kind = QStringLiteral("FN");
                else if (c.returnVar.isEmpty())
                    kind = QStringLiteral("IF");
                else
                    kind = QStringLiteral("TF");
            }
            storeRoutine(c.name, kind, c.definition, c.alter, s.line);
            break;
        }
        case SK::DropObject: {
            const auto &d = static_cast<const DropStmt &>(s);
            for (const ObjectName &n : d.names)
                dropRoutine(n, d.objectKind, d.ifExists, s.line);
            break;
        }
        case SK::Use: {
            const QString db = static_cast<const UseStmt &>(s).database;
            if (frames.current().isRoutine)
                throw EngineError(
                    154, QStringLiteral("a USE database statement is not allowed in a procedure, function or trigger."),
                    s.line);
            currentDb = schemaOf(db, s.line);
            ++useCount;
            lastRowCount = 0;
            break;
        }
        case SK::SetOption: {
            const auto &o = static_cast<const SetOptionStmt &>(s);
            lastRowCount = 0;
            static const QStringList ignored = {
                QStringLiteral("NOCOUNT"),
                QStringLiteral("ANSI_NULLS"),
                QStringLiteral("QUOTED_IDENTIFIER"),
                QStringLiteral("ANSI_PADDING"),
                QStringLiteral("ANSI_WARNINGS"),
                QStringLiteral("ARITHABORT"),
                QStringLiteral("CONCAT_NULL_YIELDS_NULL"),
                QStringLiteral("XACT_ABORT"),
                QStringLiteral("TRANSACTION"),
                QStringLiteral("LOCK_TIMEOUT"),
                QStringLiteral("DEADLOCK_PRIORITY"),
                QStringLiteral("NUMERIC_ROUNDABORT"),
                QStringLiteral("ANSI_NULL_DFLT_ON"),
                QStringLiteral("IMPLICIT_TRANSACTIONS"),
            };
            if (o.option == QLatin1String("XACT_ABORT")) {
                xactAbort = o.value == QLatin1String("ON");
                break;
            }
            if (o.option == QLatin1String("DATEFIRST")) {
                bool ok = false;
                const int d = o.value.toInt(&ok);
                if (!ok || d < 1 || d > 7)
                    throw EngineError(1005, QStringLiteral("SET DATEFIRST takes a number from 1 to 7."), s.line);
                dateFirst = d;
                break;
            }
            if (o.option == QLatin1String("IMPLICIT_TRANSACTIONS") && o.value == QLatin1String("ON"))
                throw EngineError(50000, QStringLiteral("SET IMPLICIT_TRANSACTIONS ON is not supported."), s.line);
            if (o.option == QLatin1String("DATEFORMAT") && (o.value == QLatin1String("YMD")))
                break;
            if (!ignored.contains(o.option))
                throw EngineError(50000, QStringLiteral("SET %1 is not supported.").arg(o.option), s.line);
            break;
        }
        case SK::Declare: {
            for (const DeclareVar &v : static_cast<const DeclareStmt &>(s).vars) {
                if (frames.current().vars.contains(v.name.toUpper()))
                    throw EngineError(
                        134,
                        QStringLiteral(
                            "The variable name '%1' has already been declared. Variable names must be unique within a query batch or stored procedure.")
                            .arg(v.name),
                        s.line);
                if (v.isTable) {
                    declareTableVariable(v.name, v.tableColumns, v.tablePrimaryKey, s.line);
                    continue;
                }
                frames.current().vars.insert(v.name.toUpper(), Variable{v.type, Value(), QString()});
                if (v.init) {
                    SqlType t;
                    Value val = scalar(*v.init, &t, s.line);
                    setVar(v.name, val, t, s.line);
                }
            }
            break;
        }
        case SK::SetVar: {
            const auto &sv = static_cast<const SetVarStmt &>(s);
            SqlType t;
            Value val;
            if (sv.op == QLatin1String("=")) {
                val = scalar(*sv.value, &t, s.line);
            } else {
                val = scalar(compoundAssignment(sv.op, sv.var, sv.value, s.line), &t, s.line);
            }
            setVar(sv.var, val, t, s.line);
            break;
        }
        case SK::If: {
            const auto &i = static_cast<const IfStmt &>(s);
            if (truth(i.cond, s.line))
                return run(*i.then, r);
            if (i.otherwise)
                return run(*i.otherwise, r);
            break;
        }
        case SK::While: {
            const auto &w = static_cast<const WhileStmt &>(s);
            while (truth(w.cond, s.line)) {
                Flow f = run(*w.body, r);
                if (f == Flow::Break)
                    break;
                if (f == Flow::Return)
                    return f;
            }
            break;
        }
        case SK::Block: return runBlock(static_cast<const BlockStmt &>(s).body, r);
        case SK::Return: {
            const auto &rs = static_cast<const ReturnStmt &>(s);
            if (rs.value) {
                SqlType t;
                frames.current().returnValue = scalar(*rs.value, &t, s.line);
                frames.current().returnType = t;
            }
            return Flow::Return;
        }
        case SK::Exec: runExec(static_cast<const ExecStmt &>(s), r); break;
        case SK::BeginTran:
            beginTran(s.line);
            lastRowCount = 0;
            break;
        case SK::CommitTran:
            commitTran(s.line);
            lastRowCount = 0;
            break;
        case SK::RollbackTran: rollbackTran(s.line); break;
        case SK::Break: return Flow::Break;
        case SK::Continue: return Flow::Continue;
        case SK::Print: {
            SqlType t;
            scalar(*static_cast<const PrintStmt &>(s).value, &t, s.line);
            lastRowCount = 0; // the value's own query is not a statement's count
            break;
        }
        case SK::Raiserror: {
            const auto &re = static_cast<const RaiserrorStmt &>(s);
            SqlType t;
            QString msg = scalar(*re.args[0], &t, s.line).toString();
            for (size_t i = 3; i < re.args.size(); ++i) {
                const Value v = scalar(*re.args[i], &t, s.line);
                const QString a = isExactKind(t) ? numberText(v, t) : v.toString();
                static const QRegularExpression formatSpec(QStringLiteral("%[-+ 0#]*\\d*[sdiu]"));
                auto m = formatSpec.match(msg);
                if (m.hasMatch())
                    msg.replace(m.capturedStart(), m.capturedLength(), a);
            }
            throw EngineError(50000, msg, s.line);
        }
        case SK::Truncate: {
            TableSchema t = table(static_cast<const TruncateStmt &>(s).table, s.line);
            exec(QStringLiteral("DELETE FROM %1.%2").arg(quoteId(t.schema), quoteId(t.name)), s.line);
            IdentityCounters::forget(identityKey(t)); // TRUNCATE reseeds
            break;
        }
        case SK::Empty: break;
        }
    } catch (EngineError &e) {
        if (!e.line)
            e.line = s.line;
        if (e.procedure.isEmpty() && frames.current().isRoutine)
            e.procedure = frames.current().procedure;
        throw;
    }
    return Flow::Normal;
}

Value Engine::scalar(const Expr &e, SqlType *type, int line)
{
    Translator tr(*this);
    Scope none;
    TExpr x = tr.expr(e, none);
    if (type)
        *type = x.type;
    ResultSet rs;
    runQuery(QStringLiteral("SELECT ") + x.sql, tr.params, {Column{QString(), x.type, true}}, &rs, line);
    return rs.rows.empty() ? Value() : rs.rows[0][0];
}

// The UTF-8 of the ASCII texts bound for one run of a statement. SQLite reads them where they
// are (SQLITE_STATIC) until the statement is reset and its bindings cleared, instead of copying
// each into memory of its own.
class BoundTexts {
public:
    BoundTexts() = default;
    BoundTexts(const BoundTexts &) = delete;
    BoundTexts &operator=(const BoundTexts &) = delete;

    // Room for n bytes that stays where it is as long as this lives.
    char *room(qsizetype n)
    {
        if (n > size_ - used_) {
            size_ = std::max(n, kChunk);
            chunks_.emplace_back(new char[size_t(size_)]);
            at_ = chunks_.back().get();
            used_ = 0;
        }
        char *p = at_ + used_;
        used_ += n;
        return p;
    }

private:
    static constexpr qsizetype kChunk = 2048;
    char first_[kChunk];
    char *at_ = first_;
    qsizetype used_ = 0, size_ = kChunk;
    std::vector<std::unique_ptr<char[]>> chunks_;
};

// A text bound as UTF-8: an ASCII text as its own bytes, in place from `texts` when given.
static void bindText(sqlite3_stmt *st, int k, const QString &s, BoundTexts *texts)
{
    const qsizetype n = s.size();
    const QChar *p = s.constData();
    qsizetype i = 0;
    while (i < n && p[i].unicode() < 0x80)
        ++i;
    if (i == n) {
        char stack[256];
        char *ascii = texts ? texts->room(n) : n <= qsizetype(sizeof stack) ? stack : nullptr;
        if (ascii) {
            for (i = 0; i < n; ++i)
                ascii[i] = char(p[i].unicode());
            sqlite3_bind_text(st, k, ascii, int(n), texts ? SQLITE_STATIC : SQLITE_TRANSIENT);
            return;
        }
    }
    const QByteArray b = s.toUtf8();
    sqlite3_bind_text(st, k, b.constData(), int(b.size()), SQLITE_TRANSIENT);
}

static void bindValue(sqlite3_stmt *st, int k, const Value &v, BoundTexts *texts)
{
    if (v.isNull())
        sqlite3_bind_null(st, k);
    else if (v.isInt())
        sqlite3_bind_int64(st, k, v.toInt());
    else if (v.isFloat())
        sqlite3_bind_double(st, k, v.toDouble());
    else if (const QByteArray *b = v.blobIf())
        sqlite3_bind_blob(st, k, b->constData(), int(b->size()), SQLITE_TRANSIENT);
    else if (const QString *t = v.textIf())
        bindText(st, k, *t, texts);
    else
        bindText(st, k, v.toString(), texts);
}

void Engine::bindParams(sqlite3_stmt *st, const std::vector<QString> &params, int line, BoundTexts &texts)
{
    for (size_t i = 0; i < params.size(); ++i) {
        // The variable's own value, not a copy of it.
        const Variable *v = findVar(params[i]);
        if (!v)
            varValue(params[i], nullptr, line); // its error
        bindValue(st, int(i + 1), v->value, &texts);
    }
}

// A column of the current row. Exact numbers stay in their stored form for the engine's own use
// (variables, parameters) and become the values a client reads for result sets.
static Value columnValue(sqlite3_stmt *st, int i, const SqlType &t, bool forClient)
{
    if (isExactKind(t) && sqlite3_column_type(st, i) != SQLITE_NULL) {
        Int128 v = 0;
        if (!decodeScaled(sqlite3_column_value(st, i), t, &v))
            return Value();
        if (forClient)
            return clientValue(v, shapeOf(t).scale);
        return encodeScaled(v, t);
    }
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_NULL: return Value();
    case SQLITE_INTEGER: {
        const qint64 v = sqlite3_column_int64(st, i);
        if (t.kind == FieldKind::Boolean)
            return Value(qint64(v != 0 ? 1 : 0));
        return Value(v);
    }
    case SQLITE_FLOAT: {
        const double d = sqlite3_column_double(st, i);
        if (t.isInteger())
            return Value(qint64(d));
        return Value(d);
    }
    case SQLITE_BLOB:
        return Value(QByteArray(static_cast<const char *>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i)));
    default: {
        const QString s =
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i)), sqlite3_column_bytes(st, i));
        if (t.kind == FieldKind::Boolean || t.isInteger() || t.kind == FieldKind::Float) {
            Value out;
            ConvertError err;
            if (convertValue(Value(s), SqlType::of(FieldKind::String, 8000), t, -1, ConvertMode::Convert, &out, &err))
                return out;
        }
        return Value(s);
    }
    }
}

// What addColumnCell needs of a column's type, worked out once per statement run instead of
// once per cell.
struct CellShape {
    bool exact = false; // decimal or money
    bool boolean = false;
    bool integer = false;
    bool numeric = false; // a text read as a number (bit, integers, float)
    int scale = 0;
};

static CellShape cellShapeOf(const SqlType &t)
{
    CellShape c;
    c.exact = isExactKind(t);
    c.boolean = t.kind == FieldKind::Boolean;
    c.integer = t.isInteger();
    c.numeric = c.boolean || c.integer || t.kind == FieldKind::Float;
    c.scale = shapeOf(t).scale;
    return c;
}

// columnValue(st, i, t, true) into compact rows: texts and blobs as SQLite's bytes.
static void addColumnCell(sqlite3_stmt *st, int i, const SqlType &t, const CellShape &c, CompactRows &out)
{
    const int type = sqlite3_column_type(st, i);
    if (type == SQLITE_NULL)
        return out.addNull();
    if (c.exact) {
        // A stored integer is the scaled value itself (decodeScaled reads it so).
        if (type == SQLITE_INTEGER)
            return out.addExact(sqlite3_column_int64(st, i), c.scale);
        Int128 v = 0;
        if (!decodeScaled(sqlite3_column_value(st, i), t, &v))
            return out.addNull();
        return out.addExact(v, c.scale); // as clientValue() gives it
    }
    switch (type) {
    case SQLITE_INTEGER: {
        const qint64 v = sqlite3_column_int64(st, i);
        return out.addInt(c.boolean ? qint64(v != 0 ? 1 : 0) : v);
    }
    case SQLITE_FLOAT: {
        const double d = sqlite3_column_double(st, i);
        return c.integer ? out.addInt(qint64(d)) : out.addFloat(d);
    }
    case SQLITE_BLOB: {
        const auto *data = static_cast<const char *>(sqlite3_column_blob(st, i));
        return out.addBlob(data, sqlite3_column_bytes(st, i));
    }
    default:
        if (c.numeric)
            return out.addValue(columnValue(st, i, t, true));
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
        return out.addText(text, sqlite3_column_bytes(st, i));
    }
}

sqlite3_stmt *Engine::takeStatement(const QString &sql, int line)
{
    if (sqlite3_stmt *kept = statements.take(sql))
        return kept;
    sqlite3_stmt *st = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK)
        throwStepError(st, line);
    return st;
}

void Engine::runQuery(const QString &sql, const std::vector<QString> &params, const std::vector<Column> &cols,
                      ResultSet *out, int line, bool forClient, bool compact)
{
    sqlite3_stmt *st = takeStatement(sql, line);
    ++queryRuns;
    BoundTexts texts; // read by every step below
    try {
        bindParams(st, params, line, texts);
    } catch (...) {
        giveBackStatement(sql, st);
        throw;
    }
    const int n = sqlite3_column_count(st);
    int rc;
    qint64 rows = 0;
    RowsObserver *observer = nullptr;
    static const SqlType untyped;
    const auto typeOf = [&](int i) -> const SqlType & { return i < int(cols.size()) ? cols[size_t(i)].type : untyped; };
    QVarLengthArray<CellShape, 32> cellShapes;
    if (out && compact) {
        out->compact = CompactRows(n);
        cellShapes.resize(n);
        for (int i = 0; i < n; ++i)
            cellShapes[i] = cellShapeOf(typeOf(i));
        // The first result set the caller gets may be watched while it is stepped.
        if (rowsObserver && compactFor && compactFor->resultSets.empty() && rowsObserver->begin(cols, n))
            observer = rowsObserver;
    }
    // Whichever way this call is left, nothing the observer started still reads the rows after it.
    struct Abandon {
        RowsObserver *observer;
        ~Abandon()
        {
            if (observer)
                observer->abandon();
        }
    } abandon{observer};
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        ++rows;
        if (!out)
            continue;
        if (compact) {
            for (int i = 0; i < n; ++i)
                addColumnCell(st, i, typeOf(i), cellShapes[i], out->compact);
            if (observer && rows % RowsObserver::Step == 0)
                observer->rowsAdded(out->compact, rows);
            continue;
        }
        Row row;
        row.reserve(size_t(n));
        for (int i = 0; i < n; ++i)
            row.push_back(columnValue(st, i, i < int(cols.size()) ? cols[size_t(i)].type : SqlType(), forClient));
        out->rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE)
        throwStepError(st, line);
    giveBackStatement(sql, st);
    lastRowCount = rows;
    if (observer) {
        abandon.observer = nullptr;
        observer->end(out->compact, rows);
    }
}

void Engine::throwStepError(sqlite3_stmt *st, int line)
{
    EngineError e = pendingError ? *pendingError : mapSqliteError(sqliteError(), line);
    pendingError.reset();
    sqlite3_finalize(st);
    if (!e.line)
        e.line = line;
    throw e;
}

qint64 Engine::runChange(const QString &sql, const std::vector<QString> &params, int line)
{
    runQuery(sql, params, {}, nullptr, line);
    lastRowCount = sqlite3_changes64(db);
    return lastRowCount;
}

qint64 Engine::runBound(sqlite3_stmt *st, const std::vector<Value> &values, int line)
{
    for (size_t i = 0; i < values.size(); ++i)
        bindValue(st, int(i + 1), values[i], nullptr);
    ++queryRuns;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        throwStepError(st, line);
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    lastRowCount = sqlite3_changes64(db);
    return lastRowCount;
}

std::vector<StmtP> Engine::parseRoutine(const QString &definition, int line)
{
    auto it = parsedCache.find(definition);
    if (it != parsedCache.end())
        return it->second;
    std::vector<StmtP> stmts;
    ParseError pe;
    if (!parseBatch(definition, &stmts, &pe) || stmts.empty())
        throw EngineError(pe.number, pe.message, line);
    if (parsedCache.size() > 200)
        parsedCache.clear();
    parsedCache.emplace(definition, stmts);
    return stmts;
}

void Engine::dropTables(const QStringList &names)
{
    for (const QString &t : names) {
        char *msg = nullptr;
        sqlite3_exec(db, QStringLiteral("DROP TABLE IF EXISTS temp.%1").arg(quoteId(t)).toUtf8().constData(), nullptr,
                     nullptr, &msg);
        sqlite3_free(msg);
    }
    if (!names.isEmpty())
        catalogueCache.mayHaveChanged();
}

QString Engine::declareTableVariable(const QString &name, const std::vector<ColumnDef> &cols, const QStringList &pk,
                                     int line)
{
    const QString table = name + u'#' + QString::number(++tableVariableSerial);
    exec(createTableSql(QStringLiteral("temp"), table, cols, pk, {}, line), line);
    frames.current().vars.insert(name.toUpper(), Variable{SqlType(), Value(), table});
    frames.current().tableVariables << table;
    return table;
}

void Engine::endFrame()
{
    Frame &f = frames.current();
    dropTables(f.tempTables);
    dropTables(f.tableVariables);
    if (f.isRoutine)
        currentDb = f.currentDbAtEntry;
    frames.pop();
}

} // namespace appserver::tsql
