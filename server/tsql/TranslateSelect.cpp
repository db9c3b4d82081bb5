// Translator: SELECT with its FROM (tables, views, table functions, derived tables, joins),
// select lists with * expanded and typed, UNION arms, ORDER BY and TOP.
#include "tsql/Parser.h"
#include "tsql/Convert.h"
#include "tsql/Translator.h"

#include <QSet>
#include <utility>

namespace appserver::tsql {

namespace {

// The name of result column i in the generated SQL: its own when that is free, else a made-up one.
QString uniqueSqlName(const QString &name, size_t i, QSet<QString> *taken)
{
    // Names are compared upper-cased, so "Id" and "ID" clash. An empty or already taken name gets
    // "__c" plus its 1-based position, and that name is recorded as taken too. Example: items id,
    // ID at positions 0 and 1 come out as id and __c2.
    QString up = name.toUpper();
    if (!name.isEmpty() && !taken->contains(up)) {
        taken->insert(std::move(up));
        return name;
    }
    const QString n = QStringLiteral("__c%1").arg(i + 1);
    taken->insert(n.toUpper());
    return n;
}

} // namespace

// Sources are translated left to right, each adding its entries to scope. Later ones can then see
// earlier ones, and the select list sees all of them.
QString Translator::fromClause(const std::vector<TableRefP> &from, Scope *scope)
{
    QStringList parts;
    for (const TableRefP &r : from)
        parts << tableRef(*r, scope);
    return parts.join(QStringLiteral(", "));
}

namespace {

// Views and inline functions are expanded in place; one that names itself must not recurse forever.
struct ExpansionGuard {
    // The count is restored by hand before throwing, because a constructor that throws never gets
    // its destructor run.
    ExpansionGuard(Engine &e, int line)
        : e_(e)
    {
        if (++e_.depth > 32) {
            --e_.depth;
            throw EngineError(
                217,
                QStringLiteral(
                    "Maximum stored procedure, function, trigger, or view nesting level exceeded (limit 32)."),
                line);
        }
    }
    // Undoes the increment when the expansion returns or unwinds through an exception, so sibling
    // expansions start from the same depth.
    ~ExpansionGuard() { --e_.depth; }
    Engine &e_;
};

} // namespace

QString Translator::tableRef(const TableRef &r, Scope *scope)
{
    // Each branch except Join fills st and pushes it onto scope. A join adds nothing itself: its
    // two sides push their own entries.
    ScopeTable st;
    switch (r.kind) {
    case TableRef::Join: {
        // lookupsFirst returns false before translating anything when it won't reorder, so the
        // ordinary path below never adds a source to the scope twice.
        if (QString chain; lookupsFirst(r, scope, &chain))
            return chain;
        // Left is translated before right so the scope grows in written order. The ON condition is
        // translated after both so it can name either side.
        QString left = tableRef(*r.left, scope);
        QString right = tableRef(*r.right, scope);
        if (r.right->kind == TableRef::Join)
            right = u'(' + right + u')'; // a join on the right is joined whole
        // One source RIGHT JOIN another is the other LEFT JOIN it: SQLite plans a LEFT JOIN with
        // the joined side's indexes, but walks a RIGHT JOIN's left side whole for every row.
        const bool swapRight = r.joinType == QLatin1String("RIGHT") && r.left->kind != TableRef::Join;
        // Only when the left side is a single source. Example: "A RIGHT JOIN B ON c" becomes "B
        // LEFT JOIN A ON c". With a join on the left, RIGHT is emitted as written.
        if (swapRight)
            std::swap(left, right);
        // INNER is spelled as a bare JOIN. Other join types are emitted as their own keyword
        // followed by JOIN, with LEFT replacing RIGHT after a swap.
        QString sql = left + u' ' +
                      (r.joinType == QLatin1String("INNER")
                           ? QStringLiteral("JOIN")
                           : (swapRight ? QStringLiteral("LEFT") : r.joinType) + QStringLiteral(" JOIN")) +
                      u' ' + right;
        // Joins without a condition get no ON clause.
        if (r.on)
            sql += QStringLiteral(" ON ") + expr(*r.on, *scope).sql;
        return sql;
    }
    case TableRef::Derived: {
        // The derived query gets no outer scope, so it cannot refer to the tables around it.
        Query q = select(*r.derived, nullptr);
        st.alias = r.alias;
        st.sqlAlias = r.alias;
        // Every column needs a name for outer queries to reach it. Example: "(SELECT 1) AS d"
        // fails with 8155 for column 1 of 'd'.
        for (size_t i = 0; i < q.columns.size(); ++i)
            if (q.columns[i].name.isEmpty())
                throw EngineError(
                    8155, QStringLiteral("No column name was specified for column %1 of '%2'.").arg(i + 1).arg(r.alias),
                    r.line);
        st.columns = q.columns;
        // sqlNames holds the names the inner select emitted (such as __c2), which outer references
        // must use.
        st.sqlNames = q.sqlNames;
        scope->tables.push_back(st);
        return u'(' + q.sql + QStringLiteral(") AS ") + quoteId(r.alias);
    }
    case TableRef::Function: {
        // Only routines of kind IF or TF can appear in FROM; anything else, or no routine at all,
        // is reported as an invalid object.
        auto def = e_.findRoutine(r.name, r.line);
        if (!def || (def->kind != QLatin1String("IF") && def->kind != QLatin1String("TF")))
            throw EngineError(208, QStringLiteral("Invalid object name '%1'.").arg(r.name.display()), r.line);
        st.alias = r.alias.isEmpty() ? r.name.name : r.alias;
        st.tableName = r.name.name;
        st.sqlAlias = st.alias;
        // The guard lives until this case returns, so it covers parsing and translating the body,
        // including any views or functions nested in it.
        ExpansionGuard guard(e_, r.line);
        std::vector<StmtP> parsed = e_.parseRoutine(def->definition, r.line);
        auto *cr = static_cast<CreateRoutineStmt *>(parsed.front().get());
        // The count must match exactly; both too few and too many arguments raise 313.
        if (r.fnArgs.size() != cr->params.size())
            throw EngineError(
                313,
                QStringLiteral("An insufficient number of arguments were supplied for the procedure or function %1.")
                    .arg(r.name.display()),
                r.line);
        QString sql;
        if (def->kind == QLatin1String("IF")) {
            // The inline body is translated by a fresh Translator. Its substitutions map each
            // upper-cased parameter name to the caller's argument expression, already converted to
            // the parameter's type.
            Translator inner(e_);
            inner.params = params;
            for (size_t i = 0; i < cr->params.size(); ++i) {
                TExpr a = expr(*r.fnArgs[i], *scope);
                a.sql = convertSql(a, cr->params[i].type, false);
                a.type = cr->params[i].type;
                a.numberLiteral = false;
                inner.substitutions.insert(cr->params[i].name.toUpper(), a);
            }
            // Copied again after the arguments are translated by this translator, so the inner one
            // starts from params as they now stand.
            inner.params = params;
            // the inline body is translated in its own database
            const QString saved = e_.currentDb;
            // The body resolves names in the routine's own database. currentDb is restored on both
            // the normal and the exception path.
            e_.currentDb = def->database;
            Query q;
            try {
                q = inner.select(*cr->inlineSelect, nullptr);
            } catch (...) {
                e_.currentDb = saved;
                throw;
            }
            e_.currentDb = saved;
            // The inner translator's params replace this one's after the body is translated.
            params = inner.params;
            st.columns = q.columns;
            st.sqlNames = q.sqlNames;
            sql = u'(' + q.sql + QStringLiteral(") AS ") + quoteId(st.sqlAlias);
        } else {
            // Multi-statement: run it now with the argument values; its rows are a temp table.
            // Arguments are passed in the parameters' own types.
            e_.translationNotReusable(); // the function runs now; its rows are this call's
            std::vector<Value> args;
            for (size_t i = 0; i < r.fnArgs.size(); ++i) {
                SqlType t;
                const Value v = e_.scalar(*r.fnArgs[i], &t, r.line);
                Value cv;
                ConvertError err;
                if (!convertValue(v, t, cr->params[i].type, -1, ConvertMode::Convert, &cv, &err))
                    throw EngineError(err.number, err.message, r.line);
                args.push_back(cv);
            }
            // The function's rows land in a temp table, whose schema supplies the columns. No
            // sqlNames are set, so its columns are referenced by their own names.
            const QString table = e_.runTableFunction(*def, args, r.line);
            TableSchema ts;
            e_.readTable(QStringLiteral("temp"), table, &ts);
            st.columns = ts.columns;
            sql = QStringLiteral("temp.") + quoteId(table) + QStringLiteral(" AS ") + quoteId(st.sqlAlias);
        }
        scope->tables.push_back(st);
        return sql;
    }
    // Named sources fall through to the lookup below.
    case TableRef::Named: break;
    }
    // Names are tried in order: catalogue view, then table, then view. If none matches, error 208
    // is raised.
    st.alias = r.alias.isEmpty() ? r.name.name : r.alias;
    st.tableName = r.name.name;
    st.sqlAlias = st.alias;
    std::vector<Column> catCols;
    // A non-empty SQL result means the name is a catalogue view, and its columns come back through
    // catCols.
    QString catSql = e_.catalogueViewSql(r.name, &catCols);
    if (!catSql.isEmpty()) {
        st.columns = catCols;
        scope->tables.push_back(st);
        return u'(' + catSql + QStringLiteral(") AS ") + quoteId(st.sqlAlias);
    }
    TableSchema ts;
    if (e_.findTable(r.name, &ts, r.line)) {
        st.columns = std::move(ts.columns);
        // The SQL text is built before st is moved away, since it reads st.sqlAlias.
        const QString sql =
            quoteId(ts.schema) + u'.' + quoteId(ts.name) + QStringLiteral(" AS ") + quoteId(st.sqlAlias);
        scope->tables.push_back(std::move(st));
        return sql;
    }
    auto def = e_.findRoutine(r.name, r.line);
    // Only routines of kind V are expanded here. Other kinds fall through to the invalid-object
    // error.
    if (def && def->kind == QLatin1String("V")) {
        ExpansionGuard guard(e_, r.line);
        std::vector<StmtP> parsed = e_.parseRoutine(def->definition, r.line);
        auto *cv = static_cast<CreateViewStmt *>(parsed.front().get());
        const QString saved = e_.currentDb;
        e_.currentDb = def->database;
        Query q;
        try {
            q = select(*cv->select, nullptr);
        } catch (...) {
            e_.currentDb = saved;
            throw;
        }
        e_.currentDb = saved;
        st.columns = q.columns;
        st.sqlNames = q.sqlNames;
        scope->tables.push_back(st);
        return u'(' + q.sql + QStringLiteral(") AS ") + quoteId(st.sqlAlias);
    }
    throw EngineError(208, QStringLiteral("Invalid object name '%1'.").arg(r.name.display()), r.line);
}

Query Translator::querySpec(const Select &s, const Scope *outer, bool assign, Scope *scopeOut)
{
    Scope scope;
    scope.parent = outer;
    Query q;
    QSet<QString> taken;
    // FROM is translated first so the scope is complete before the select list, WHERE, GROUP BY
    // and HAVING are translated against it.
    const QString from = s.from.empty() ? QString() : fromClause(s.from, &scope);
    QStringList items;
    for (const SelectItem &it : s.items) {
        if (it.expr->kind == EK::Star) {
            if (assign)
                throw EngineError(
                    141,
                    QStringLiteral(
                        "A SELECT statement that assigns a value to a variable must not be combined with data-retrieval operations."),
                    s.line);
            // A star with no qualifier expands every source in scope order. A qualified one
            // matches source aliases without regard to case.
            const QString qual = it.expr->parts.isEmpty() ? QString() : it.expr->parts.last();
            bool any = false;
            for (const ScopeTable &t : scope.tables) {
                if (!qual.isEmpty() && t.alias.compare(qual, Qt::CaseInsensitive) != 0)
                    continue;
                any = true;
                for (size_t k = 0; k < t.columns.size(); ++k) {
                    // The position passed is the column's index in the whole select list, so
                    // made-up names follow output positions.
                    const QString n = uniqueSqlName(t.columns[k].name, q.columns.size(), &taken);
                    // sqlNameOf gives the name the source itself emits for column k, which for a
                    // derived table or view can be a made-up one.
                    items << quoteId(t.sqlAlias) + u'.' + quoteId(t.sqlNameOf(k)) + QStringLiteral(" AS ") + quoteId(n);
                    q.columns.push_back(t.columns[k]);
                    q.sqlNames << n;
                }
            }
            // Error 263 for a bare star with no sources; 4104 for a qualifier that matched no
            // alias.
            if (!any) {
                if (qual.isEmpty())
                    throw EngineError(263, QStringLiteral("Must specify table to select from."), s.line);
                throw EngineError(4104,
                                  QStringLiteral("The multi-part identifier \"%1\" could not be bound.")
                                      .arg(it.expr->parts.join(u'.')),
                                  s.line);
            }
            continue;
        }
        // In assign mode every item must be an assignment, and outside it none may be. Mixing the
        // two raises 141 either way.
        if (!it.assignVar.isEmpty()) {
            if (!assign)
                throw EngineError(
                    141,
                    QStringLiteral(
                        "A SELECT statement that assigns a value to a variable must not be combined with data-retrieval operations."),
                    s.line);
            Variable *v = e_.findVar(it.assignVar);
            if (!v)
                throw EngineError(137, QStringLiteral("Must declare the scalar variable \"%1\".").arg(it.assignVar),
                                  s.line);
            TExpr x;
            if (it.assignOp == QLatin1String("=")) {
                x = expr(*it.expr, scope);
            } else {
                // A compound operator is rewritten into a plain expression through
                // compoundAssignment before it is translated.
                x = expr(compoundAssignment(it.assignOp, it.assignVar, it.expr, s.line), scope);
            }
            // Each assignment becomes a tsql_setvar call with the variable's name as text and the
            // value converted to the variable's type.
            items << QStringLiteral("tsql_setvar(%1,%2)").arg(quoteText(it.assignVar), convertSql(x, v->type, false));
            continue;
        }
        if (assign)
            throw EngineError(
                141,
                QStringLiteral(
                    "A SELECT statement that assigns a value to a variable must not be combined with data-retrieval operations."),
                s.line);
        TExpr x = expr(*it.expr, scope);
        Column c;
        // The name comes from the alias, else the last part of a column reference, else stays
        // empty. An empty name still gets a made-up SQL name, but the Column keeps it empty.
        c.name = !it.alias.isEmpty() ? it.alias : it.expr->kind == EK::Column ? it.expr->parts.last() : QString();
        c.type = x.type;
        // Text expressions carry the case-insensitive collation out of the query (for DISTINCT,
        // UNION, and outer queries over a derived table).
        QString sql = x.type.isText() && !x.column && !x.explicitCollation ? textCompareSql(x.sql) : x.sql;
        const QString n = uniqueSqlName(c.name, q.columns.size(), &taken);
        items << sql + QStringLiteral(" AS ") + quoteId(n);
        q.columns.push_back(c);
        q.sqlNames << n;
    }
    QString sql = QStringLiteral("SELECT ");
    if (s.distinct)
        sql += QStringLiteral("DISTINCT ");
    sql += items.join(QStringLiteral(", "));
    if (!from.isEmpty())
        sql += QStringLiteral(" FROM ") + from;
    if (s.where)
        sql += QStringLiteral(" WHERE ") + expr(*s.where, scope).sql;
    if (!s.groupBy.empty()) {
        QStringList g;
        for (const ExprP &x : s.groupBy) {
            TExpr t = expr(*x, scope);
            // Text groupings that are not plain columns are wrapped for case-insensitive
            // comparison, the same as in the select list.
            g << (t.type.isText() && !t.column ? textCompareSql(t.sql) : t.sql);
        }
        sql += QStringLiteral(" GROUP BY ") + g.join(QStringLiteral(", "));
    }
    if (s.having)
        sql += QStringLiteral(" HAVING ") + expr(*s.having, scope).sql;
    q.sql = sql;
    // select uses this scope so ORDER BY can refer to FROM sources.
    if (scopeOut)
        *scopeOut = scope;
    return q;
}

QString Translator::orderTerm(const OrderItem &o, const Scope &scope, const Query &q, const Select &s)
{
    QString term;
    const Expr &x = *o.expr;
    // A position must lie in 1..column count. Example: ORDER BY 3 over two columns raises 108.
    if (x.kind == EK::Int) {
        const int k = x.text.toInt();
        if (k < 1 || size_t(k) > q.columns.size())
            throw EngineError(
                108,
                QStringLiteral(
                    "The ORDER BY position number %1 is out of range of the number of items in the select list.")
                    .arg(k),
                x.line);
        term = x.text;
    } else {
        int found = -1;
        // A single-part name matching a select-list alias becomes that item's position. The loop
        // does not stop at a match, so the last matching alias wins.
        if (x.kind == EK::Column && x.parts.size() == 1) {
            for (size_t i = 0; i < s.items.size() && i < q.columns.size(); ++i)
                if (!s.items[i].alias.isEmpty() && s.items[i].alias.compare(x.parts[0], Qt::CaseInsensitive) == 0)
                    found = int(i);
        }
        // With set operators, any column whose name matches the last part is used, and the first
        // match wins.
        if (found < 0 && !s.compound.empty() && x.kind == EK::Column) {
            for (size_t i = 0; i < q.columns.size(); ++i)
                if (q.columns[i].name.compare(x.parts.last(), Qt::CaseInsensitive) == 0) {
                    found = int(i);
                    break;
                }
        }
        if (found >= 0) {
            term = QString::number(found + 1);
        } else {
            if (!s.compound.empty())
                throw EngineError(
                    104,
                    QStringLiteral(
                        "ORDER BY items must appear in the select list if the statement contains a UNION, INTERSECT or EXCEPT operator."),
                    x.line);
            // Otherwise the expression is translated against the FROM scope. Text gets the
            // case-insensitive wrapping unless it has an explicit collation.
            TExpr t = expr(x, scope);
            term = t.type.isText() && !t.explicitCollation ? textCompareSql(t.sql) : t.sql;
        }
    }
    return term + (o.desc ? QStringLiteral(" DESC") : QString());
}

Query Translator::select(const Select &s, const Scope *outer)
{
    Scope scope;
    const bool assign = assignMode;
    // Cleared before anything is translated, so subqueries reached from here never see assign
    // mode.
    assignMode = false; // only the outermost query assigns
    Query q = querySpec(s, outer, assign, &scope);
    // The TOP expression is translated in an empty scope, so it cannot refer to columns.
    auto limitOf = [&](const Select &arm) {
        if (arm.topPercent)
            throw EngineError(1060, QStringLiteral("TOP … PERCENT is not supported."), arm.line);
        if (arm.withTies)
            throw EngineError(1062, QStringLiteral("TOP … WITH TIES is not supported."), arm.line);
        Scope none;
        return expr(*arm.top, none).sql;
    };
    if (s.compound.empty()) {
        if (!s.orderBy.empty()) {
            QStringList terms;
            for (const OrderItem &o : s.orderBy)
                terms << orderTerm(o, scope, q, s);
            q.sql += QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", "));
        }
        if (s.top)
            q.sql += QStringLiteral(" LIMIT ") + limitOf(s);
        return q;
    }
    // Set operators: an arm's TOP applies to that arm only.
    auto armSql = [&](const Select &arm, const Query &aq) -> QString {
        if (!arm.top)
            return aq.sql;
        // An arm's LIMIT is nested in a subquery so it limits that arm rather than the whole
        // combined result.
        return QStringLiteral("SELECT * FROM (") + aq.sql + QStringLiteral(" LIMIT ") + limitOf(arm) + u')';
    };
    std::vector<std::pair<const Select *, Query>> arms{{&s, q}};
    for (const auto &[op, arm] : s.compound) {
        // Only the whole statement may carry ORDER BY; an arm with one raises 156.
        if (!arm->orderBy.empty())
            throw EngineError(156, QStringLiteral("Incorrect syntax near the keyword 'ORDER'."), arm->line);
        Query aq = querySpec(*arm, outer, false);
        // An arm with set operators of its own is translated again by select so those operators
        // are included.
        if (!arm->compound.empty())
            aq = select(*arm, outer);
        if (aq.columns.size() != q.columns.size())
            throw EngineError(
                205,
                QStringLiteral(
                    "All queries combined using a UNION, INTERSECT or EXCEPT operator must have an equal number of expressions in their target lists."),
                arm->line);
        // Each union column's type is widened with every arm in turn. The first arm's names stay
        // the union's names.
        for (size_t i = 0; i < q.columns.size(); ++i)
            q.columns[i].type = resultTypeOf(q.columns[i].type, aq.columns[i].type);
        arms.emplace_back(arm.get(), aq);
    }
    // Exact values of an arm whose type differs from the union's are stored in the union's form.
    QString sql;
    for (size_t k = 0; k < arms.size(); ++k) {
        const Query &aq = arms[k].second;
        QString armText = armSql(*arms[k].first, aq);
        QStringList converted;
        bool any = false;
        for (size_t i = 0; i < q.columns.size(); ++i) {
            TExpr x;
            x.sql = QStringLiteral("__u.") + quoteId(aq.sqlNames.value(qsizetype(i), aq.columns[i].name));
            x.type = aq.columns[i].type;
            const SqlType &t = q.columns[i].type;
            // Example: if an arm's column is a different exact type than the union's, it is
            // converted. Unknown types are left as they are.
            const bool conv = (isExactKind(t) || isExactKind(x.type)) && !x.type.isUnknown() && !(x.type == t);
            any = any || conv;
            converted << (conv ? convertSql(x, t, false) : x.sql) + QStringLiteral(" AS ") +
                             quoteId(q.sqlNames.value(qsizetype(i), q.columns[i].name));
        }
        // Only an arm needing a conversion is wrapped, re-selecting its columns under the union's
        // names from an __u subquery.
        if (any)
            armText = QStringLiteral("SELECT ") + converted.join(u',') + QStringLiteral(" FROM (") + armText +
                      QStringLiteral(") AS __u");
        // Arm k (k ≥ 1) is compound[k - 1], so its operator is read from the same entry.
        sql += k == 0 ? armText : u' ' + s.compound[k - 1].first + u' ' + armText;
    }
    q.sql = sql;
    // The final ORDER BY applies to the whole combined result. orderTerm resolves its terms only
    // to select-list positions.
    if (!s.orderBy.empty()) {
        QStringList terms;
        for (const OrderItem &o : s.orderBy)
            terms << orderTerm(o, scope, q, s);
        q.sql += QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", "));
    }
    return q;
}

} // namespace appserver::tsql
