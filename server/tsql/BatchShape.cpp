// Lifting a batch's literal values out of its text, on the batch's tokens.
#include "tsql/BatchShape.h"

#include <utility>
#include <vector>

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

// An INSERT's own SELECT list: its items that are a literal alone become the inserted value as a
// variable of the literal's type would (the target's columns take them by position; their names
// and the list's types do not reach a client). Tracked per statement at the INSERT's depth.
class InsertedList {
public:
    // Called for each token before it is looked at; `depth` counts the open parentheses.
    void step(const Token &t, size_t depth)
    {
        if (t.is("INSERT")) {
            state_ = Target;
            depth_ = depth;
            return;
        }
        if (state_ == None || depth > depth_ || (depth == depth_ && t.isSymbol(")")))
            return;
        if (depth < depth_) {
            state_ = None;
        } else if (state_ == Target) {
            // Up to the SELECT only the target and its column list; VALUES, EXEC, DEFAULT or
            // OUTPUT end it, as does anything else.
            if (t.is("SELECT"))
                state_ = List;
            else if (t.is("VALUES") || t.is("EXEC") || t.is("EXECUTE") || t.is("DEFAULT") || t.is("OUTPUT") ||
                     !(t.kind == Tok::Name || t.kind == Tok::QuotedName || t.isSymbol(".") || t.isSymbol("(")))
                state_ = None;
        } else if (t.kind == Tok::Name && endsList(t)) {
            state_ = None;
        } else if (t.isSymbol(";")) {
            state_ = None;
        }
    }
    // Whether the literal between `before` and `after` is a whole item of the list.
    bool item(const Token &before, const Token &after, size_t depth) const
    {
        return state_ == List && depth == depth_ && (before.is("SELECT") || before.isSymbol(",")) &&
               (after.isSymbol(",") || after.is("FROM") || after.isSymbol(";") || after.kind == Tok::End);
    }

private:
    static bool endsList(const Token &t)
    {
        static const char *const words[] = {
            "FROM",    "WHERE",  "GROUP",  "ORDER",  "HAVING", "UNION",  "EXCEPT",   "INTERSECT", "INTO",    "OPTION",
            "FOR",     "SELECT", "UPDATE", "DELETE", "SET",    "IF",     "ELSE",     "BEGIN",     "DECLARE", "EXEC",
            "EXECUTE", "RETURN", "WHILE",  "PRINT",  "WITH",   "COMMIT", "ROLLBACK", "TRUNCATE",  "DROP",    "MERGE"};
        for (const char *w : words)
            if (t.is(w))
                return true;
        return false;
    }
    enum { None, Target, List } state_ = None;
    size_t depth_ = 0;
};

} // namespace

QString liftedName(size_t i)
{
    // A batch lifts a few hundred literals at most: their names are made once.
    static const std::vector<QString> made = [] {
        std::vector<QString> names;
        for (size_t k = 0; k < 512; ++k)
            names.push_back(QStringLiteral("@ ") + QString::number(k + 1));
        return names;
    }();
    return i < made.size() ? made[i] : QStringLiteral("@ ") + QString::number(i + 1);
}

bool shapeBatch(const QString &text, BatchShape *out)
{
    // The marks of the key must not be found in the text itself.
    if (text.contains(QChar(1)) || text.contains(QChar(2)))
        return false;
    std::vector<Token> &toks = out->tokens;
    toks.clear();
    out->literals.clear();
    LexError le;
    if (!tokenize(text, &toks, &le))
        return false;
    std::vector<bool> inList; // per open parenthesis: whether it opens an IN list
    InsertedList inserted;
    QString key;
    qsizetype copied = 0;
    // The tokens are read as written and rewritten once all are read: each lifted literal's
    // token becomes its variable, and a sign folded into a value goes.
    std::vector<std::pair<size_t, bool>> lifts; // token, whether a sign goes with it
    const Token end;
    for (size_t i = 0; i < toks.size(); ++i) {
        const Token &t = toks[i];
        // Definitions keep their text as written; a table variable's columns are a definition too.
        if (t.is("CREATE") || t.is("ALTER") ||
            (t.kind == Tok::Variable && i + 1 < toks.size() && toks[i + 1].is("TABLE")))
            return false;
        inserted.step(t, inList.size());
        if (t.isSymbol("(")) {
            inList.push_back(i > 0 && toks[i - 1].is("IN"));
        } else if (t.isSymbol(")") && !inList.empty()) {
            inList.pop_back();
        }
        const bool literal = t.kind == Tok::String || t.kind == Tok::Integer || t.kind == Tok::Decimal;
        if (!literal || i == 0)
            continue;
        const Token &before = toks[i - 1];
        const bool negative = t.kind != Tok::String && before.isSymbol("-") && i >= 2 && takesValue(toks[i - 2]);
        const bool listed = (before.isSymbol("(") || before.isSymbol(",")) && !inList.empty() && inList.back();
        const Token &after = i + 1 < toks.size() ? toks[i + 1] : end;
        const bool item = inserted.item(before, after, inList.size());
        // An OUTPUT argument must be a variable: a literal there stays, to fail as written.
        if (!(takesValue(before) || negative || listed || item) || after.is("OUTPUT") || after.is("OUT"))
            continue;
        const qsizetype start = negative ? before.pos : t.pos;
        const qsizetype stop = literalEnd(text, t);
        const QStringView span = stop < 0 ? QStringView() : QStringView(text).mid(start, stop - start);
        // A line break inside would move the lines of what follows, which the tree remembers.
        if (stop < 0 || span.contains(u'\n') || span.contains(u'\r'))
            continue;
        Expr e;
        e.kind = t.kind == Tok::String ? EK::Str : t.kind == Tok::Integer ? EK::Int : EK::Dec;
        e.text = negative ? u'-' + t.text : t.text;
        e.unicode = t.unicode;
        e.line = t.line;
        out->literals.push_back(std::move(e));
        lifts.emplace_back(i, negative); // the sign goes with the value, as the parser folds it
        key += QStringView(text).mid(copied, start - copied);
        key += QChar(1);
        copied = stop;
    }
    if (out->literals.empty())
        return false;
    key += QStringView(text).mid(copied);
    out->key = std::move(key);
    size_t kept = 0;
    size_t next = 0;
    for (size_t i = 0; i < toks.size(); ++i) {
        if (next < lifts.size() && lifts[next].second && lifts[next].first == i + 1)
            continue; // the sign
        if (next < lifts.size() && lifts[next].first == i) {
            Token v;
            v.kind = Tok::Variable;
            v.text = liftedName(next);
            const Token &from = lifts[next].second ? toks[i - 1] : toks[i];
            v.line = from.line;
            v.pos = from.pos;
            toks[kept++] = std::move(v);
            ++next;
            continue;
        }
        if (kept != i)
            toks[kept] = std::move(toks[i]);
        ++kept;
    }
    toks.resize(kept);
    return true;
}

} // namespace appserver::tsql
