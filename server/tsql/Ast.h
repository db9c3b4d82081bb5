// Syntax tree of Transact-SQL batches: expressions, queries and statements.
#pragma once

#include "tsql/SqlType.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

namespace appserver::tsql {

struct Expr;
struct Select;
struct TableRef;
struct Stmt;
using ExprP = std::shared_ptr<Expr>;
using SelectP = std::shared_ptr<Select>;
using TableRefP = std::shared_ptr<TableRef>;
using StmtP = std::shared_ptr<Stmt>;

enum class EK {
    Null,
    Int,
    Dec,
    Float,
    Str,
    Bin,      // literals; `text` holds the literal
    Column,   // `parts`: [db, schema,] [table,] column
    Var,      // `text`: @name
    Star,     // `parts`: qualifier (maybe empty)
    Unary,    // `text`: "-", "+", "~", "NOT"; args[0]
    Binary,   // `text`: operator or "AND"/"OR"; args[0], args[1]
    Func,     // `parts`: function name parts; args; `distinct`; `star` for COUNT(*)
    Case,     // operand (maybe null), whens, elseExpr
    Cast,     // CAST/CONVERT: castType, args[0], style (maybe null)
    Subquery, // sub
    Exists,   // sub
    In,       // args[0] IN (args[1..]) or (sub); `negate`
    Between,  // args[0] BETWEEN args[1] AND args[2]; `negate`
    Like,     // args[0] LIKE args[1] [ESCAPE args[2]]; `negate`
    IsNull,   // args[0] IS [NOT] NULL; `negate` for IS NOT NULL
    Default,  // DEFAULT in VALUES / EXEC arguments
    Collate,  // args[0] COLLATE `text`
};

struct Expr {
    EK kind = EK::Null;
    QString text;
    bool unicode = false;
    bool negate = false;
    bool distinct = false;
    bool star = false;
    QStringList parts;
    std::vector<ExprP> args;
    ExprP operand;
    std::vector<std::pair<ExprP, ExprP>> whens;
    ExprP elseExpr;
    SqlType castType;
    ExprP style;
    SelectP sub;
    int line = 0;
};

// Whether `f` holds for any expression directly under `e`.
template <typename F>
bool anyChild(const Expr &e, F f)
{
    for (const ExprP &a : e.args)
        if (a && f(*a))
            return true;
    for (const auto &[when, then] : e.whens)
        if ((when && f(*when)) || (then && f(*then)))
            return true;
    return (e.operand && f(*e.operand)) || (e.elseExpr && f(*e.elseExpr)) || (e.style && f(*e.style));
}

// `@var op= value` (SET and SELECT assignments) as the expression `@var op value`.
inline Expr compoundAssignment(const QString &op, const QString &var, const ExprP &value, int line)
{
    Expr b;
    b.kind = EK::Binary;
    b.text = op.left(1);
    b.line = line;
    auto v = std::make_shared<Expr>();
    v->kind = EK::Var;
    v->text = var;
    b.args = {v, value};
    return b;
}

// A table name as written: up to database, schema and table.
struct ObjectName {
    QString database; // empty: the current database
    QString schema;
    QString name;
    bool empty() const { return name.isEmpty(); }
    QString display() const; // as SQL Server prints it in messages
};

struct TableRef {
    enum Kind { Named, Derived, Function, Join } kind = Named;
    ObjectName name; // Named, Function
    QString alias;
    SelectP derived;           // Derived
    std::vector<ExprP> fnArgs; // Function
    QString joinType;          // Join: "INNER", "LEFT", "RIGHT", "FULL", "CROSS"
    TableRefP left, right;     // Join
    ExprP on;                  // Join
    int line = 0;
};

struct SelectItem {
    ExprP expr;
    QString alias;
    QString assignVar; // SELECT @v = expr
    QString assignOp;  // "=", "+=", …
};

struct OrderItem {
    ExprP expr;
    bool desc = false;
};

struct Select {
    bool distinct = false;
    ExprP top;
    bool topPercent = false;
    bool withTies = false;
    std::vector<SelectItem> items;
    ObjectName into;
    std::vector<TableRefP> from;
    ExprP where;
    std::vector<ExprP> groupBy;
    ExprP having;
    std::vector<std::pair<QString, SelectP>> compound; // "UNION ALL", "UNION", "EXCEPT", "INTERSECT"
    std::vector<OrderItem> orderBy;
    int line = 0;
};

// ---- statements ----------------------------------------------------------------------------

enum class SK {
    Select,
    Insert,
    Update,
    Delete,
    CreateTable,
    CreateIndex,
    AlterTable,
    DropTable,
    CreateView,
    CreateRoutine,
    DropObject,
    Use,
    SetOption,
    Declare,
    SetVar,
    If,
    While,
    Block,
    Return,
    Exec,
    BeginTran,
    CommitTran,
    RollbackTran,
    Break,
    Continue,
    Print,
    Truncate,
    Raiserror,
    Empty
};

// Made shared by the parser, so that a kept translation can hold its statement.
struct Stmt : std::enable_shared_from_this<Stmt> {
    explicit Stmt(SK k)
        : kind(k)
    {}
    virtual ~Stmt() = default;
    SK kind;
    int line = 0;
};

struct SelectStmt : Stmt {
    SelectStmt()
        : Stmt(SK::Select)
    {}
    SelectP select;
};

struct InsertStmt : Stmt {
    InsertStmt()
        : Stmt(SK::Insert)
    {}
    ObjectName table;
    QStringList columns;
    std::vector<std::vector<ExprP>> values; // VALUES rows
    SelectP select;                         // or INSERT … SELECT
    StmtP exec;                             // or INSERT … EXEC
    bool defaultValues = false;
};

struct Assignment {
    QString column;
    QString var;
    QString op;
    ExprP value;
};

struct UpdateStmt : Stmt {
    UpdateStmt()
        : Stmt(SK::Update)
    {}
    ExprP top;
    ObjectName table; // as written: a table or an alias of the FROM
    std::vector<Assignment> sets;
    std::vector<TableRefP> from;
    ExprP where;
};

struct DeleteStmt : Stmt {
    DeleteStmt()
        : Stmt(SK::Delete)
    {}
    ExprP top;
    ObjectName table;
    std::vector<TableRefP> from;
    ExprP where;
};

struct ColumnDef {
    QString name;
    SqlType type;
    QString typeText; // as declared
    bool notNull = false;
    bool nullGiven = false;
    ExprP defaultValue;
    bool identity = false;
    qint64 identitySeed = 1;
    qint64 identityIncrement = 1;
    bool primaryKey = false;
    bool unique = false;
};

struct CreateTableStmt : Stmt {
    CreateTableStmt()
        : Stmt(SK::CreateTable)
    {}
    ObjectName table;
    std::vector<ColumnDef> columns;
    QStringList primaryKey;
    std::vector<QStringList> uniques;
};

// CREATE [UNIQUE] [CLUSTERED | NONCLUSTERED] INDEX name ON table (columns): every index is a
// plain SQLite index on the table; the columns compare by their own collations.
struct CreateIndexStmt : Stmt {
    CreateIndexStmt()
        : Stmt(SK::CreateIndex)
    {}
    QString name;
    ObjectName table;
    QStringList columns;
    std::vector<bool> descending;
    bool unique = false;
};

struct AlterTableStmt : Stmt {
    AlterTableStmt()
        : Stmt(SK::AlterTable)
    {}
    enum Action { AddColumns, AlterColumn, DropColumn, DropConstraint, AddConstraint } action = AddColumns;
    ObjectName table;
    std::vector<ColumnDef> columns; // AddColumns (several), AlterColumn (one)
    QStringList names;              // DropColumn / DropConstraint
    bool alterHasDefault = false;   // ALTER COLUMN … DEFAULT: refused as SQL Server refuses it
};

struct DropStmt : Stmt {
    explicit DropStmt(SK k)
        : Stmt(k)
    {}
    QString objectKind; // "TABLE", "VIEW", "PROCEDURE", "FUNCTION"
    std::vector<ObjectName> names;
    bool ifExists = false;
};

struct CreateViewStmt : Stmt {
    CreateViewStmt()
        : Stmt(SK::CreateView)
    {}
    ObjectName name;
    QString definition; // the whole CREATE … text, stored as written
    SelectP select;
    bool alter = false;
};

struct Param {
    QString name;
    SqlType type;
    ExprP defaultValue;
    bool output = false;
};

struct CreateRoutineStmt : Stmt {
    CreateRoutineStmt()
        : Stmt(SK::CreateRoutine)
    {}
    bool function = false; // PROCEDURE otherwise
    bool alter = false;
    ObjectName name;
    QString definition;
    std::vector<Param> params;
    // functions
    bool returnsTable = false; // RETURNS TABLE (inline) or RETURNS @t TABLE (…)
    QString returnVar;         // multi-statement table function
    std::vector<ColumnDef> returnColumns;
    QStringList returnPrimaryKey;
    SqlType returnType;   // scalar function
    SelectP inlineSelect; // inline table function: RETURN (SELECT …)
    std::vector<StmtP> body;
};

struct UseStmt : Stmt {
    UseStmt()
        : Stmt(SK::Use)
    {}
    QString database;
};
struct SetOptionStmt : Stmt {
    SetOptionStmt()
        : Stmt(SK::SetOption)
    {}
    QString option;
    QString value;
};

struct DeclareVar {
    QString name;
    SqlType type;
    ExprP init;
    bool isTable = false; // DECLARE @t TABLE (…)
    std::vector<ColumnDef> tableColumns;
    QStringList tablePrimaryKey;
};
struct DeclareStmt : Stmt {
    DeclareStmt()
        : Stmt(SK::Declare)
    {}
    std::vector<DeclareVar> vars;
};
struct SetVarStmt : Stmt {
    SetVarStmt()
        : Stmt(SK::SetVar)
    {}
    QString var;
    QString op;
    ExprP value;
};

struct IfStmt : Stmt {
    IfStmt()
        : Stmt(SK::If)
    {}
    ExprP cond;
    StmtP then;
    StmtP otherwise;
};
struct WhileStmt : Stmt {
    WhileStmt()
        : Stmt(SK::While)
    {}
    ExprP cond;
    StmtP body;
};
struct BlockStmt : Stmt {
    BlockStmt()
        : Stmt(SK::Block)
    {}
    std::vector<StmtP> body;
};
struct ReturnStmt : Stmt {
    ReturnStmt()
        : Stmt(SK::Return)
    {}
    ExprP value;
};
struct PrintStmt : Stmt {
    PrintStmt()
        : Stmt(SK::Print)
    {}
    ExprP value;
};
struct RaiserrorStmt : Stmt {
    RaiserrorStmt()
        : Stmt(SK::Raiserror)
    {}
    std::vector<ExprP> args;
};
struct TruncateStmt : Stmt {
    TruncateStmt()
        : Stmt(SK::Truncate)
    {}
    ObjectName table;
};

struct ExecArg {
    QString name;
    ExprP value;
    bool output = false;
};
struct ExecStmt : Stmt {
    ExecStmt()
        : Stmt(SK::Exec)
    {}
    QString resultVar; // EXEC @r = proc
    ObjectName proc;
    ExprP dynamicSql; // EXEC ('…') / EXEC (@sql)
    std::vector<ExecArg> args;
};

struct TranStmt : Stmt {
    explicit TranStmt(SK k)
        : Stmt(k)
    {}
};
struct SimpleStmt : Stmt {
    explicit SimpleStmt(SK k)
        : Stmt(k)
    {}
};

} // namespace appserver::tsql
