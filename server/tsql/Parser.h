// Recursive-descent parser of Transact-SQL batches into the syntax tree of Ast.h.
#pragma once

#include "tsql/Ast.h"
#include "tsql/Lexer.h"

#include <QString>
#include <vector>

namespace appserver::tsql {

// A syntax error, with SQL Server's message 102 shape ("Incorrect syntax near 'x'.").
struct ParseError {
    int number = 102;
    int line = 0;
    QString message;
};

// Parses a whole batch. Statements may be separated by ";", by line breaks or by nothing.
// Returns false with `err` set at the first syntax error.
bool parseBatch(const QString &text, std::vector<StmtP> *out, ParseError *err);

// Parses one SELECT (used for stored view texts and the empty-shape query helper).
bool parseSelectText(const QString &text, SelectP *out, ParseError *err);

class Parser {
public:
    Parser(const QString &text, std::vector<Token> tokens);

    std::vector<StmtP> batch();
    StmtP statement(bool firstOfBatch);
    ExprP expr();
    SelectP select();    // a full query with UNION/ORDER BY
    SelectP querySpec(); // one SELECT … without set operators
    bool parseType(SqlType *t, QString *text);
    ObjectName objectName();

private:
    // tokens
    // Inline: the parser asks for the current token at every step.
    const Token &peek(int k = 0) const
    {
        const size_t i = pos_ + size_t(k);
        return i < toks_.size() ? toks_[i] : toks_.back();
    }
    const Token &next()
    {
        const Token &t = peek();
        if (pos_ < toks_.size() - 1)
            ++pos_;
        return t;
    }
    bool accept(const char *keyword);
    bool acceptSymbol(const char *s);
    void expect(const char *keyword);
    void expectSymbol(const char *s);
    [[noreturn]] void fail(const Token &t) const;
    [[noreturn]] void failMsg(const QString &msg, int line) const;
    bool atStatementEnd() const;
    bool isStatementStart(const Token &t) const;
    bool isIdent(const Token &t) const; // usable as a name (not a reserved word)
    QString ident();

    // expressions
    ExprP orExpr();
    ExprP andExpr();
    ExprP notExpr();
    ExprP predicate();
    ExprP additive();
    ExprP multiplicative();
    ExprP unary();
    ExprP signedPrimary();
    ExprP primary();
    ExprP caseExpr();
    ExprP functionCall(const QStringList &name, int line);

    // queries
    TableRefP tableSource();
    TableRefP tablePrimary();
    void selectList(Select *s);
    void orderBy(std::vector<OrderItem> *out);

    // statements
    StmtP insertStmt();
    StmtP updateStmt();
    StmtP deleteStmt();
    StmtP createStmt(const Token &start);
    StmtP alterStmt(const Token &start);
    StmtP dropStmt();
    StmtP declareStmt();
    StmtP setStmt();
    StmtP ifStmt();
    StmtP whileStmt();
    StmtP beginStmt();
    StmtP execStmt(bool hadKeyword);
    StmtP createTable();
    StmtP createIndex(bool unique);
    bool columnDef(ColumnDef *c, bool *hasDefault);
    void tableConstraint(CreateTableStmt *t);
    void tableShape(std::vector<ColumnDef> *cols, QStringList *primaryKey);
    void skipTableOptions();
    StmtP createRoutine(const Token &start, bool function, bool alter);
    StmtP createView(const Token &start, bool alter);

    // Guards the recursion of nested expressions and statements against stack exhaustion.
    struct Nesting {
        explicit Nesting(Parser *p);
        ~Nesting() { --p_->depth_; }
        Parser *p_;
    };
    friend struct Nesting;

    QString text_;
    std::vector<Token> toks_;
    size_t pos_ = 0;
    int depth_ = 0;
};

} // namespace appserver::tsql
