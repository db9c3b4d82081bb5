// Lexer and parser: the token forms the client's texts use and statement boundaries.
#include "tsql/Lexer.h"
#include "tsql/Parser.h"

#include <gtest/gtest.h>

namespace appserver::tsql::test {

namespace {

// The check does not stop the test, so a failed lex still returns whatever tokens were read and
// the test carries on.
std::vector<Token> lex(const QString &s)
{
    std::vector<Token> t;
    LexError e;
    EXPECT_TRUE(tokenize(s, &t, &e)) << e.message.toStdString();
    return t;
}

} // namespace

TEST(TsqlLexer, TokenForms)
{
    auto t = lex(QStringLiteral(
        "select user_name_s from sysuser where user_id_s ='u1'and p=0x -- c\r\n [a]]b] N'x''y' 1=3 @v #T 1.5e3"));
    // A fatal check, so the indexing below never reads past the end.
    ASSERT_GE(t.size(), 20u);
    EXPECT_EQ(t[7].kind, Tok::String);
    EXPECT_EQ(t[7].text, QStringLiteral("u1"));
    EXPECT_TRUE(t[8].is("AND"));
    EXPECT_EQ(t[11].kind, Tok::Binary);
    EXPECT_TRUE(t[11].text.isEmpty());
    EXPECT_EQ(t[12].kind, Tok::QuotedName);
    EXPECT_EQ(t[12].text, QStringLiteral("a]b"));
    EXPECT_EQ(t[12].line, 2);
    EXPECT_TRUE(t[13].unicode);
    EXPECT_EQ(t[13].text, QStringLiteral("x'y"));
    EXPECT_EQ(t[14].kind, Tok::Integer);
    EXPECT_EQ(t[16].text, QStringLiteral("3"));
    EXPECT_EQ(t[17].kind, Tok::Variable);
    EXPECT_EQ(t[18].text, QStringLiteral("#T"));
    EXPECT_EQ(t[19].kind, Tok::Float);
}

// A name's text is shared between tokens that spell it alike: every token must still carry its own
// spelling, whatever else filled the shared table before (other cases, clashing names, quoted ones).
TEST(TsqlLexer, SharedNameTextsKeepEachSpelling)
{
    // What a token's text must be, read from the batch itself.
    auto spelled = [](const QString &s, const Token &t) {
        // Names and variables must match the source slice at their position, including the @ sign.
        if (t.kind != Tok::QuotedName)
            return s.mid(t.pos, t.text.size());
        const QChar close = s[t.pos] == u'[' ? u']' : u'"';
        QString v;
        // A doubled closer stands for one character, and the loop skips its second half. A single
        // closer ends the name, so [a]]b] reads a]b.
        for (qsizetype i = t.pos + 1; i < s.size(); ++i) {
            if (s[i] == close && (i + 1 >= s.size() || s[i + 1] != close))
                break;
            v += s[i];
            if (s[i] == close)
                ++i;
        }
        return v;
    };
    QString many = QStringLiteral("select ");
    // The 3000 repetitions fill the shared table with many plain, quoted and variable names before
    // the final text runs.
    for (int k = 0; k < 3000; ++k)
        many += QStringLiteral("n%1, [q%1], @v%1, ").arg(k);
    const QString texts[] = {
        QStringLiteral("select [FName], \"FQty\" from [Item V] where [a]]b] = N'x''y' -- [c\r\n and @v=1 /* [d] */ "
                       "and #T.x=2 and \"e\"\"f\" = 'g'"),
        QStringLiteral("SELECT select Select sElEcT [select] [SELECT] @select @@rowcount"),
        QString::fromUtf8("select \xe5\x90\x8d\xe7\xa7\xb0 from [\xe5\x90\x8d] where [] = \"\""),
        many,
        QStringLiteral("select [FName], \"FQty\" from [Item V] where [a]]b] = 1 and sElEcT = @v"),
    };
    // The second round lexes every text again with the table already filled by all of them, the
    // later texts included.
    for (int round = 0; round < 2; ++round) {
        for (const QString &s : texts) {
            const auto toks = lex(s);
            int names = 0;
            for (const Token &t : toks) {
                if (t.kind != Tok::Name && t.kind != Tok::QuotedName && t.kind != Tok::Variable)
                    continue;
                ++names;
                EXPECT_EQ(t.text, spelled(s, t)) << "at " << t.pos << " in " << s.left(60).toStdString();
            }
            // More than four checked names per text, so the spelling checks can never pass
            // vacuously.
            EXPECT_GT(names, 4);
        }
    }
    // An unclosed quoted name still says what it read.
    for (const QString &s :
         {QStringLiteral("select [ab]]c"), QStringLiteral("select \"ab\"\"c"), QStringLiteral("select [abc")}) {
        std::vector<Token> t;
        LexError e;
        EXPECT_FALSE(tokenize(s, &t, &e)) << s.toStdString();
        // mid(8) drops "select " and the opening bracket or quote. With doubled closers undone,
        // "[ab]]c" must show up in the message as ab]c.
        EXPECT_TRUE(e.message.contains(s.mid(8)
                                           .replace(QStringLiteral("]]"), QStringLiteral("]"))
                                           .replace(QStringLiteral("\"\""), QStringLiteral("\""))))
            << e.message.toStdString();
    }
}

// Each symbol alone, glued to the next one and before a name: two characters taken together only
// when they make one of the pair symbols.
TEST(TsqlLexer, SymbolsGluedOrApart)
{
    // Reading is greedy from the left. In "<=>=<<>>==!!=", a < before another < stands alone while
    // <> pairs. Neither %= nor &= is a pair symbol, so each splits into two.
    const struct {
        const char *text;
        std::vector<const char *> symbols;
    } cases[] = {
        {"a<>b!=c<=d>=e!<f!>g", {"<>", "!=", "<=", ">=", "!<", "!>"}},
        {"a+=b-=c*=d/=e", {"+=", "-=", "*=", "/="}},
        {"(a),b.c;d=e<f>g+h-i*j/k%l&m|n^o~p!q:r",
         {"(", ")", ",", ".", ";", "=", "<", ">", "+", "-", "*", "/", "%", "&", "|", "^", "~", "!", ":"}},
        {"<=>=<<>>==!!=", {"<=", ">=", "<", "<>", ">=", "=", "!", "!="}},
        {"a%=b&=c", {"%", "=", "&", "="}},
    };
    for (const auto &c : cases) {
        const QString s = QString::fromLatin1(c.text);
        std::vector<QString> got;
        for (const Token &t : lex(s)) {
            if (t.kind != Tok::Symbol)
                continue;
            got.push_back(t.text);
            EXPECT_EQ(t.text, s.mid(t.pos, t.text.size())) << c.text;
            EXPECT_TRUE(t.isSymbol(t.text.toLatin1().constData())) << c.text;
        }
        std::vector<QString> want;
        for (const char *w : c.symbols)
            want.push_back(QString::fromLatin1(w));
        EXPECT_EQ(got, want) << c.text;
    }
    std::vector<Token> t;
    LexError e;
    // Neither ? nor the DEL character starts any token, so each batch must fail to lex.
    EXPECT_FALSE(tokenize(QStringLiteral("select a ? b"), &t, &e));
    EXPECT_FALSE(tokenize(QStringLiteral("select a \x7f b"), &t, &e));
}

TEST(TsqlLexer, LoneCrCountsLines)
{
    auto t = lex(QStringLiteral("SET NOCOUNT ON;\rUse [X]\rselect 1"));
    EXPECT_EQ(t.back().line, 3);
}

TEST(TsqlLexer, UnclosedQuoteIsAnError)
{
    std::vector<Token> t;
    LexError e;
    EXPECT_FALSE(tokenize(QStringLiteral("select 'abc"), &t, &e));
    EXPECT_TRUE(e.message.contains(QStringLiteral("Unclosed quotation mark")));
}

TEST(TsqlParser, StatementsWithoutSeparators)
{
    std::vector<StmtP> s;
    ParseError e;
    // Keywords alone mark where each statement ends: four statements, the first a DELETE and the
    // second an INSERT.
    ASSERT_TRUE(parseBatch(
        QStringLiteral(
            "delete from A insert into A select * from dbo.B delete from C insert into C select * from dbo.D"),
        &s, &e))
        << e.message.toStdString();
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[0]->kind, SK::Delete);
    EXPECT_EQ(s[1]->kind, SK::Insert);
    // DECLARE, SET, the assigning SELECT and the last SELECT: four statements.
    ASSERT_TRUE(parseBatch(
        QStringLiteral("declare @T varchar(10) set @T='' select @T=@T+'a' from X select right(@T,1)"), &s, &e));
    EXPECT_EQ(s.size(), 4u);
    // IF with both branches counts as one statement.
    ASSERT_TRUE(parseBatch(QStringLiteral("if exists(select 1 from T) select 1 else select 0"), &s, &e));
    EXPECT_EQ(s.size(), 1u);
}

TEST(TsqlParser, SyntaxErrorNamesLineAndToken)
{
    std::vector<StmtP> s;
    ParseError e;
    EXPECT_FALSE(parseBatch(QStringLiteral("select 1\r\nselect * form T"), &s, &e));
    EXPECT_EQ(e.line, 2);
    EXPECT_EQ(e.message, QStringLiteral("Incorrect syntax near 'T'."));
    // The missing closing parenthesis runs off the end of the text, so the message names the end
    // of the batch.
    EXPECT_FALSE(parseBatch(QStringLiteral("select (1"), &s, &e));
    EXPECT_EQ(e.message, QStringLiteral("Incorrect syntax near the end of the batch."));
}

TEST(TsqlParser, ProcedureCallWithoutExecOnlyFirst)
{
    std::vector<StmtP> s;
    ParseError e;
    // A bare procedure name heading the batch is a call. The bracketed three-part name gives
    // database CO and name GetBillNo, and the three texts after it are its arguments.
    ASSERT_TRUE(parseBatch(QStringLiteral("[CO].[dbo].[GetBillNo] 'SYS','0101','u1'"), &s, &e));
    ASSERT_EQ(s[0]->kind, SK::Exec);
    const auto &x = static_cast<const ExecStmt &>(*s[0]);
    EXPECT_EQ(x.proc.database, QStringLiteral("CO"));
    EXPECT_EQ(x.proc.name, QStringLiteral("GetBillNo"));
    EXPECT_EQ(x.args.size(), 3u);
    // Later in a batch, the same form is not a call and must fail.
    EXPECT_FALSE(parseBatch(QStringLiteral("select 1 GetBillNo 'a'"), &s, &e));
}

} // namespace appserver::tsql::test

namespace appserver::tsql::test {

TEST(TsqlParser, HostileInputEndsInAnError)
{
    std::vector<StmtP> s;
    ParseError e;
    // digits of other scripts, deep nesting: an error, never a hang or a crash
    EXPECT_FALSE(parseBatch(QString::fromUtf8("select .\xd9\xa3 ١"), &s, &e));
    // 5000 nested parentheses must stop with error 191 rather than recursing without limit.
    EXPECT_FALSE(parseBatch(QStringLiteral("select ") + QString(5000, u'(') + u'1' + QString(5000, u')'), &s, &e));
    EXPECT_EQ(e.number, 191);
    // Replacing each "--" keeps any comment from starting, which leaves 1500 minus signs before
    // the 1, and that must also end in an error.
    EXPECT_FALSE(parseBatch(QString(3000, u'-')
                                .prepend(QStringLiteral("select "))
                                .append(u'1')
                                .replace(QStringLiteral("--"), QStringLiteral("- ")),
                            &s, &e));
}

} // namespace appserver::tsql::test
