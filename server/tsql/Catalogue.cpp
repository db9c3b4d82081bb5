// Catalogue: tables with their declared SQL Server types (kept as SQLite declared types), the
// stored views, procedures and functions (table "__tsql_objects" of each database), OBJECT_ID
// and the catalogue views sysobjects / syscolumns.
#include "tsql/Convert.h"
#include "tsql/Engine.h"
#include "tsql/Parser.h"
#include "tsql/TextLength.h"
#include "tsql/Translator.h"

#include <sqlite3.h>

namespace appserver::tsql {

namespace {

// Returns a null QString for an SQL NULL in column `i`, so callers can tell it apart from an empty
// text only by isNull(), not by isEmpty().
QString colText(sqlite3_stmt *st, int i)
{
    const unsigned char *p = sqlite3_column_text(st, i);
    return p ? QString::fromUtf8(reinterpret_cast<const char *>(p)) : QString();
}

// Both `#local` and `##global` names count, since only the first character is looked at; such
// names are resolved in SQLite's temp schema and reported as tempdb.
bool isTempName(const QString &n)
{
    return n.startsWith(u'#');
}

} // namespace

// Gives OBJECT_ID's number for a database and object name, independent of their case because both
// are uppercased first. The 32-bit FNV-1a hash is cut to its low 30 bits and raised by one, so ids
// run from 1 to 2^30 and are never 0 or negative. For example, a hash of 0xC0000000 masks to 0 and
// becomes id 1. Different names can share an id.
qint64 objectIdOf(const QString &db, const QString &name)
{
    const QByteArray key = (db.toUpper() + u'.' + name.toUpper()).toUtf8();
    quint32 h = 2166136261u; // FNV-1a: stable across runs and sessions
    for (char c : key) {
        h ^= quint8(c);
        h *= 16777619u;
    }
    return qint64(h & 0x3fffffff) + 1;
}

// Lookup order is table variable (@name), temp table (#name), then a table in the resolved
// database. Results, including misses, go through catalogueCache, keyed by SQLite schema and
// uppercased name. The database field is set on every success.
bool Engine::findTable(const ObjectName &n, TableSchema *out, int line)
{
    QString schema, dbName;
    // A table variable is read from the temp schema under the table name the declaration holds,
    // and is never cached. Error 1087 is raised when no such variable is declared or it is not
    // table-typed.
    if (n.name.startsWith(u'@')) {
        translationNotReusable(); // each declaration has a table of its own
        Variable *v = findVar(n.name);
        if (!v || v->tableName.isEmpty())
            throw EngineError(1087, QStringLiteral("Must declare the table variable \"%1\".").arg(n.name), line);
        // The comma expression sets database to tempdb only when the table was found.
        return readTable(QStringLiteral("temp"), v->tableName, out) ? (out->database = QStringLiteral("tempdb"), true)
                                                                    : false;
    }
    if (isTempName(n.name)) {
        schema = QStringLiteral("temp");
        dbName = QStringLiteral("tempdb");
    } else {
        dbName = resolveDbName(n.database);
        schema = schemaOf(dbName, line);
    }
    const QString cacheKey = n.name.toUpper();
    // A hit holding nullopt is a remembered miss, so a missing name is answered without querying
    // SQLite again.
    if (const std::optional<TableSchema> *hit = catalogueCache.table(schema, cacheKey)) {
        if (!*hit)
            return false;
        *out = **hit;
        out->database = dbName;
        return true;
    }
    const bool found = readTable(schema, n.name, out);
    if (found)
        out->database = dbName;
    // The miss is stored as nullopt so that the hit branch above can answer it next time.
    catalogueCache.keepTable(schema, cacheKey, found ? std::optional<TableSchema>(*out) : std::nullopt);
    return found;
}

bool Engine::readTable(const QString &schema, const QString &name, TableSchema *out)
{
    sqlite3_stmt *st = nullptr;
    const QString q = QStringLiteral("SELECT name FROM %1.sqlite_schema WHERE type='table' AND name=?1 COLLATE TSQL_CI")
                          .arg(quoteId(schema));
    sqlite3_prepare_v2(db, q.toUtf8().constData(), -1, &st, nullptr);
    const QByteArray nm = name.toUtf8();
    sqlite3_bind_text(st, 1, nm.constData(), nm.size(), SQLITE_TRANSIENT);
    QString actual;
    if (sqlite3_step(st) == SQLITE_ROW)
        actual = colText(st, 0);
    sqlite3_finalize(st);
    // An empty name means no row matched.
    if (actual.isEmpty() || actual.startsWith(QLatin1String("__tsql_")))
        return false;
    out->schema = schema;
    out->name = actual;
    out->columns.clear();
    out->primaryKey.clear();
    out->identity.clear();
    out->defaults.clear();
    const QString p =
        QStringLiteral("SELECT name, type, \"notnull\", pk, dflt_value FROM pragma_table_info(?1, ?2) ORDER BY cid");
    sqlite3_prepare_v2(db, p.toUtf8().constData(), -1, &st, nullptr);
    const QByteArray an = actual.toUtf8(), sc = schema.toUtf8();
    sqlite3_bind_text(st, 1, an.constData(), an.size(), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, sc.constData(), sc.size(), SQLITE_TRANSIENT);
    std::vector<std::pair<int, QString>> pk;
    while (sqlite3_step(st) == SQLITE_ROW) {
        Column c;
        c.name = colText(st, 0);
        const QString decl = colText(st, 1);
        SqlType::parse(decl, &c.type);
        c.nullable = sqlite3_column_int(st, 2) == 0;
        const int pkPos = sqlite3_column_int(st, 3);
        if (pkPos > 0)
            pk.emplace_back(pkPos, c.name);
        // Identity columns are the rowid alias, declared "INTEGER" (plain int columns say "int").
        const bool identity = (decl == QLatin1String("INTEGER") && pkPos > 0) ||
                              colText(st, 4).contains(QLatin1String("tsql_identity_next("));
        if (identity)
            c.nullable = false;
        out->columns.push_back(c);
        out->identity.push_back(identity);
        out->defaults.push_back(colText(st, 4));
    }
    sqlite3_finalize(st);
    // Sorting by key position restores the declared key order; for example, (2,"B"),(1,"A") yields
    // primaryKey A,B.
    std::sort(pk.begin(), pk.end());
    for (auto &[pos, name] : pk)
        out->primaryKey << name;
    return true;
}

// Same lookup as findTable, but a missing table becomes error 208 naming the object as written.
TableSchema Engine::table(const ObjectName &n, int line)
{
    TableSchema t;
    if (!findTable(n, &t, line))
        throw EngineError(208, QStringLiteral("Invalid object name '%1'.").arg(n.display()), line);
    return t;
}

// `__tsql_objects` exists only after storeRoutine has created it in that schema. Callers check for
// it first, because a query naming an absent table does not prepare.
static bool hasObjectsTable(sqlite3 *db, const QString &schema)
{
    sqlite3_stmt *st = nullptr;
    const QString q = QStringLiteral("SELECT 1 FROM %1.sqlite_schema WHERE name='__tsql_objects'").arg(quoteId(schema));
    sqlite3_prepare_v2(db, q.toUtf8().constData(), -1, &st, nullptr);
    const bool yes = sqlite3_step(st) == SQLITE_ROW;
    sqlite3_finalize(st);
    return yes;
}

// Cached like tables, under schema and uppercased name, with misses kept as nullopt.
std::optional<RoutineDef> Engine::findRoutine(const ObjectName &n, int line)
{
    const QString dbName = resolveDbName(n.database);
    const QString schema = schemaOf(dbName, line);
    const QString cacheKey = n.name.toUpper();
    if (const std::optional<RoutineDef> *hit = catalogueCache.routine(schema, cacheKey))
        return *hit;
    std::optional<RoutineDef> found = readRoutine(schema, n.name);
    catalogueCache.keepRoutine(schema, cacheKey, found);
    return found;
}

// The name match uses the column's TSQL_CI collation from storeRoutine's CREATE TABLE, so case is
// ignored. The schema fills RoutineDef's first member, which dropRoutine and objectId then use as
// the routine's database.
std::optional<RoutineDef> Engine::readRoutine(const QString &schema, const QString &name)
{
    if (!hasObjectsTable(db, schema))
        return std::nullopt;
    sqlite3_stmt *st = nullptr;
    const QString q =
        QStringLiteral("SELECT name, kind, definition FROM %1.__tsql_objects WHERE name=?1").arg(quoteId(schema));
    sqlite3_prepare_v2(db, q.toUtf8().constData(), -1, &st, nullptr);
    const QByteArray nm = name.toUtf8();
    sqlite3_bind_text(st, 1, nm.constData(), nm.size(), SQLITE_TRANSIENT);
    std::optional<RoutineDef> r;
    if (sqlite3_step(st) == SQLITE_ROW)
        r = RoutineDef{schema, colText(st, 0), colText(st, 1), colText(st, 2)};
    sqlite3_finalize(st);
    return r;
}

// Order matters here. A table of the same name is rejected with 2714 first. Then the objects table
// is created if absent. A create over an existing routine (replace false) gives 2714, and an alter
// of a missing one (replace true) gives 208. Only then is the row written.
void Engine::storeRoutine(const ObjectName &n, const QString &kind, const QString &definition, bool replace, int line)
{
    const QString schema = schemaOf(resolveDbName(n.database), line);
    TableSchema t;
    // The lookup drops the schema part of the name, so any table of that name in the database
    // conflicts.
    if (findTable(ObjectName{n.database, QString(), n.name}, &t, line))
        throw EngineError(2714, QStringLiteral("There is already an object named '%1' in the database.").arg(n.name),
                          line);
    exec(
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS %1.__tsql_objects (name TEXT PRIMARY KEY COLLATE TSQL_CI, kind TEXT NOT NULL, definition TEXT NOT NULL)")
            .arg(quoteId(schema)),
        line);
    auto existing = findRoutine(n, line);
    if (existing && !replace)
        throw EngineError(2714, QStringLiteral("There is already an object named '%1' in the database.").arg(n.name),
                          line);
    if (!existing && replace)
        throw EngineError(208, QStringLiteral("Invalid object name '%1'.").arg(n.name), line);
    sqlite3_stmt *st = nullptr;
    const QString q =
        QStringLiteral("INSERT OR REPLACE INTO %1.__tsql_objects(name, kind, definition) VALUES(?1, ?2, ?3)")
            .arg(quoteId(schema));
    sqlite3_prepare_v2(db, q.toUtf8().constData(), -1, &st, nullptr);
    const QByteArray a = n.name.toUtf8(), b = kind.toUtf8(), c = definition.toUtf8();
    sqlite3_bind_text(st, 1, a.constData(), a.size(), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, b.constData(), b.size(), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, c.constData(), c.size(), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    // The schema's routine cache is cleared before the step result is checked, so it is cleared
    // even when the write fails.
    catalogueCache.forgetRoutines(schema);
    catalogueCache.mayHaveChanged();
    if (rc != SQLITE_DONE)
        throw EngineError(50000, sqliteError(), line);
}

// The requested kind must match the stored one: VIEW needs 'V', PROCEDURE needs 'P', and FUNCTION
// takes any other kind. A mismatch counts as not existing. For example, DROP VIEW on a procedure
// raises 3701, or returns quietly with IF EXISTS.
void Engine::dropRoutine(const ObjectName &n, const QString &objectKind, bool ifExists, int line)
{
    auto def = findRoutine(n, line);
    const bool kindOk = def && ((objectKind == QLatin1String("VIEW") && def->kind == QLatin1String("V")) ||
                                (objectKind == QLatin1String("PROCEDURE") && def->kind == QLatin1String("P")) ||
                                (objectKind == QLatin1String("FUNCTION") && def->kind != QLatin1String("V") &&
                                 def->kind != QLatin1String("P")));
    if (!kindOk) {
        if (ifExists)
            return;
        throw EngineError(
            3701,
            QStringLiteral("Cannot drop the %1 '%2', because it does not exist or you do not have permission.")
                .arg(objectKind.toLower(), n.display()),
            line);
    }
    sqlite3_stmt *st = nullptr;
    // Deletes by the stored name rather than the name as written, in the schema the routine was
    // found in.
    const QString q = QStringLiteral("DELETE FROM %1.__tsql_objects WHERE name=?1").arg(quoteId(def->database));
    sqlite3_prepare_v2(db, q.toUtf8().constData(), -1, &st, nullptr);
    const QByteArray a = def->name.toUtf8();
    sqlite3_bind_text(st, 1, a.constData(), a.size(), SQLITE_TRANSIENT);
    sqlite3_step(st);
    sqlite3_finalize(st);
    catalogueCache.forgetRoutines(def->database);
}

namespace {

// Bytes a value of `t` takes at most, as COL_LENGTH tells it (-1 for max types).
int storedLength(const SqlType &t)
{
    // Lengths for COL_LENGTH. Wide strings take two bytes per character, so nvarchar(50) gives
    // 100. Memo and blob types give 16. Decimal precision bands 1–9, 10–19, 20–28 and above give
    // 5, 9, 13 and 17 bytes, so decimal(18,2) gives 9.
    switch (t.kind) {
    case FieldKind::String:
    case FieldKind::Bytes: return t.size < 0 ? -1 : t.size;
    case FieldKind::WideString: return t.size < 0 ? -1 : t.size * 2;
    case FieldKind::Memo:
    case FieldKind::WideMemo:
    case FieldKind::Blob: return 16;
    case FieldKind::TinyInt:
    case FieldKind::Boolean: return 1;
    case FieldKind::SmallInt: return 2;
    case FieldKind::Integer: return 4;
    case FieldKind::LargeInt:
    case FieldKind::Float:
    case FieldKind::Currency:
    case FieldKind::DateTime: return 8;
    case FieldKind::Guid: return 16;
    case FieldKind::Bcd: return t.precision <= 9 ? 5 : t.precision <= 19 ? 9 : t.precision <= 28 ? 13 : 17;
    case FieldKind::Unknown: break;
    }
    return -1;
}

} // namespace

// The table text is lexed and parsed as an object name. Any lex or parse failure, unknown
// database, missing table or column, or engine error yields nullopt instead of an error.
std::optional<int> Engine::columnLength(const QString &tableText, const QString &column)
{
    std::vector<Token> toks;
    LexError le;
    if (!tokenize(tableText, &toks, &le))
        return std::nullopt;
    ObjectName n;
    try {
        Parser p(tableText, toks);
        n = p.objectName();
    } catch (const ParseError &) {
        return std::nullopt;
    }
    // A named database for which filePath gives nothing yields no length, unless the name is a
    // temp table.
    if (!n.database.isEmpty() && !isTempName(n.name) && filePath(n.database).isEmpty())
        return std::nullopt;
    try {
        TableSchema t;
        if (!findTable(n, &t))
            return std::nullopt;
        const int k = t.columnIndex(column);
        if (k < 0)
            return std::nullopt;
        return storedLength(t.columns[size_t(k)].type);
    } catch (const EngineError &) {
        return std::nullopt;
    }
}

// A table is tried first, but only when the type is empty or 'U'. A routine then counts only if
// its stored kind equals the type exactly. Engine errors are swallowed into nullopt.
std::optional<qint64> Engine::objectId(const QString &nameText, const QString &typeText)
{
    // OBJECT_ID(name, type): only an object of that type counts ('U' table, 'V', 'P', 'FN', 'IF', 'TF').
    const QString type = typeText.trimmed().toUpper();
    std::vector<Token> toks;
    LexError le;
    if (!tokenize(nameText, &toks, &le))
        return std::nullopt;
    ObjectName n;
    try {
        Parser p(nameText, toks);
        n = p.objectName();
    } catch (const ParseError &) {
        return std::nullopt;
    }
    // Any database part is ignored for temp names, since findTable resolves them in tempdb anyway.
    if (isTempName(n.name))
        n.database.clear();
    else if (!n.database.isEmpty() && filePath(n.database).isEmpty())
        return std::nullopt;
    try {
        TableSchema t;
        // The id comes from the stored database and table name, so differently cased spellings
        // give the same id.
        if ((type.isEmpty() || type == QLatin1String("U")) && findTable(n, &t))
            return objectIdOf(t.database, t.name);
        if (auto r = findRoutine(n); r && (type.isEmpty() || type == r->kind))
            return objectIdOf(r->database, r->name);
    } catch (const EngineError &) {
    }
    return std::nullopt;
}

// Recognises sysobjects and syscolumns under any schema, and sys.objects, sys.tables and
// sys.columns. For anything else it returns an empty string and leaves `cols` untouched. On a
// match, `cols` receives the view's result columns, in the order the SELECT produces them.
QString Engine::catalogueViewSql(const ObjectName &n, std::vector<Column> *cols)
{
    // Asked for every table a query names: compare in place, without lower-cased copies.
    auto is = [](const QString &a, const char *b) { return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0; };
    const bool sysSchema = is(n.schema, "sys");
    const bool objects = is(n.name, "sysobjects") || (sysSchema && (is(n.name, "objects") || is(n.name, "tables")));
    const bool columns = is(n.name, "syscolumns") || (sysSchema && is(n.name, "columns"));
    if (!objects && !columns)
        return QString();
    translationNotReusable(); // what it reads depends on tables the cache does not watch
    const QString dbName = resolveDbName(n.database);
    const QString schema = schemaOf(dbName);
    const QString s = quoteId(schema);
    const QString d = quoteText(schema);
    auto col = [](const char *nm, SqlType t) {
        Column c;
        c.name = QString::fromLatin1(nm);
        c.type = t;
        return c;
    };
    const SqlType nameT = SqlType::of(FieldKind::WideString, 128), intT = SqlType::of(FieldKind::Integer);
    if (objects) {
        *cols = {col("name", nameT), col("id", intT), col("object_id", intT),
                 col("xtype", SqlType::of(FieldKind::String, 2)), col("type", SqlType::of(FieldKind::String, 2))};
        // Each seven-character substr test hides a seven-character prefix, `__tsql_` or `sqlite_`,
        // so internal and SQLite tables are left out. Every listed table has type 'U'.
        QString sql =
            QStringLiteral("SELECT m.name AS name, tsql_objid(%1, m.name) AS id, tsql_objid(%1, m.name) AS object_id, "
                           "'U' AS xtype, 'U' AS type FROM %2.sqlite_schema m WHERE m.type='table' "
                           "AND substr(m.name,1,7)<>'__tsql_' AND substr(m.name,1,7)<>'sqlite_'")
                .arg(d, s);
        // Stored routines are added with their kind as xtype and type, except for sys.tables,
        // which lists tables only.
        if (hasObjectsTable(db, schema) && !is(n.name, "tables"))
            sql +=
                QStringLiteral(
                    " UNION ALL SELECT o.name, tsql_objid(%1, o.name), tsql_objid(%1, o.name), o.kind, o.kind FROM %2.__tsql_objects o")
                    .arg(d, s);
        return sql;
    }
    *cols = {col("id", intT),
             col("object_id", intT),
             col("name", nameT),
             col("colid", SqlType::of(FieldKind::SmallInt)),
             col("column_id", intT),
             col("isnullable", intT),
             col("is_nullable", SqlType::of(FieldKind::Boolean)),
             col("length", SqlType::of(FieldKind::SmallInt)),
             col("typename", nameT)};
    return QStringLiteral(
               "SELECT tsql_objid(%1, m.name) AS id, tsql_objid(%1, m.name) AS object_id, p.name AS name, p.cid+1 AS colid, "
               "p.cid+1 AS column_id, CASE WHEN p.\"notnull\" THEN 0 ELSE 1 END AS isnullable, "
               "CASE WHEN p.\"notnull\" THEN 0 ELSE 1 END AS is_nullable, tsql_typelength(p.type) AS length, "
               "p.type AS typename FROM %2.sqlite_schema m, pragma_table_info(m.name, %1) p "
               "WHERE m.type='table' AND substr(m.name,1,7)<>'__tsql_' AND substr(m.name,1,7)<>'sqlite_'")
        .arg(d, s);
}

// Turns a column DEFAULT into SQLite DDL text. GETDATE() and NEWID() map to the server's
// functions, and NULL stays NULL. Literals are converted to the column type when the table is
// created, then written as SQLite literals. For example, DEFAULT 5 on a varchar column becomes
// '5'. Other expressions are translated, and referencing variables raises 128.
QString Engine::defaultSql(const ExprP &e, const SqlType &t, int line)
{
    const Expr *x = e.get();
    if (x->kind == EK::Func && x->parts.size() == 1) {
        const QString f = x->parts[0].toUpper();
        if (f == QLatin1String("GETDATE"))
            return QStringLiteral("(tsql_getdate())");
        if (f == QLatin1String("NEWID"))
            return QStringLiteral("(tsql_newid())");
    }
    if (x->kind == EK::Null)
        return QStringLiteral("NULL");
    Value v;
    SqlType from;
    switch (x->kind) {
    case EK::Int:
        v = Value(x->text.toLongLong());
        from = SqlType::of(FieldKind::Integer);
        break;
    case EK::Dec:
    case EK::Float:
        // Decimal literals convert from a double here, just as float literals do.
        v = Value(x->text.toDouble());
        from = SqlType::of(FieldKind::Float);
        break;
    case EK::Str:
        v = Value(x->text);
        // A string literal is treated as varchar of its byte length before conversion.
        from = SqlType::of(FieldKind::String, byteLength(x->text));
        break;
    default: {
        Translator tr(*this);
        Scope none;
        TExpr te = tr.expr(*x, none);
        if (!tr.params.empty())
            throw EngineError(128, QStringLiteral("Variables are not allowed in a DEFAULT."), line);
        // SQLite accepts a non-literal DEFAULT only in parentheses.
        return u'(' + tr.convertSql(te, t, true) + u')';
    }
    }
    Value out;
    ConvertError err;
    // A value the column type cannot take fails the CREATE with the conversion's own error number.
    if (!convertValue(v, from, t, -1, ConvertMode::Convert, &out, &err))
        throw EngineError(err.number, err.message, line);
    if (out.isText())
        return quoteText(out.toString());
    // Blobs become X'…' hex literals. Floats are written with 17 significant digits so that the
    // double reads back unchanged.
    if (out.isBlob())
        return QStringLiteral("X'") + QString::fromLatin1(out.toBlob().toHex()) + u'\'';
    if (out.isFloat())
        return QString::number(out.toDouble(), 'g', 17);
    return QString::number(out.toInt());
}

// Builds SQLite's CREATE TABLE from parsed column definitions. Identity columns get NOT NULL and a
// tsql_identity_next default, and skip every other clause. Key and unique lists are checked
// against the columns and raise 1911 on an unknown name. With no columns at all, 102 is raised,
// but only after the key lists have been checked.
QString Engine::createTableSql(const QString &schema, const QString &name, const std::vector<ColumnDef> &cols,
                               const QStringList &pkIn, const std::vector<QStringList> &uniques, int line)
{
    QStringList defs;
    QStringList pk = pkIn;
    for (const ColumnDef &c : cols) {
        QString d = quoteId(c.name) + u' ';
        if (c.identity) {
            // isInteger accepts bit, which identity does not, so bit is excluded separately and
            // raises 2749.
            if (!c.type.isInteger() || c.type.kind == FieldKind::Boolean)
                throw EngineError(
                    2749,
                    QStringLiteral(
                        "Identity column '%1' must be of data type int, bigint, smallint, tinyint, or decimal or numeric with a scale of 0, and constrained to be nonnullable.")
                        .arg(c.name),
                    line);
            // Numbered by the server per row: seed, seed + increment, … (see IdentityCounters).
            d += c.type.declName() + QStringLiteral(" NOT NULL DEFAULT (tsql_identity_next(%1,%2))")
                                         .arg(c.identitySeed)
                                         .arg(c.identityIncrement);
            defs << d;
            continue;
        }
        d += c.type.declName();
        bool inPk = false;
        for (const QString &k : pk)
            if (k.compare(c.name, Qt::CaseInsensitive) == 0)
                inPk = true;
        // Key columns are forced NOT NULL, as SQL Server requires. SQLite itself allows NULLs in a
        // non-integer primary key.
        if (c.notNull || inPk)
            d += QStringLiteral(" NOT NULL");
        if (c.defaultValue)
            d += QStringLiteral(" DEFAULT ") + defaultSql(c.defaultValue, c.type, line);
        // Text columns compare under TSQL_CI, so equality, primary key and UNIQUE checks on them
        // ignore case.
        if (c.type.isText())
            d += QStringLiteral(" COLLATE TSQL_CI");
        defs << d;
    }
    auto keyList = [&](const QStringList &names) {
        QStringList q;
        for (const QString &n : names) {
            bool found = false;
            for (const ColumnDef &c : cols)
                if (c.name.compare(n, Qt::CaseInsensitive) == 0)
                    found = true;
            if (!found)
                throw EngineError(
                    1911, QStringLiteral("Column name '%1' does not exist in the target table or view.").arg(n), line);
            q << quoteId(n);
        }
        return q.join(u',');
    };
    if (!pk.isEmpty())
        defs << QStringLiteral("PRIMARY KEY (") + keyList(pk) + u')';
    for (const QStringList &u : uniques)
        defs << QStringLiteral("UNIQUE (") + keyList(u) + u')';
    if (cols.empty())
        throw EngineError(102, QStringLiteral("Incorrect syntax near ')'."), line);
    return QStringLiteral("CREATE TABLE %1.%2 (%3)")
        .arg(quoteId(schema), quoteId(name), defs.join(QStringLiteral(", ")));
}

} // namespace appserver::tsql
