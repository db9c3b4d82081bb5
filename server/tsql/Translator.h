// Turns expressions and queries of the syntax tree into SQLite SQL with SQL Server's meaning,
// inferring the SQL Server type of every expression on the way (for "+", comparisons and the
// types of result columns).
#pragma once

#include "tsql/Ast.h"
#include "tsql/Decimal.h"
#include "tsql/Engine.h"

#include <QHash>
#include <QString>
#include <vector>

namespace appserver::tsql {

struct TExpr {
    QString sql;
    SqlType type;
    bool nullLiteral = false;
    bool column = false; // a plain column reference (keeps its declared collation)
    bool stringLiteral = false;
    bool explicitCollation = false; // carries its own COLLATE
    bool numberLiteral = false;     // an integer or decimal constant: `literal` scaled by the type's scale
    Int128 literal = 0;
    QString exactArgs; // `sql` is tsql_exact(exactArgs): a conversion of it can be one call
};

struct ScopeTable {
    QString alias;     // the name the query uses for it (alias or table name)
    QString tableName; // the table's own name (a qualifier names the table by `alias` only)
    QString sqlAlias;  // the name used in the generated SQL
    std::vector<Column> columns;
    QStringList sqlNames; // derived tables: the columns' names in the generated SQL (unique)
    QString sqlNameOf(size_t i) const { return size_t(sqlNames.size()) > i ? sqlNames[qsizetype(i)] : columns[i].name; }
};

struct Scope {
    std::vector<ScopeTable> tables;
    const Scope *parent = nullptr;
};

struct Query {
    QString sql;
    std::vector<Column> columns;
    QStringList sqlNames; // the columns' names in `sql`: unique, also where `columns` repeat or lack names
};

QString quoteId(const QString &name);
QString quoteText(const QString &text);

class Translator {
public:
    explicit Translator(Engine &e)
        : e_(e)
    {}

    // Variables referenced become ?N parameters, in this order.
    std::vector<QString> params;
    // Inline table function parameters: name → SQL of the argument.
    QHash<QString, TExpr> substitutions;
    // Within SELECT @v = …, variables are read through tsql_getvar() so each row sees the
    // assignment of the row before.
    bool readVarsLive = false;
    // The query is SELECT @v = … (its first arm's items become tsql_setvar calls).
    bool assignMode = false;

    Query select(const Select &s, const Scope *outer);
    // Select of one arm (no compound/order); `assign` turns @v = e items into tsql_setvar calls.
    Query querySpec(const Select &s, const Scope *outer, bool assign, Scope *scopeOut = nullptr);
    TExpr expr(const Expr &e, const Scope &scope);
    QString fromClause(const std::vector<TableRefP> &from, Scope *scope);
    QString tableRef(const TableRef &r, Scope *scope);

    // Conversions in generated SQL.
    QString convertSql(const TExpr &x, const SqlType &to, bool store, int style = -1);
    QString textCompareSql(const QString &sql); // appends the case-insensitive collation
    TExpr comparison(const QString &op, TExpr a, TExpr b, int line);
    // An exact value (decimal, money, integer) as SQL of the exact form of `to` (same scale and storage).
    QString exactAs(const TExpr &x, const SqlType &to);
    void unify(TExpr *a, TExpr *b); // converts the lower-precedence side

private:
    TExpr function(const Expr &e, const Scope &scope);
    TExpr binary(const Expr &e, const Scope &scope);
    TExpr exactArithmeticSql(QChar op, const TExpr &a, const TExpr &b);
    TExpr column(const Expr &e, const Scope &scope);
    TExpr variable(const Expr &e);
    TExpr caseExpr(const Expr &e, const Scope &scope);
    QString orderTerm(const OrderItem &o, const Scope &scope, const Query &q, const Select &s);
    // A join chain with its LEFT JOINs moved ahead of inner joins they do not depend on; false
    // (nothing translated) when none moves.
    bool lookupsFirst(const TableRef &r, Scope *scope, QString *sql);
    Engine &e_;
};

SqlType resultTypeOf(const SqlType &a, const SqlType &b);
// SQL of an exact constant in the stored form of `t`.
QString exactLiteralSql(Int128 v, const SqlType &t);

} // namespace appserver::tsql
