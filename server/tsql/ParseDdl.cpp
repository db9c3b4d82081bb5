// Parser: CREATE / ALTER / DROP of tables, views, procedures and functions.
#include "tsql/Parser.h"

namespace appserver::tsql {

StmtP Parser::createStmt(const Token &start)
{
    if (accept("TABLE"))
        return createTable();
    const bool unique = accept("UNIQUE");
    if (!accept("CLUSTERED"))
        accept("NONCLUSTERED");
    if (accept("INDEX"))
        return createIndex(unique);
    if (accept("VIEW"))
        return createView(start, false);
    if (accept("PROCEDURE") || accept("PROC"))
        return createRoutine(start, false, false);
    if (accept("FUNCTION"))
        return createRoutine(start, true, false);
    failMsg(QStringLiteral("CREATE %1 is not supported.").arg(peek().text.toUpper()), peek().line);
}

StmtP Parser::alterStmt(const Token &start)
{
    if (accept("VIEW"))
        return createView(start, true);
    if (accept("PROCEDURE") || accept("PROC"))
        return createRoutine(start, false, true);
    if (accept("FUNCTION"))
        return createRoutine(start, true, true);
    if (!accept("TABLE"))
        failMsg(QStringLiteral("ALTER %1 is not supported.").arg(peek().text.toUpper()), peek().line);
    auto s = std::make_shared<AlterTableStmt>();
    s->table = objectName();
    if (accept("ADD")) {
        if (peek().is("CONSTRAINT") || peek().is("PRIMARY") || peek().is("UNIQUE"))
            failMsg(QStringLiteral("ALTER TABLE … ADD CONSTRAINT is not supported."), peek().line);
        s->action = AlterTableStmt::AddColumns;
        do {
            ColumnDef c;
            bool hasDefault = false;
            if (!columnDef(&c, &hasDefault))
                fail(peek());
            s->columns.push_back(c);
        } while (acceptSymbol(","));
        return s;
    }
    if (accept("ALTER")) {
        expect("COLUMN");
        s->action = AlterTableStmt::AlterColumn;
        ColumnDef c;
        bool hasDefault = false;
        if (!columnDef(&c, &hasDefault))
            fail(peek());
        s->alterHasDefault = hasDefault;
        s->columns.push_back(c);
        return s;
    }
    if (accept("DROP")) {
        if (accept("CONSTRAINT")) {
            s->action = AlterTableStmt::DropConstraint;
        } else {
            accept("COLUMN");
            s->action = AlterTableStmt::DropColumn;
        }
        do
            s->names << ident();
        while (acceptSymbol(","));
        return s;
    }
    fail(peek());
}

StmtP Parser::dropStmt()
{
    expect("DROP");
    const Token &k = next();
    QString kind = k.text.toUpper();
    if (kind == QLatin1String("PROC"))
        kind = QStringLiteral("PROCEDURE");
    if (kind != QLatin1String("TABLE") && kind != QLatin1String("VIEW") && kind != QLatin1String("PROCEDURE") &&
        kind != QLatin1String("FUNCTION"))
        failMsg(QStringLiteral("DROP %1 is not supported.").arg(kind), k.line);
    auto s = std::make_shared<DropStmt>(kind == QLatin1String("TABLE") ? SK::DropTable : SK::DropObject);
    s->objectKind = kind;
    if (peek().is("IF") && peek(1).is("EXISTS")) {
        next();
        next();
        s->ifExists = true;
    }
    do
        s->names.push_back(objectName());
    while (acceptSymbol(","));
    return s;
}

StmtP Parser::createTable()
{
    auto s = std::make_shared<CreateTableStmt>();
    s->table = objectName();
    expectSymbol("(");
    if (!peek().isSymbol(")")) {
        do {
            if (peek().isSymbol(")"))
                break; // a trailing comma, as SQL Server tolerates
            ColumnDef c;
            bool hasDefault = false;
            if (columnDef(&c, &hasDefault)) {
                if (c.primaryKey)
                    s->primaryKey << c.name;
                if (c.unique)
                    s->uniques.push_back(QStringList{c.name});
                s->columns.push_back(c);
            } else {
                tableConstraint(s.get());
            }
        } while (acceptSymbol(","));
    }
    expectSymbol(")");
    skipTableOptions();
    return s;
}

// Parses "name type [options]"; returns false (consuming nothing) when the item is a table
// constraint.
bool Parser::columnDef(ColumnDef *c, bool *hasDefault)
{
    if (peek().is("CONSTRAINT") || peek().is("PRIMARY") || peek().is("UNIQUE") || peek().is("CHECK") ||
        peek().is("FOREIGN"))
        return false;
    c->name = ident();
    if (peek().is("AS"))
        failMsg(QStringLiteral("Computed columns are not supported."), peek().line);
    parseType(&c->type, &c->typeText);
    for (;;) {
        const Token &t = peek();
        if (t.is("COLLATE")) {
            next();
            ident();
        } else if (t.is("NOT") && peek(1).is("NULL")) {
            next();
            next();
            c->notNull = true;
            c->nullGiven = true;
        } else if (t.is("NULL")) {
            next();
            c->notNull = false;
            c->nullGiven = true;
        } else if (t.is("IDENTITY")) {
            next();
            c->identity = true;
            if (acceptSymbol("(")) {
                // IDENTITY(seed, increment): whole numbers, the increment not zero
                auto number = [this](qint64 *out) {
                    const int line = peek().line;
                    ExprP x = expr();
                    bool ok = false;
                    if (x->kind == EK::Int)
                        *out = x->text.toLongLong(&ok);
                    else if (x->kind == EK::Unary && x->text == QLatin1String("-") && x->args[0]->kind == EK::Int)
                        *out = -x->args[0]->text.toLongLong(&ok);
                    if (!ok)
                        failMsg(QStringLiteral("The seed and increment of IDENTITY must be whole numbers."), line);
                };
                number(&c->identitySeed);
                expectSymbol(",");
                number(&c->identityIncrement);
                expectSymbol(")");
                if (c->identityIncrement == 0)
                    failMsg(QStringLiteral("The increment of IDENTITY cannot be 0."), t.line);
            }
        } else if (t.is("CONSTRAINT")) {
            next();
            ident();
        } else if (t.is("DEFAULT")) {
            next();
            c->defaultValue = expr();
            *hasDefault = true;
        } else if (t.is("PRIMARY")) {
            next();
            expect("KEY");
            if (!accept("CLUSTERED"))
                accept("NONCLUSTERED");
            c->primaryKey = true;
        } else if (t.is("UNIQUE")) {
            next();
            if (!accept("CLUSTERED"))
                accept("NONCLUSTERED");
            c->unique = true;
        } else if (t.is("ROWGUIDCOL") || t.is("SPARSE"))
            next();
        else if (t.is("CHECK") || t.is("REFERENCES") || t.is("FOREIGN"))
            failMsg(QStringLiteral("%1 constraints are not supported.").arg(t.text.toUpper()), t.line);
        else
            break;
    }
    return true;
}

// "(column definitions and constraints)" of a table variable or a table function's result.
void Parser::tableShape(std::vector<ColumnDef> *cols, QStringList *primaryKey)
{
    expectSymbol("(");
    do {
        ColumnDef c;
        bool hasDefault = false;
        if (columnDef(&c, &hasDefault)) {
            if (c.primaryKey)
                *primaryKey << c.name;
            cols->push_back(c);
        } else {
            CreateTableStmt constraints;
            tableConstraint(&constraints);
            if (!constraints.primaryKey.isEmpty())
                *primaryKey = constraints.primaryKey;
        }
    } while (acceptSymbol(","));
    expectSymbol(")");
}

StmtP Parser::createIndex(bool unique)
{
    auto s = std::make_shared<CreateIndexStmt>();
    s->unique = unique;
    s->name = ident();
    expect("ON");
    s->table = objectName();
    expectSymbol("(");
    do {
        s->columns << ident();
        s->descending.push_back(accept("DESC"));
        if (!s->descending.back())
            accept("ASC");
    } while (acceptSymbol(","));
    expectSymbol(")");
    return s;
}

void Parser::tableConstraint(CreateTableStmt *t)
{
    if (accept("CONSTRAINT"))
        ident();
    const Token &k = peek();
    QStringList cols;
    auto columnList = [&] {
        expectSymbol("(");
        do {
            cols << ident();
            if (!accept("ASC"))
                accept("DESC");
        } while (acceptSymbol(","));
        expectSymbol(")");
    };
    if (accept("PRIMARY")) {
        expect("KEY");
        if (!accept("CLUSTERED"))
            accept("NONCLUSTERED");
        columnList();
        t->primaryKey = cols;
    } else if (accept("UNIQUE")) {
        if (!accept("CLUSTERED"))
            accept("NONCLUSTERED");
        columnList();
        t->uniques.push_back(cols);
    } else {
        failMsg(QStringLiteral("%1 constraints are not supported.").arg(k.text.toUpper()), k.line);
    }
    skipTableOptions();
}

void Parser::skipTableOptions()
{
    // WITH (IGNORE_DUP_KEY = OFF) ON [PRIMARY] TEXTIMAGE_ON [PRIMARY]: storage placement only.
    for (;;) {
        if (peek().is("WITH") && peek(1).isSymbol("(")) {
            next();
            next();
            int depth = 1;
            while (depth > 0 && peek().kind != Tok::End) {
                if (peek().isSymbol("("))
                    ++depth;
                if (peek().isSymbol(")"))
                    --depth;
                next();
            }
        } else if (peek().is("ON") || peek().is("TEXTIMAGE_ON")) {
            next();
            ident();
        } else {
            return;
        }
    }
}

StmtP Parser::createView(const Token &start, bool alter)
{
    auto s = std::make_shared<CreateViewStmt>();
    s->alter = alter;
    s->name = objectName();
    if (peek().isSymbol("("))
        failMsg(QStringLiteral("A column list on CREATE VIEW is not supported."), peek().line);
    if (accept("WITH"))
        ident();
    expect("AS");
    s->select = select();
    s->definition = text_.mid(start.pos);
    return s;
}

StmtP Parser::createRoutine(const Token &start, bool function, bool alter)
{
    auto s = std::make_shared<CreateRoutineStmt>();
    s->function = function;
    s->alter = alter;
    s->name = objectName();
    if (peek().isSymbol(";"))
        failMsg(QStringLiteral("Numbered procedures are not supported."), peek().line);
    bool paren = acceptSymbol("(");
    while (peek().kind == Tok::Variable) {
        Param p;
        p.name = next().text;
        accept("AS");
        parseType(&p.type, nullptr);
        if (acceptSymbol("="))
            p.defaultValue = expr();
        if (accept("OUTPUT") || accept("OUT"))
            p.output = true;
        accept("READONLY");
        s->params.push_back(p);
        if (!acceptSymbol(","))
            break;
    }
    if (paren)
        expectSymbol(")");
    if (function) {
        expect("RETURNS");
        if (accept("TABLE")) {
            s->returnsTable = true;
        } else if (peek().kind == Tok::Variable) {
            s->returnVar = next().text;
            expect("TABLE");
            s->returnsTable = true;
            tableShape(&s->returnColumns, &s->returnPrimaryKey);
        } else {
            parseType(&s->returnType, nullptr);
        }
    }
    if (accept("WITH")) {
        do
            ident();
        while (acceptSymbol(","));
    }
    if (peek().is("FOR") && !function)
        failMsg(QStringLiteral("FOR REPLICATION is not supported."), peek().line);
    expect("AS");
    if (function && s->returnsTable && s->returnVar.isEmpty()) {
        // Inline table-valued function: RETURN (SELECT …) or RETURN SELECT …
        bool block = accept("BEGIN");
        expect("RETURN");
        s->inlineSelect = select();
        acceptSymbol(";");
        if (block)
            expect("END");
    } else {
        while (peek().kind != Tok::End) {
            if (acceptSymbol(";"))
                continue;
            s->body.push_back(statement(false));
        }
    }
    s->definition = text_.mid(start.pos);
    return s;
}

} // namespace appserver::tsql
