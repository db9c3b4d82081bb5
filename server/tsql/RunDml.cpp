// Statement runners: SELECT (also SELECT @v = … and SELECT … INTO), INSERT, UPDATE, DELETE.
#include "tsql/Identity.h"
#include "tsql/Translator.h"

#include <QRegularExpression>
#include <QSet>
#include <functional>
#include <sqlite3.h>

namespace appserver::tsql {

namespace {

// Finds the FROM entry that the UPDATE/DELETE target names: by alias or by an unaliased table's
// name, else the one entry of that table under an alias ("UPDATE T … FROM T a JOIN …" changes
// the rows of "a", not every row of T).
const TableRef *findTarget(const std::vector<TableRefP> &from, const ObjectName &target)
{
    // Remembers an entry of the target's table that carries an alias, and counts such entries, so
    // that a bare table name can fall back to the only aliased copy and stays unresolved when
    // there are two or more (for example "FROM T a JOIN T b").
    const TableRef *aliasedCopy = nullptr;
    int aliasedCopies = 0;
    // Depth-first, left side before right side, so the first matching entry in the FROM's written
    // order is the one returned.
    std::function<const TableRef *(const TableRef &)> walk = [&](const TableRef &r) -> const TableRef * {
        if (r.kind == TableRef::Join) {
            if (auto x = walk(*r.left))
                return x;
            return walk(*r.right);
        }
        // Only named tables can be a target; derived tables and any other kind of entry are passed
        // over.
        if (r.kind != TableRef::Named)
            return nullptr;
        const bool sameTable = r.name.name.compare(target.name, Qt::CaseInsensitive) == 0;
        // A one-part target is matched against an entry's alias when it has one. A qualified
        // target such as "dbo.T" never matches an alias; an aliased entry is reached only through
        // the aliased-copy fallback below, so "UPDATE dbo.T … FROM T a" still resolves to "a".
        if (target.database.isEmpty() && target.schema.isEmpty() && !r.alias.isEmpty()) {
            if (r.alias.compare(target.name, Qt::CaseInsensitive) == 0)
                return &r;
        } else if (r.alias.isEmpty() && sameTable) {
            return &r;
        }
        // An aliased entry of the same table that did not match directly is only counted, and the
        // walk goes on looking for a direct match.
        if (sameTable && !r.alias.isEmpty()) {
            aliasedCopy = &r;
            ++aliasedCopies;
        }
        return nullptr;
    };
    for (const TableRefP &r : from)
        if (auto x = walk(*r))
            return x;
    // Exactly one aliased copy is unambiguous. With none, or with several, the caller gets null
    // and adds the target as a table of its own.
    return aliasedCopies == 1 ? aliasedCopy : nullptr;
}

// Whether a query is nested anywhere in `e`.
bool holdsQuery(const Expr &e)
{
    // Recurses through every child via anyChild, so a subquery nested at any depth counts, not
    // only one at the top.
    return e.sub || anyChild(e, holdsQuery);
}

// The target's entry in the FROM; a target the FROM does not name joins it as one more table.
const TableRef *targetInFrom(std::vector<TableRefP> *from, const ObjectName &target, int line)
{
    // Works on the caller's copy of the list. The added entry goes to the front, so it becomes the
    // first source. The returned pointer stays valid only while that list holds its shared
    // pointer.
    if (const TableRef *ref = findTarget(*from, target))
        return ref;
    auto extra = std::make_shared<TableRef>();
    extra->name = target;
    extra->line = line;
    from->insert(from->begin(), extra);
    return extra.get();
}

// The FROM as one chain of inner joins, the target first: the sources in order and each join's
// condition after the source it joins. Comma lists are inner joins without a condition; a CROSS
// JOIN is not taken, as SQLite keeps its order, nor a join inside a join's right side.
bool innerJoinWithTargetFirst(const std::vector<TableRefP> &from, const TableRef *target,
                              std::vector<const TableRef *> *steps)
{
    // Leaves are pushed as they are met. A join is accepted only as INNER with an ON and a right
    // side that is a single source, and it is pushed after both its sides. For example, "T JOIN U
    // ON c1 JOIN V ON c2" gives T, U, join c1, V, join c2. Later comma-list entries are accepted
    // as plain sources.
    std::function<bool(const TableRef &)> walk = [&](const TableRef &r) {
        if (r.kind != TableRef::Join) {
            // The first leaf reached must be the target itself; any other order rejects the whole
            // chain.
            if (steps->empty() && &r != target)
                return false;
            steps->push_back(&r);
            return true;
        }
        if (r.joinType != QLatin1String("INNER") || !r.on || r.right->kind == TableRef::Join || !walk(*r.left) ||
            !walk(*r.right))
            return false;
        steps->push_back(&r);
        return true;
    };
    for (const TableRefP &r : from)
        if (!walk(*r))
            return false;
    return true;
}

} // namespace

void Engine::runSelect(const Select &s, BatchResult *r, int line)
{
    // One item with a variable assignment puts the whole SELECT into assignment mode.
    bool assign = false;
    for (const SelectItem &it : s.items)
        if (!it.assignVar.isEmpty())
            assign = true;
    Translator tr(*this);
    if (assign) {
        // Row by row, as SQL Server does: each row's assignment sees the one before.
        tr.readVarsLive = true;
        tr.assignMode = true;
        Query q = tr.select(s, nullptr);
        // No ResultSet is passed, so the rows are stepped for their assignments and none reach the
        // batch result.
        runQuery(q.sql, tr.params, {}, nullptr, line);
        return;
    }
    // SELECT … INTO translates first, so the new table's column names and types come from the
    // query's own result columns.
    if (!s.into.empty()) {
        Query q = tr.select(s, nullptr);
        TableSchema existing;
        if (findTable(s.into, &existing, line))
            throw EngineError(
                2714, QStringLiteral("There is already an object named '%1' in the database.").arg(s.into.name), line);
        std::vector<ColumnDef> cols;
        for (size_t i = 0; i < q.columns.size(); ++i) {
            // A result column without a name cannot become a table column. For example, "SELECT
            // 1+1 INTO x" fails here with 1038 before anything is created.
            if (q.columns[i].name.isEmpty())
                throw EngineError(
                    1038,
                    QStringLiteral(
                        "An object or column name is missing or empty. For SELECT INTO statements, verify each column has a name."),
                    line);
            ColumnDef c;
            c.name = q.columns[i].name;
            c.type = q.columns[i].type;
            cols.push_back(c);
        }
        // A name starting with '#' goes to SQLite's temp schema. It is recorded in the current
        // frame only when that frame owns temp tables.
        const bool temp = s.into.name.startsWith(u'#');
        const QString schema = temp ? QStringLiteral("temp") : schemaOf(s.into.database, line);
        exec(createTableSql(schema, s.into.name, cols, {}, {}, line), line);
        if (temp && frames.current().ownsTempTables)
            frames.current().tempTables << s.into.name;
        // The rows are copied by running the translated SELECT as the source of an INSERT into the
        // new table, with the translator's parameters, and the insert's count is added to
        // rowsAffected.
        r->rowsAffected += runChange(
            QStringLiteral("INSERT INTO %1.%2 %3").arg(quoteId(schema), quoteId(s.into.name), q.sql), tr.params, line);
        return;
    }
    Query q = tr.select(s, nullptr);
    ResultSet rs;
    rs.columns = q.columns;
    runQuery(q.sql, tr.params, q.columns, &rs, line, true, r == compactFor);
    r->resultSets.push_back(std::move(rs));
}

QString Engine::identityKey(const TableSchema &t) const
{
    // Only the first identity column whose default calls tsql_identity_next gives a key. A table
    // without one yields an empty string, which callers take as "no numbering".
    for (size_t k = 0; k < t.columns.size(); ++k) {
        if (!t.identity[k] || !t.defaults[k].contains(QLatin1String("tsql_identity_next(")))
            continue;
        // The database file names the table's counter, whatever name the session reaches it by.
        const char *file = sqlite3_db_filename(db, t.schema.toUtf8().constData());
        // sqlite3_db_filename gives an empty name for temp and in-memory databases, so those are
        // keyed by this engine's address and keep their counters apart from other engines. A
        // file-backed table gives something like "x.db|ORDERS".
        const QString where = file && *file ? QString::fromUtf8(file) : QStringLiteral("temp@%1").arg(quintptr(this));
        return where + u'|' + t.name.toUpper();
    }
    return QString();
}

void Engine::beginIdentityInsert(const TableSchema &t)
{
    identityTarget = identityKey(t);
    // A counter that is already known is left as it is. Seeding happens only the first time a key
    // is met.
    if (identityTarget.isEmpty() || IdentityCounters::known(identityTarget))
        return;
    // First insert since start: count on from the table's values.
    for (size_t k = 0; k < t.columns.size(); ++k) {
        if (!t.identity[k])
            continue;
        // The second capture is the increment. For a default of "tsql_identity_next(1,-1)" it is
        // -1, so the counter starts from the column's min. If the pattern does not match, the
        // empty capture reads as 0 and max is used.
        static const QRegularExpression identityCall(QStringLiteral(R"(tsql_identity_next\((-?\d+),(-?\d+)\))"));
        const qint64 increment = identityCall.match(t.defaults[k]).captured(2).toLongLong();
        ResultSet rs;
        runQuery(QStringLiteral("SELECT %1(%2) FROM %3.%4")
                     .arg(increment < 0 ? QStringLiteral("min") : QStringLiteral("max"), quoteId(t.columns[k].name),
                          quoteId(t.schema), quoteId(t.name)),
                 {}, {Column{QString(), SqlType::of(FieldKind::LargeInt), true}}, &rs, 0);
        // An empty table gives NULL, which starts the counter with no value. The loop returns
        // after the first identity column.
        const Value v = rs.rows.empty() ? Value() : rs.rows[0][0];
        IdentityCounters::start(identityTarget, v.isNull() ? std::nullopt : std::optional<qint64>(v.toInt()));
        return;
    }
}

void Engine::endIdentityInsert(qint64 rows)
{
    // lastIdentity changes only when rows were inserted. It takes the counter's last value, or
    // SQLite's last rowid when there is no counter key or the counter reports none.
    if (rows > 0) {
        const auto last = identityTarget.isEmpty() ? std::nullopt : IdentityCounters::last(identityTarget);
        lastIdentity = last ? *last : sqlite3_last_insert_rowid(db);
    }
    // The target is cleared whether or not rows were written.
    identityTarget.clear();
}

namespace {

// Numbering of one INSERT statement's identity column, ended also when the statement fails.
// An INSERT inside (INSERT … EXEC, a function) numbers its own table and gives the outer one back.
class IdentityInsert {
public:
    // Saves the enclosing statement's target before beginIdentityInsert overwrites it.
    IdentityInsert(Engine &e, const TableSchema &t)
        : e_(e)
        , outer_(e.identityTarget)
    {
        e_.beginIdentityInsert(t);
    }
    // Runs on every exit, including exceptions, so a nested INSERT that fails still hands back the
    // outer statement's target.
    ~IdentityInsert() { e_.identityTarget = outer_; }
    void done(qint64 rows)
    {
        // endIdentityInsert clears the target. This statement's key is put back so it stays in
        // place until the destructor restores the outer one.
        const QString mine = e_.identityTarget;
        e_.endIdentityInsert(rows);
        e_.identityTarget = mine;
    }

private:
    Engine &e_;
    QString outer_;
};

} // namespace

namespace {

void checkValuesRow(size_t values, size_t columns, int line)
{
    // More values than columns raise 110 and fewer raise 109. For example, "INSERT T(a,b) VALUES
    // (1,2,3)" gives 110.
    if (values != columns)
        throw EngineError(
            values > columns ? 110 : 109,
            values > columns
                ? QStringLiteral(
                      "There are fewer columns in the INSERT statement than values specified in the VALUES clause. The number of values in the VALUES clause must match the number of columns specified in the INSERT statement.")
                : QStringLiteral(
                      "There are more columns in the INSERT statement than values specified in the VALUES clause. The number of values in the VALUES clause must match the number of columns specified in the INSERT statement."),
            line);
}

} // namespace

void Engine::runInsert(const InsertStmt &s, BatchResult *r)
{
    const int line = s.line;
    // The schema read here fixes the column mapping and the identity seeding before any row is
    // written.
    TableSchema t = table(s.table, line);
    IdentityInsert numbering(*this, t);
    // Baseline, so numbering.done receives only this statement's rows and not earlier ones in the
    // batch.
    const qint64 before = r->rowsAffected;
    const QString target = quoteId(t.schema) + u'.' + quoteId(t.name);
    if (s.defaultValues) {
        r->rowsAffected +=
            runChange(QStringLiteral("INSERT INTO ") + target + QStringLiteral(" DEFAULT VALUES"), {}, line);
        numbering.done(r->rowsAffected - before);
        return;
    }
    std::vector<int> cols;
    // Without a column list, every non-identity column is used in table order. With a list, an
    // unknown name fails with 207 and an identity column fails with 544.
    if (s.columns.isEmpty()) {
        for (size_t i = 0; i < t.columns.size(); ++i)
            if (!t.identity[i])
                cols.push_back(int(i));
    } else {
        for (const QString &c : s.columns) {
            const int k = t.columnIndex(c);
            if (k < 0)
                throw EngineError(207, QStringLiteral("Invalid column name '%1'.").arg(c), line);
            if (t.identity[size_t(k)])
                throw EngineError(
                    544,
                    QStringLiteral(
                        "Cannot insert explicit value for identity column in table '%1' when IDENTITY_INSERT is set to OFF.")
                        .arg(t.name),
                    line);
            cols.push_back(k);
        }
    }
    // Quoted, comma-joined column names for the given table positions.
    auto colList = [&](const std::vector<int> &ks) {
        QStringList names;
        for (int k : ks)
            names << quoteId(t.columns[size_t(k)].name);
        return names.join(u',');
    };
    if (s.select && s.values.empty() && !s.exec) {
        // INSERT … SELECT keeps its translation; the target's shape is read again inside it, so
        // that the kept one relies on it too.
        runChangeStatement(s, r, [&](Translator &tr) -> QString {
            const TableSchema shape = table(s.table, line);
            Query q = tr.select(*s.select, nullptr);
            // The select list must match the insert list in count; 120 names which side is
            // shorter.
            if (q.columns.size() != cols.size())
                throw EngineError(
                    120,
                    QStringLiteral(
                        "The select list for the INSERT statement contains %1 items than the insert list. The number of SELECT values must match the number of INSERT columns.")
                        .arg(q.columns.size() < cols.size() ? QStringLiteral("fewer") : QStringLiteral("more")),
                    line);
            // Each source column is referred to by its SQL name under the derived alias __src and
            // converted to its target column's type. The SELECT is wrapped only when some
            // conversion changes the text; when every type already fits, its own SQL is used
            // directly.
            bool needConvert = false;
            QStringList conv;
            for (size_t i = 0; i < cols.size(); ++i) {
                TExpr x;
                // QList::value gives an empty string for a position past the end of sqlNames.
                x.sql = QStringLiteral("__src.") + quoteId(q.sqlNames.value(qsizetype(i)));
                x.type = q.columns[i].type;
                const QString c = tr.convertSql(x, shape.columns[size_t(cols[i])].type, true);
                if (c != x.sql)
                    needConvert = true;
                conv << c;
            }
            const QString src =
                needConvert ? QStringLiteral("SELECT %1 FROM (%2) AS __src").arg(conv.join(u','), q.sql) : q.sql;
            return QStringLiteral("INSERT INTO %1 (%2) %3").arg(target, colList(cols), src);
        });
        numbering.done(r->rowsAffected - before);
        return;
    }
    // One DEFAULT in any row sends every VALUES row down the row-by-row path below.
    bool anyDefault = false;
    for (const auto &row : s.values)
        for (const ExprP &x : row)
            anyDefault = anyDefault || x->kind == EK::Default;
    if (!s.values.empty() && !anyDefault && !s.exec && !s.select) {
        // Rows of values alone keep their translation; the target's shape is read inside it.
        runChangeStatement(s, r, [&](Translator &tr) -> QString {
            const TableSchema shape = table(s.table, line);
            QStringList rows;
            for (const auto &row : s.values) {
                checkValuesRow(row.size(), cols.size(), line);
                QStringList vals;
                for (size_t i = 0; i < row.size(); ++i)
                    vals << tr.convertSql(tr.expr(*row[i], Scope()), shape.columns[size_t(cols[i])].type, true);
                rows << u'(' + vals.join(u',') + u')';
            }
            return QStringLiteral("INSERT INTO %1 (%2) VALUES %3").arg(target, colList(cols), rows.join(u','));
        });
        numbering.done(r->rowsAffected - before);
        return;
    }
    // Reached for VALUES that contain DEFAULT, or for combinations the branches above do not take.
    Translator tr(*this);
    Scope none;
    if (!s.values.empty()) {
        // Rows with DEFAULT go one by one, leaving those columns out.
        QStringList rows;
        for (const auto &row : s.values) {
            checkValuesRow(row.size(), cols.size(), line);
            bool hasDefault = false;
            for (const ExprP &x : row)
                if (x->kind == EK::Default)
                    hasDefault = true;
            std::vector<int> used;
            QStringList vals;
            for (size_t i = 0; i < row.size(); ++i) {
                if (row[i]->kind == EK::Default)
                    continue;
                const Column &c = t.columns[size_t(cols[i])];
                vals << tr.convertSql(tr.expr(*row[i], none), c.type, true);
                used.push_back(cols[i]);
            }
            // A row with DEFAULT runs at once, on its own, naming only the columns it gives; an
            // all-DEFAULT row becomes DEFAULT VALUES. For example, "VALUES (1,DEFAULT),(2,3)"
            // inserts (a) VALUES (1) here and (2,3) later in the closing multi-row insert.
            if (hasDefault) {
                const QString sql =
                    used.empty()
                        ? QStringLiteral("INSERT INTO ") + target + QStringLiteral(" DEFAULT VALUES")
                        : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(target, colList(used), vals.join(u','));
                r->rowsAffected += runChange(sql, tr.params, line);
                tr.params.clear();
            } else {
                rows << u'(' + vals.join(u',') + u')';
            }
        }
        // The rows without DEFAULT go in one multi-row INSERT, which is skipped when every row had
        // a DEFAULT.
        if (!rows.isEmpty())
            r->rowsAffected +=
                runChange(QStringLiteral("INSERT INTO %1 (%2) VALUES %3").arg(target, colList(cols), rows.join(u',')),
                          tr.params, line);
        numbering.done(r->rowsAffected - before);
        return;
    }
    // INSERT … EXEC runs the procedure to completion first. Each of its result sets must match the
    // insert list in width (213), and every row is inserted by a separate statement.
    if (s.exec) {
        BatchResult inner;
        runExec(static_cast<const ExecStmt &>(*s.exec), &inner);
        for (const ResultSet &rs : inner.resultSets) {
            if (rs.columns.size() != cols.size())
                throw EngineError(
                    213, QStringLiteral("Column name or number of supplied values does not match table definition."),
                    line);
            for (const Row &row : rs.rows) {
                // Values go in as variables of the result's types, converted like INSERT converts.
                Frame f;
                QStringList vals;
                std::vector<QString> params;
                for (size_t i = 0; i < row.size(); ++i) {
                    // Value i is bound as the variable @__v<i> in a pushed frame. The placeholder
                    // ?<i+1> and the params list line up, so ?1 reads @__v0.
                    const QString name = QStringLiteral("@__v%1").arg(i);
                    f.vars.insert(name.toUpper(), Variable{rs.columns[i].type, row[i], QString()});
                    params.push_back(name);
                    TExpr x;
                    x.sql = u'?' + QString::number(i + 1);
                    x.type = rs.columns[i].type;
                    vals << tr.convertSql(x, t.columns[size_t(cols[i])].type, true);
                }
                frames.push(f);
                try {
                    r->rowsAffected += runChange(
                        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(target, colList(cols), vals.join(u',')),
                        params, line);
                } catch (...) {
                    // The frame is popped on failure as well as on success, so the frame stack
                    // stays balanced.
                    frames.pop();
                    throw;
                }
                frames.pop();
            }
        }
        return;
    }
    // Reached when the statement has none of DEFAULT VALUES, a SELECT, VALUES or EXEC.
    throw EngineError(102, QStringLiteral("Incorrect syntax near 'INSERT'."), line);
}

void Engine::runUpdate(const UpdateStmt &s, BatchResult *r)
{
    // updateSql only builds the text; runChangeStatement is handed the builder and runs it.
    runChangeStatement(s, r, [&](Translator &tr) { return updateSql(s, tr); });
}

QString Engine::updateSql(const UpdateStmt &s, Translator &tr)
{
    const int line = s.line;
    if (s.top)
        throw EngineError(50000, QStringLiteral("UPDATE TOP is not supported."), line);
    Scope scope;
    QString from;
    TableSchema t;
    QString targetAlias;
    // Set only on the direct path: the target's SQL alias, the comma-joined other sources, and the
    // ON conditions that become its WHERE.
    bool direct = false;
    QString directFrom, targetSqlAlias;
    QStringList joinConditions;
    // A SET or WHERE that queries may read the table being changed: without a FROM, SQLite would
    // let later rows see the earlier ones written, so the rows and their values are all worked
    // out first, as UPDATE … FROM already does.
    const bool readsFirst = s.from.empty() && ((s.where && holdsQuery(*s.where)) ||
                                               std::any_of(s.sets.begin(), s.sets.end(), [](const Assignment &a) {
                                                   return a.value && holdsQuery(*a.value);
                                               }));
    // A lone target is named in the scope by its table name and aliased __upd in SQL, matching the
    // UPDATE text built below.
    if (s.from.empty() && !readsFirst) {
        t = table(s.table, line);
        targetAlias = t.name;
        ScopeTable st{targetAlias, t.name, QStringLiteral("__upd"), t.columns, {}};
        scope.tables.push_back(st);
    } else {
        // UPDATE x SET … FROM …: the target is a table of the FROM, met again by its rowid.
        std::vector<TableRefP> fromList = s.from;
        // A copy, so that an added target does not change the parsed statement.
        const TableRef *ref = targetInFrom(&fromList, s.table, line);
        t = table(ref->name, line);
        // The name by which compound assignments and the rowid lookup refer to the target: its
        // alias, else its bare table name.
        targetAlias = ref->alias.isEmpty() ? ref->name.name : ref->alias;
        std::vector<const TableRef *> steps;
        // The direct form is used only when updateFromDirect is on, nothing must be read first,
        // and the FROM is an inner-join chain that starts at the target.
        if (updateFromDirect && !readsFirst && innerJoinWithTargetFirst(fromList, ref, &steps)) {
            // The target is SQLite's own UPDATE target and the rest its FROM: it joins them once
            // into its table of new values, where a materialized source would be a second one.
            QStringList sources;
            // Steps come in join order, so each source is registered in the scope before the ON
            // condition that follows it is translated. The target is registered but not emitted,
            // as it is the UPDATE's own table.
            for (const TableRef *step : steps) {
                if (step->kind == TableRef::Join)
                    joinConditions << u'(' + tr.expr(*step->on, scope).sql + u')';
                else if (step == ref)
                    tr.tableRef(*step, &scope);
                else
                    sources << tr.tableRef(*step, &scope);
            }
            // The target is the first step, so it is the first table in the scope.
            targetSqlAlias = scope.tables.front().sqlAlias;
            direct = true;
            directFrom = sources.join(QStringLiteral(", "));
        } else {
            from = tr.fromClause(fromList, &scope);
        }
    }
    QStringList sets;
    for (const Assignment &a : s.sets) {
        if (!a.var.isEmpty())
            throw EngineError(50000, QStringLiteral("Assigning variables in UPDATE is not supported."), line);
        // Variable assignments fail with 50000, unknown columns with 207 and identity columns with
        // 8102, before any SQL is run.
        const int k = t.columnIndex(a.column);
        if (k < 0)
            throw EngineError(207, QStringLiteral("Invalid column name '%1'.").arg(a.column), line);
        if (t.identity[size_t(k)])
            throw EngineError(8102, QStringLiteral("Cannot update identity column '%1'.").arg(a.column), line);
        if (a.op == QLatin1String("=") && a.value->kind == EK::Default) {
            // SET col = DEFAULT: the column's stored default (already of its type), else NULL.
            const QString d = size_t(k) < t.defaults.size() ? t.defaults[size_t(k)] : QString();
            // A NOT NULL column without a default cannot be set to DEFAULT, so the statement fails
            // with 515.
            if (d.isEmpty() && !t.columns[size_t(k)].nullable)
                throw EngineError(
                    515,
                    QStringLiteral(
                        "Cannot insert the value NULL into column '%1', table '%2'; column does not allow nulls. UPDATE fails.")
                        .arg(t.columns[size_t(k)].name, t.name),
                    line);
            sets << quoteId(t.columns[size_t(k)].name) + QStringLiteral(" = ") +
                        (d.isEmpty() ? QStringLiteral("NULL") : d);
            continue;
        }
        TExpr x;
        if (a.op == QLatin1String("=")) {
            x = tr.expr(*a.value, scope);
        } else {
            // A compound operator such as "*=" becomes a binary expression of its first character
            // applied to the target column and the value. For example, "SET n *= 2" is translated
            // as "n * 2", with the column named through targetAlias.
            Expr b;
            b.kind = EK::Binary;
            b.text = a.op.left(1);
            b.line = line;
            auto col = std::make_shared<Expr>();
            col->kind = EK::Column;
            col->parts = QStringList{targetAlias, a.column};
            b.args = {col, a.value};
            x = tr.expr(b, scope);
        }
        sets << quoteId(t.columns[size_t(k)].name) + QStringLiteral(" = ") +
                    tr.convertSql(x, t.columns[size_t(k)].type, true);
    }
    QString sql;
    if (direct) {
        // The user's WHERE joins the ON conditions. Each is parenthesized, so an OR inside one
        // cannot bind across the AND.
        if (s.where)
            joinConditions << u'(' + tr.expr(*s.where, scope).sql + u')';
        sql = QStringLiteral("UPDATE %1.%2 AS %3 SET %4")
                  .arg(quoteId(t.schema), quoteId(t.name), quoteId(targetSqlAlias), sets.join(QStringLiteral(", ")));
        if (!directFrom.isEmpty())
            sql += QStringLiteral(" FROM ") + directFrom;
        if (!joinConditions.isEmpty())
            sql += QStringLiteral(" WHERE ") + joinConditions.join(QStringLiteral(" AND "));
    } else if (from.isEmpty()) {
        sql = QStringLiteral("UPDATE %1.%2 AS \"__upd\" SET %3")
                  .arg(quoteId(t.schema), quoteId(t.name), sets.join(QStringLiteral(", ")));
        if (s.where)
            sql += QStringLiteral(" WHERE ") + tr.expr(*s.where, scope).sql;
    } else {
        // SQLite's UPDATE … FROM cannot see the rowids of the FROM's tables, so the new values
        // are computed in a derived table that carries the target row's rowid.
        QStringList srcCols{quoteId(targetAlias) + QStringLiteral(".rowid AS \"__rid\"")}, assigns;
        // Splits each "col = value" at its first " = " only, so a value containing " = " stays
        // whole. For example, "\"x\" = ?1" gives source column "?1 AS \"__v0\"" and assignment
        // "\"x\" = \"__src\".\"__v0\"".
        for (int i = 0; i < sets.size(); ++i) {
            const QString col = sets[i].section(QStringLiteral(" = "), 0, 0);
            const QString val = sets[i].section(QStringLiteral(" = "), 1);
            srcCols << val + QStringLiteral(" AS \"__v%1\"").arg(i);
            assigns << col + QStringLiteral(" = \"__src\".\"__v%1\"").arg(i);
        }
        // The WHERE is applied inside the derived table, so only target rows that meet it get a
        // __rid and are changed.
        QString src = QStringLiteral("SELECT ") + srcCols.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + from;
        if (s.where)
            src += QStringLiteral(" WHERE ") + tr.expr(*s.where, scope).sql;
        // Materialized first: folded into the UPDATE, SQLite may walk the whole target and run
        // the FROM's join once per target row.
        sql = QStringLiteral("WITH \"__src\" AS MATERIALIZED (%4) UPDATE %1.%2 AS \"__upd\" SET %3 FROM \"__src\" "
                             "WHERE \"__src\".\"__rid\" = \"__upd\".rowid")
                  .arg(quoteId(t.schema), quoteId(t.name), assigns.join(QStringLiteral(", ")), src);
    }
    return sql;
}

void Engine::runDelete(const DeleteStmt &s, BatchResult *r)
{
    // deleteSql only builds the text; runChangeStatement is handed the builder and runs it.
    runChangeStatement(s, r, [&](Translator &tr) { return deleteSql(s, tr); });
}

QString Engine::deleteSql(const DeleteStmt &s, Translator &tr)
{
    const int line = s.line;
    // TOP is refused with 50000 before anything is translated.
    if (s.top)
        throw EngineError(50000, QStringLiteral("DELETE TOP is not supported."), line);
    Scope scope;
    // Without a FROM, the table is aliased __del, and the scope names it by its table name so the
    // WHERE can refer to it.
    if (s.from.empty()) {
        TableSchema t = table(s.table, line);
        ScopeTable st{t.name, t.name, QStringLiteral("__del"), t.columns, {}};
        scope.tables.push_back(st);
        QString sql = QStringLiteral("DELETE FROM %1.%2 AS \"__del\"").arg(quoteId(t.schema), quoteId(t.name));
        if (s.where)
            sql += QStringLiteral(" WHERE ") + tr.expr(*s.where, scope).sql;
        return sql;
    }
    // A copy, so that an added target does not change the parsed statement.
    std::vector<TableRefP> fromList = s.from;
    const TableRef *ref = targetInFrom(&fromList, s.table, line);
    TableSchema t = table(ref->name, line);
    const QString alias = ref->alias.isEmpty() ? ref->name.name : ref->alias;
    const QString from = tr.fromClause(fromList, &scope);
    // Rows are chosen by rowid from the whole FROM under the user's WHERE. For example, "DELETE a
    // FROM T a JOIN U …" becomes "DELETE FROM s.T WHERE rowid IN (SELECT a.rowid FROM …)".
    QString sql = QStringLiteral("DELETE FROM %1.%2 WHERE rowid IN (SELECT %3.rowid FROM %4")
                      .arg(quoteId(t.schema), quoteId(t.name), quoteId(alias), from);
    if (s.where)
        sql += QStringLiteral(" WHERE ") + tr.expr(*s.where, scope).sql;
    sql += u')';
    return sql;
}

} // namespace appserver::tsql
