// Tokenizer of Transact-SQL batches.
#include "tsql/Lexer.h"

#include <QHash>

#include <array>
#include <cstring>

namespace appserver::tsql {

namespace {

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isNameStart(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u == '#' || u > 127;
}

bool isNamePart(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '#' ||
           u == '$' || u == '@' || u > 127;
}

// The names of a client's batches come again and again: each is made once per thread and shared
// by the tokens that spell it the same way, instead of a new text for every token.
class NameTexts {
public:
    QString text(QStringView v)
    {
        QString &slot = slots_[qHash(v) & (kSlots - 1)];
        if (slot != v)
            slot = v.toString();
        return slot;
    }

private:
    static constexpr size_t kSlots = 1024;
    std::array<QString, kSlots> slots_;
};

QString sharedName(QStringView v)
{
    thread_local NameTexts names;
    return names.text(v);
}

} // namespace

bool tokenize(const QString &s, std::vector<Token> *out, LexError *err)
{
    out->clear();
    const int n = s.size();
    out->reserve(size_t(n / 5 + 8));
    int i = 0;
    int line = 1;
    auto at = [&](int k) { return k < n ? s[k] : QChar(); };
    while (i < n) {
        QChar c = s[i];
        if (c == u'\n') {
            ++line;
            ++i;
            continue;
        }
        if (c == u'\r') {
            // A lone CR separates lines too (the client joins statements with "\r").
            ++line;
            ++i;
            if (at(i) == u'\n')
                ++i;
            continue;
        }
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (c == u'-' && at(i + 1) == u'-') {
            while (i < n && s[i] != u'\n' && s[i] != u'\r')
                ++i;
            continue;
        }
        if (c == u'/' && at(i + 1) == u'*') {
            int depth = 1, startLine = line;
            i += 2;
            while (i < n && depth > 0) {
                if (s[i] == u'/' && at(i + 1) == u'*') {
                    ++depth;
                    i += 2;
                } else if (s[i] == u'*' && at(i + 1) == u'/') {
                    --depth;
                    i += 2;
                } else {
                    if (s[i] == u'\n')
                        ++line;
                    ++i;
                }
            }
            if (depth > 0) {
                *err = {startLine, QStringLiteral("Missing end comment mark '*/'.")};
                return false;
            }
            continue;
        }
        Token t;
        t.line = line;
        t.pos = i;
        if (c == u'\'' || ((c == u'N' || c == u'n') && at(i + 1) == u'\'')) {
            t.kind = Tok::String;
            t.unicode = c != u'\'';
            i += t.unicode ? 2 : 1;
            QString v;
            bool closed = false;
            while (i < n) {
                // The run up to the next quote in one piece; a doubled quote continues the text.
                int q = i;
                while (q < n && s[q] != u'\'') {
                    if (s[q] == u'\n')
                        ++line;
                    ++q;
                }
                if (v.isEmpty() && q < n && at(q + 1) != u'\'')
                    v = s.mid(i, q - i);
                else
                    v += QStringView(s).mid(i, q - i);
                i = q;
                if (i >= n)
                    break;
                if (at(i + 1) == u'\'') {
                    v += u'\'';
                    i += 2;
                    continue;
                }
                ++i;
                closed = true;
                break;
            }
            if (!closed) {
                *err = {t.line, QStringLiteral("Unclosed quotation mark after the character string '%1'.").arg(v)};
                return false;
            }
            t.text = v;
        } else if (c == u'[' || c == u'"') {
            QChar close = c == u'[' ? u']' : u'"';
            t.kind = Tok::QuotedName;
            ++i;
            QString v;
            bool closed = false;
            // Most quoted names have no doubled delimiter inside: shared as the plain names are.
            int q = i;
            while (q < n && s[q] != close)
                ++q;
            if (q < n && at(q + 1) != close) {
                v = sharedName(QStringView(s).mid(i, q - i));
                i = q + 1;
                closed = true;
            }
            while (!closed && i < n) {
                if (s[i] == close) {
                    if (at(i + 1) == close) {
                        v += close;
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                v += s[i++];
            }
            if (!closed) {
                *err = {t.line, QStringLiteral("Unclosed quotation mark after the character string '%1'.").arg(v)};
                return false;
            }
            t.text = v;
        } else if (c == u'0' && (at(i + 1) == u'x' || at(i + 1) == u'X')) {
            t.kind = Tok::Binary;
            i += 2;
            int b = i;
            while (i < n && isxdigit(s[i].toLatin1()) && s[i].unicode() < 128)
                ++i;
            t.text = s.mid(b, i - b);
        } else if (isDigit(c) || (c == u'.' && isDigit(at(i + 1)))) {
            int b = i;
            t.kind = Tok::Integer;
            while (i < n && isDigit(s[i]))
                ++i;
            if (at(i) == u'.') {
                t.kind = Tok::Decimal;
                ++i;
                while (i < n && isDigit(s[i]))
                    ++i;
            }
            // An exponent only when digits follow, so "1else" stays a number and a keyword.
            if ((at(i) == u'e' || at(i) == u'E') &&
                (isDigit(at(i + 1)) || ((at(i + 1) == u'+' || at(i + 1) == u'-') && isDigit(at(i + 2))))) {
                t.kind = Tok::Float;
                i += 2;
                while (i < n && isDigit(s[i]))
                    ++i;
            }
            t.text = s.mid(b, i - b);
        } else if (c == u'@') {
            int b = i;
            ++i;
            if (at(i) == u'@')
                ++i;
            while (i < n && isNamePart(s[i]))
                ++i;
            t.kind = Tok::Variable;
            t.text = sharedName(QStringView(s).mid(b, i - b));
        } else if (isNameStart(c)) {
            int b = i;
            while (i < n && isNamePart(s[i]))
                ++i;
            t.kind = Tok::Name;
            t.text = sharedName(QStringView(s).mid(b, i - b));
            if (t.text.size() < qsizetype(sizeof t.kw)) {
                for (qsizetype k = 0; k < t.text.size(); ++k) {
                    const char16_t ch = s[b + k].unicode();
                    if (ch >= 128) {
                        t.kw[0] = 0;
                        break;
                    }
                    t.kw[k] = char(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
                }
            }
        } else {
            t.kind = Tok::Symbol;
            // Symbol texts are shared, not allocated per token.
            static const char *two[] = {"<>", "!=", "<=", ">=", "!<", "!>", "+=", "-=", "*=", "/="};
            static const auto twoText = [] {
                std::array<QString, std::size(two)> a;
                for (size_t k = 0; k < a.size(); ++k)
                    a[k] = QString::fromLatin1(two[k]);
                return a;
            }();
            static const QString singles = QStringLiteral("(),.;=<>+-*/%&|^~!:");
            static const auto singleText = [] {
                std::array<QString, 19> a;
                for (size_t k = 0; k < a.size(); ++k)
                    a[k] = singles.mid(qsizetype(k), 1);
                return a;
            }();
            // Which single symbol a character is (its index in `singles` plus one), by table.
            static const auto singleIndex = [] {
                std::array<unsigned char, 128> a{};
                for (qsizetype k = 0; k < singles.size(); ++k)
                    a[size_t(singles[k].unicode())] = static_cast<unsigned char>(k + 1);
                return a;
            }();
            bool done = false;
            // Every two-character symbol ends in '=', '>' or '<'.
            const QChar next = at(i + 1);
            const bool pair = next == u'=' || next == u'>' || next == u'<';
            for (size_t k = 0; pair && k < std::size(two); ++k) {
                if (c == QLatin1Char(two[k][0]) && at(i + 1) == QLatin1Char(two[k][1])) {
                    t.text = twoText[k];
                    i += 2;
                    done = true;
                    break;
                }
            }
            if (!done) {
                const size_t k = c.unicode() < 128 ? singleIndex[c.unicode()] : 0;
                if (k > 0) {
                    t.text = singleText[k - 1];
                    ++i;
                } else {
                    *err = {line, QStringLiteral("Incorrect syntax near '%1'.").arg(c)};
                    return false;
                }
            }
        }
        if (t.kind == Tok::Symbol) {
            // Read through a const text: a write access would copy the shared one.
            const QString &symbol = t.text;
            t.kw[0] = char(symbol[0].unicode());
            if (symbol.size() > 1)
                t.kw[1] = char(symbol[1].unicode());
        }
        out->push_back(std::move(t));
    }
    Token end;
    end.line = line;
    end.pos = n;
    out->push_back(end);
    return true;
}

} // namespace appserver::tsql
