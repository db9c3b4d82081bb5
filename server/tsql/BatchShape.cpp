// Lifting a batch's literal values out of its text, on the batch's tokens.
#include "tsql/BatchShape.h"

namespace appserver::tsql {

namespace {

// Lifted values stand where a comparison, LIKE or an IN list takes a value.
bool takesValue(const Token &t)
{
    static const char *const ops[] = {"=", "<>", "!=", "<", ">", "<=", ">=", "!<", "!>"};
    for (const char *op : ops)
        if (t.isSymbol(op))
            return true;
    return t.is("LIKE");
}

// Where the literal's characters end, or -1 when its text is not what the token says.
qsizetype literalEnd(const QString &text, const Token &t)
{
    if (t.kind != Tok::String) {
        const qsizetype end = t.pos + t.text.size();
        return QStringView(text).mid(t.pos, t.text.size()) == t.text ? end : -1;
    }
    qsizetype i = t.pos + (t.unicode ? 2 : 1);
    while (i < text.size()) {
        if (text[i] == u'\'') {
            if (i + 1 < text.size() && text[i + 1] == u'\'') {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return -1;
}

} // namespace

QString liftedName(size_t i)
{
    return QStringLiteral("@ ") + QString::number(i + 1);
}

bool shapeBatch(const QString &text, BatchShape *out)
{
    // The marks of the key must not be found in the text itself.
    if (text.contains(QChar(1)) || text.contains(QChar(2)))
        return false;
    std::vector<Token> toks;
    LexError le;
    if (!tokenize(text, &toks, &le))
        return false;
    out->tokens.clear();
    out->literals.clear();
    out->tokens.reserve(toks.size());
    std::vector<bool> inList; // per open parenthesis: whether it opens an IN list
    QString key;
    qsizetype copied = 0;
    for (size_t i = 0; i < toks.size(); ++i) {
        const Token &t = toks[i];
        // Definitions keep their text as written; a table variable's columns are a definition too.
        if (t.is("CREATE") || t.is("ALTER") ||
            (t.kind == Tok::Variable && i + 1 < toks.size() && toks[i + 1].is("TABLE")))
            return false;
        if (t.isSymbol("(")) {
            inList.push_back(i > 0 && toks[i - 1].is("IN"));
        } else if (t.isSymbol(")") && !inList.empty()) {
            inList.pop_back();
        }
        const bool literal = t.kind == Tok::String || t.kind == Tok::Integer || t.kind == Tok::Decimal;
        if (!literal || i == 0) {
            out->tokens.push_back(t);
            continue;
        }
        const Token &before = toks[i - 1];
        const bool negative = t.kind != Tok::String && before.isSymbol("-") && i >= 2 && takesValue(toks[i - 2]);
        const bool listed = (before.isSymbol("(") || before.isSymbol(",")) && !inList.empty() && inList.back();
        const Token &after = toks[i + 1 < toks.size() ? i + 1 : i];
        // An OUTPUT argument must be a variable: a literal there stays, to fail as written.
        if (!(takesValue(before) || negative || listed) || after.is("OUTPUT") || after.is("OUT")) {
            out->tokens.push_back(t);
            continue;
        }
        const qsizetype start = negative ? before.pos : t.pos;
        const qsizetype end = literalEnd(text, t);
        const QStringView span = end < 0 ? QStringView() : QStringView(text).mid(start, end - start);
        // A line break inside would move the lines of what follows, which the tree remembers.
        if (end < 0 || span.contains(u'\n') || span.contains(u'\r')) {
            out->tokens.push_back(t);
            continue;
        }
        if (negative)
            out->tokens.pop_back(); // the sign goes with the value, as the parser folds it
        Expr e;
        e.kind = t.kind == Tok::String ? EK::Str : t.kind == Tok::Integer ? EK::Int : EK::Dec;
        e.text = negative ? u'-' + t.text : t.text;
        e.unicode = t.unicode;
        e.line = t.line;
        Token v;
        v.kind = Tok::Variable;
        v.text = liftedName(out->literals.size());
        v.line = negative ? before.line : t.line;
        v.pos = int(start);
        out->tokens.push_back(v);
        out->literals.push_back(std::move(e));
        key += QStringView(text).mid(copied, start - copied);
        key += QChar(1);
        copied = end;
    }
    if (out->literals.empty())
        return false;
    key += QStringView(text).mid(copied);
    out->key = std::move(key);
    return true;
}

} // namespace appserver::tsql
