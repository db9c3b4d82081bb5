// Statement runners: CREATE TABLE, ALTER TABLE (ADD, ALTER COLUMN with the data kept, DROP
// COLUMN) and DROP TABLE.
#include "tsql/Identity.h"
#include "tsql/Translator.h"

#include <QSet>
#include <functional>
#include <sqlite3.h>

namespace appserver::tsql {

namespace {

struct RawColumn {
    QString name;
    QString decl;
    bool notNull = false;
    QString defaultSql;
    int pk = 0;
};

std::vector<RawColumn> rawColumns(sqlite3 *db, const TableSchema &t)
{
    std::vector<RawColumn> out;
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?1, ?2) ORDER BY cid",
                       -1, &st, nullptr);
    const QByteArray n = t.name.toUtf8(), s = t.schema.toUtf8();
    sqlite3_bind_text(st, 1, n.constData(), int(n.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, s.constData(), int(s.size()), SQLITE_TRANSIENT);
    auto text = [&](int i) {
        const unsigned char *p = sqlite3_column_text(st, i);
        return p ? QString::fromUtf8(reinterpret_cast<const char *>(p)) : QString();
    };
    while (sqlite3_step(st) == SQLITE_ROW)
        out.push_back(RawColumn{text(0), text(1), sqlite3_column_int(st, 2) != 0, text(3), sqlite3_column_int(st, 4)});
    sqlite3_finalize(st);
    return out;
}

QString columnSql(const RawColumn &c)
{
    if (c.decl == QLatin1String("INTEGER") && c.pk > 0)
        return quoteId(c.name) + QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT");
    QString d = quoteId(c.name) + u' ' + c.decl;
    if (c.notNull)
        d += QStringLiteral(" NOT NULL");
    if (!c.defaultSql.isEmpty())
        d += QStringLiteral(" DEFAULT ") + c.defaultSql;
    SqlType t;
    if (SqlType::parse(c.decl, &t) && t.isText())
        d += QStringLiteral(" COLLATE TSQL_CI");
    return d;
}

} // namespace

void Engine::runCreateTable(const CreateTableStmt &s)
{
    const bool temp = s.table.name.startsWith(u'#');
    const QString schema = temp ? QStringLiteral("temp") : schemaOf(s.table.database, s.line);
    TableSchema existing;
    if (findTable(s.table, &existing, s.line) || (!temp && findRoutine(s.table, s.line)))
        throw EngineError(
            2714, QStringLiteral("There is already an object named '%1' in the database.").arg(s.table.name), s.line);
    QSet<QString> names;
    for (const ColumnDef &c : s.columns) {
        if (names.contains(c.name.toUpper()))
            throw EngineError(
                2705,
                QStringLiteral(
                    "Column names in each table must be unique. Column name '%1' in table '%2' is specified more than once.")
                    .arg(c.name, s.table.name),
                s.line);
        names.insert(c.name.toUpper());
    }
    exec(createTableSql(schema, s.table.name, s.columns, s.primaryKey, s.uniques, s.line), s.line);
    if (temp && frames.current().ownsTempTables)
        frames.current().tempTables << s.table.name;
    // A table made again under an old name numbers from its seed.
    TableSchema made;
    if (readTable(schema, s.table.name, &made))
        IdentityCounters::forget(identityKey(made));
}

void Engine::runDropTable(const DropStmt &s)
{
    for (const ObjectName &n : s.names) {
        TableSchema t;
        if (!findTable(n, &t, s.line)) {
            if (s.ifExists)
                continue;
            throw EngineError(
                3701,
                QStringLiteral("Cannot drop the table '%1', because it does not exist or you do not have permission.")
                    .arg(n.display()),
                s.line);
        }
        exec(QStringLiteral("DROP TABLE %1.%2").arg(quoteId(t.schema), quoteId(t.name)), s.line);
        IdentityCounters::forget(identityKey(t));
    }
}

void Engine::rebuildTable(const TableSchema &t, const std::vector<ColumnDef> &changed, int line)
{
    // SQLite cannot change a column in place: build the new table, copy the rows with the
    // conversions an ALTER COLUMN does, and swap the tables, all or nothing.
    std::vector<RawColumn> raw = rawColumns(db, t);
    QStringList defs, insertCols, selects;
    Translator tr(*this);
    for (const ColumnDef &c : changed) {
        bool found = false;
        for (RawColumn &r : raw)
            if (r.name.compare(c.name, Qt::CaseInsensitive) == 0)
                found = true;
        if (!found) {
            RawColumn r;
            r.name = c.name;
            r.decl = c.type.declName();
            r.notNull = c.notNull;
            if (c.defaultValue)
                r.defaultSql = defaultSql(c.defaultValue, c.type, line);
            raw.push_back(r);
        }
    }
    QStringList pk;
    for (const RawColumn &r : raw)
        if (r.pk > 0 && r.decl != QLatin1String("INTEGER"))
            pk << quoteId(r.name);
    for (RawColumn &r : raw) {
        const int k = t.columnIndex(r.name);
        const ColumnDef *c = nullptr;
        for (const ColumnDef &x : changed)
            if (x.name.compare(r.name, Qt::CaseInsensitive) == 0)
                c = &x;
        if (c && k >= 0) {
            r.decl = c->type.declName();
            r.notNull = c->notNull;
        }
        defs << columnSql(r);
        if (k >= 0) {
            insertCols << quoteId(r.name);
            TExpr x;
            x.sql = quoteId(r.name);
            x.type = t.columns[size_t(k)].type;
            SqlType to;
            SqlType::parse(r.decl, &to);
            if (c && r.notNull)
                selects << QStringLiteral("CASE WHEN %1 IS NULL THEN tsql_null_violation(%2, %3) ELSE %4 END")
                               .arg(x.sql, quoteText(r.name), quoteText(t.name), tr.convertSql(x, to, true));
            else
                selects << (c ? tr.convertSql(x, to, true) : x.sql);
        }
    }
    if (!pk.isEmpty())
        defs << QStringLiteral("PRIMARY KEY (") + pk.join(u',') + u')';
    const QString tmp = QStringLiteral("__tsql_rebuild");
    const QStringList indexes = tableIndexes(t);
    exec(QStringLiteral("SAVEPOINT tsql_rebuild"), line);
    try {
        exec(QStringLiteral("CREATE TABLE %1.%2 (%3)")
                 .arg(quoteId(t.schema), quoteId(tmp), defs.join(QStringLiteral(", "))),
             line);
        runChange(QStringLiteral("INSERT INTO %1.%2 (%3) SELECT %4 FROM %1.%5")
                      .arg(quoteId(t.schema), quoteId(tmp), insertCols.join(u','), selects.join(u','), quoteId(t.name)),
                  {}, line);
        exec(QStringLiteral("DROP TABLE %1.%2").arg(quoteId(t.schema), quoteId(t.name)), line);
        exec(QStringLiteral("ALTER TABLE %1.%2 RENAME TO %3").arg(quoteId(t.schema), quoteId(tmp), quoteId(t.name)),
             line);
        // The table's indexes come back; one on a dropped column stops the change, as on SQL Server.
        for (const QString &index : indexes) {
            try {
                exec(index, line);
            } catch (const EngineError &) {
                throw EngineError(
                    4922,
                    QStringLiteral("ALTER TABLE failed because an index of table '%1' accesses a changed column.")
                        .arg(t.name),
                    line);
            }
        }
        exec(QStringLiteral("RELEASE tsql_rebuild"), line);
    } catch (...) {
        char *msg = nullptr;
        sqlite3_exec(db, "ROLLBACK TO tsql_rebuild; RELEASE tsql_rebuild;", nullptr, nullptr, &msg);
        sqlite3_free(msg);
        catalogueCache.mayHaveChanged(); // the savepoint's DDL is undone
        throw;
    }
}

void Engine::runAlterTable(const AlterTableStmt &s)
{
    const int line = s.line;
    TableSchema t = table(s.table, line);
    switch (s.action) {
    case AlterTableStmt::AddColumns: {
        bool needRebuild = false;
        for (const ColumnDef &c : s.columns) {
            if (t.columnIndex(c.name) >= 0)
                throw EngineError(
                    2705,
                    QStringLiteral(
                        "Column names in each table must be unique. Column name '%1' in table '%2' is specified more than once.")
                        .arg(c.name, t.name),
                    line);
            if (c.identity)
                throw EngineError(50000, QStringLiteral("Adding an IDENTITY column is not supported."), line);
            if (c.notNull && !c.defaultValue) {
                ResultSet rs;
                runQuery(QStringLiteral("SELECT 1 FROM %1.%2 LIMIT 1").arg(quoteId(t.schema), quoteId(t.name)), {}, {},
                         &rs, line);
                if (!rs.rows.empty())
                    throw EngineError(
                        4901,
                        QStringLiteral(
                            "ALTER TABLE only allows columns to be added that can contain nulls, or have a DEFAULT definition specified, or the column being added is an identity or timestamp column, or alternatively if none of the previous conditions are satisfied the table must be empty to allow addition of this last column. Column '%1' cannot be added to non-empty table '%2' because it does not satisfy these conditions.")
                            .arg(c.name, t.name),
                        line);
                needRebuild = true;
            }
        }
        if (needRebuild) {
            rebuildTable(t, s.columns, line);
            return;
        }
        exec(QStringLiteral("SAVEPOINT tsql_add"), line);
        try {
            for (const ColumnDef &c : s.columns) {
                RawColumn r;
                r.name = c.name;
                r.decl = c.type.declName();
                r.notNull = c.notNull;
                if (c.defaultValue)
                    r.defaultSql = defaultSql(c.defaultValue, c.type, line);
                exec(QStringLiteral("ALTER TABLE %1.%2 ADD COLUMN %3")
                         .arg(quoteId(t.schema), quoteId(t.name), columnSql(r)),
                     line);
            }
            exec(QStringLiteral("RELEASE tsql_add"), line);
        } catch (...) {
            char *msg = nullptr;
            sqlite3_exec(db, "ROLLBACK TO tsql_add; RELEASE tsql_add;", nullptr, nullptr, &msg);
            sqlite3_free(msg);
            catalogueCache.mayHaveChanged(); // the savepoint's DDL is undone
            throw;
        }
        return;
    }
    case AlterTableStmt::AlterColumn: {
        const ColumnDef &c = s.columns.front();
        if (s.alterHasDefault)
            throw EngineError(156, QStringLiteral("Incorrect syntax near the keyword 'CONSTRAINT'."), line);
        const int k = t.columnIndex(c.name);
        if (k < 0)
            throw EngineError(
                4924,
                QStringLiteral("ALTER TABLE ALTER COLUMN failed because column '%1' does not exist in table '%2'.")
                    .arg(c.name, t.name),
                line);
        if (t.identity[size_t(k)])
            throw EngineError(50000, QStringLiteral("Altering an IDENTITY column is not supported."), line);
        rebuildTable(t, s.columns, line);
        return;
    }
    case AlterTableStmt::DropColumn:
        for (const QString &n : s.names) {
            const int k = t.columnIndex(n);
            if (k < 0)
                throw EngineError(
                    4924,
                    QStringLiteral("ALTER TABLE DROP COLUMN failed because column '%1' does not exist in table '%2'.")
                        .arg(n, t.name),
                    line);
            exec(QStringLiteral("ALTER TABLE %1.%2 DROP COLUMN %3")
                     .arg(quoteId(t.schema), quoteId(t.name), quoteId(t.columns[size_t(k)].name)),
                 line);
        }
        return;
    case AlterTableStmt::DropConstraint:
    case AlterTableStmt::AddConstraint:
        throw EngineError(50000, QStringLiteral("ALTER TABLE … CONSTRAINT is not supported."), line);
    }
}

} // namespace appserver::tsql
