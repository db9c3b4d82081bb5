// The case-insensitive collation, LIKE with character classes, and the string functions.
#include "tsql/ChineseCollation.h"
#include "tsql/SqlFunctionsImpl.h"
#include "tsql/TextLength.h"

#include <charconv>

namespace appserver::tsql {

namespace {

int trimmedLength(const char *p, int n)
{
    while (n > 0 && p[n - 1] == ' ')
        --n;
    return n;
}

int collateCi(void *, int n1, const void *p1, int n2, const void *p2)
{
    return compareCiTrimmed(static_cast<const char *>(p1), n1, static_cast<const char *>(p2), n2);
}

// One element of a LIKE pattern.
struct PatternItem {
    enum Kind { Any, One, Class, Literal } kind = Literal;
    QChar ch;                                    // Literal, folded
    std::vector<std::pair<QChar, QChar>> ranges; // Class, folded
    bool negate = false;
};

std::vector<PatternItem> compilePattern(const QString &p, QChar esc)
{
    std::vector<PatternItem> out;
    for (int i = 0; i < p.size(); ++i) {
        PatternItem it;
        const QChar c = p[i];
        if (!esc.isNull() && c == esc && i + 1 < p.size()) {
            it.ch = p[++i].toCaseFolded();
        } else if (c == u'%') {
            if (!out.empty() && out.back().kind == PatternItem::Any)
                continue;
            it.kind = PatternItem::Any;
        } else if (c == u'_') {
            it.kind = PatternItem::One;
        } else if (c == u'[' && p.indexOf(u']', i + 2) > i) {
            int j = i + 1;
            it.kind = PatternItem::Class;
            if (p[j] == u'^') {
                it.negate = true;
                ++j;
            }
            const int start = j;
            while (j < p.size() && (p[j] != u']' || j == start)) {
                if (j + 2 < p.size() && p[j + 1] == u'-' && p[j + 2] != u']') {
                    it.ranges.emplace_back(p[j].toCaseFolded(), p[j + 2].toCaseFolded());
                    j += 3;
                } else {
                    it.ranges.emplace_back(p[j].toCaseFolded(), p[j].toCaseFolded());
                    ++j;
                }
            }
            i = j; // at the closing ']'
        } else {
            it.ch = c.toCaseFolded();
        }
        out.push_back(std::move(it));
    }
    return out;
}

bool itemMatches(const PatternItem &it, QChar c)
{
    const QChar f = c.toCaseFolded();
    switch (it.kind) {
    case PatternItem::One: return true;
    case PatternItem::Literal: return it.ch == f;
    case PatternItem::Class: {
        bool hit = false;
        for (const auto &[lo, hi] : it.ranges)
            if (f >= lo && f <= hi)
                hit = true;
        return hit != it.negate;
    }
    case PatternItem::Any: break;
    }
    return false;
}

// Greedy matching that backtracks only to the last '%': linear in practice, never exponential.
bool matchItems(const std::vector<PatternItem> &p, const QString &t)
{
    size_t pi = 0, star = SIZE_MAX;
    qsizetype ti = 0, mark = 0;
    while (ti < t.size()) {
        if (pi < p.size() && p[pi].kind == PatternItem::Any) {
            star = pi++;
            mark = ti;
        } else if (pi < p.size() && itemMatches(p[pi], t[ti])) {
            ++pi;
            ++ti;
        } else if (star != SIZE_MAX) {
            pi = star + 1;
            ti = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi].kind == PatternItem::Any)
        ++pi;
    return pi == p.size();
}

void likeFn(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString pattern = textArg(argv[0]);
    const QString text = textArg(argv[1]);
    QChar esc;
    if (argc > 2) {
        const QString e = textArg(argv[2]);
        if (e.size() != 1) {
            resultError(
                ctx, 506,
                QStringLiteral("The invalid escape character \"%1\" was specified in a LIKE predicate.").arg(e));
            return;
        }
        esc = e[0];
    }
    if (!esc.isNull()) {
        sqlite3_result_int(ctx, likeMatch(pattern, text, esc) ? 1 : 0);
        return;
    }
    // The pattern is usually the same for every row: keep it compiled beside the statement.
    using Items = std::vector<PatternItem>;
    const Items *cached = static_cast<const Items *>(sqlite3_get_auxdata(ctx, 0));
    Items local;
    if (!cached)
        local = compilePattern(pattern, QChar());
    const Items &items = cached ? *cached : local;
    qsizetype n = text.size();
    while (n > 0 && text[n - 1] == u' ')
        --n;
    const bool hit = matchItems(items, text) || (n != text.size() && matchItems(items, text.left(n)));
    if (!cached)
        sqlite3_set_auxdata(ctx, 0, new Items(std::move(local)), [](void *p) { delete static_cast<Items *>(p); });
    sqlite3_result_int(ctx, hit ? 1 : 0);
}

#define NULL_IF_ANY_NULL(n)                                                                                            \
    for (int k_ = 0; k_ < (n); ++k_)                                                                                   \
        if (sqlite3_value_type(argv[k_]) == SQLITE_NULL) {                                                             \
            sqlite3_result_null(ctx);                                                                                  \
            return;                                                                                                    \
        }

void setText(sqlite3_context *ctx, const QString &s)
{
    const QByteArray b = s.toUtf8();
    sqlite3_result_text(ctx, b.constData(), b.size(), SQLITE_TRANSIENT);
}

void lenFn(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    NULL_IF_ANY_NULL(1);
    QString s = textArg(argv[0]);
    int n = s.size();
    while (n > 0 && s[n - 1] == u' ')
        --n;
    sqlite3_result_int(ctx, n);
}

// Bytes of the value as SQL Server stores it: varchar in code page 936, nvarchar two per character.
void datalengthFn(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    NULL_IF_ANY_NULL(1);
    SqlType t;
    SqlType::parse(textArg(argv[1]), &t);
    switch (t.kind) {
    case FieldKind::WideString:
    case FieldKind::WideMemo: sqlite3_result_int(ctx, int(textArg(argv[0]).size() * 2)); return;
    case FieldKind::Boolean:
    case FieldKind::TinyInt: sqlite3_result_int(ctx, 1); return;
    case FieldKind::SmallInt: sqlite3_result_int(ctx, 2); return;
    case FieldKind::Integer: sqlite3_result_int(ctx, 4); return;
    case FieldKind::LargeInt:
    case FieldKind::Float:
    case FieldKind::Currency:
    case FieldKind::DateTime: sqlite3_result_int(ctx, 8); return;
    case FieldKind::Guid: sqlite3_result_int(ctx, 16); return;
    case FieldKind::Bcd:
        sqlite3_result_int(ctx, t.precision <= 9 ? 5 : t.precision <= 19 ? 9 : t.precision <= 28 ? 13 : 17);
        return;
    default: break;
    }
    if (sqlite3_value_type(argv[0]) == SQLITE_BLOB) {
        sqlite3_result_int(ctx, sqlite3_value_bytes(argv[0]));
        return;
    }
    sqlite3_result_int(ctx, byteLength(textArg(argv[0])));
}

void leftRightFn(sqlite3_context *ctx, int, sqlite3_value **argv, bool left)
{
    NULL_IF_ANY_NULL(2);
    const QString s = textArg(argv[0]);
    const qint64 n = sqlite3_value_int64(argv[1]);
    if (n < 0) {
        resultError(ctx, 536,
                    QStringLiteral("Invalid length parameter passed to the %1 function.")
                        .arg(left ? QStringLiteral("left") : QStringLiteral("right")));
        return;
    }
    setText(ctx, left ? s.left(n) : s.right(n));
}

void leftFn(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    leftRightFn(ctx, argc, argv, true);
}
void rightFn(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    leftRightFn(ctx, argc, argv, false);
}

void substringFn(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    NULL_IF_ANY_NULL(3);
    const QString s = textArg(argv[0]);
    qint64 start = sqlite3_value_int64(argv[1]);
    const qint64 len = sqlite3_value_int64(argv[2]);
    if (len < 0) {
        resultError(ctx, 537, QStringLiteral("Invalid length parameter passed to the substring function."));
        return;
    }
    qint64 end = start + len; // exclusive, 1-based
    if (start < 1)
        start = 1;
    if (end <= start) {
        setText(ctx, QString());
        return;
    }
    setText(ctx, s.mid(start - 1, end - start));
}

void charindexFn(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    NULL_IF_ANY_NULL(2);
    const QString find = textArg(argv[0]);
    const QString s = textArg(argv[1]);
    qint64 start = argc > 2 && sqlite3_value_type(argv[2]) != SQLITE_NULL ? sqlite3_value_int64(argv[2]) : 1;
    if (start < 1)
        start = 1;
    if (find.isEmpty()) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    const qsizetype at = s.indexOf(find, start - 1, Qt::CaseInsensitive);
    sqlite3_result_int64(ctx, at < 0 ? 0 : at + 1);
}

void patindexFn(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    NULL_IF_ANY_NULL(2);
    QString p = textArg(argv[0]);
    const QString s = textArg(argv[1]);
    const bool anyStart = p.startsWith(u'%');
    while (p.startsWith(u'%'))
        p.remove(0, 1);
    if (!p.endsWith(u'%'))
        p += u'%'; // the rest of the text may follow what the pattern finds
    for (int i = 0; i <= s.size(); ++i) {
        if (likeMatch(p, s.mid(i))) {
            sqlite3_result_int(ctx, i + 1);
            return;
        }
        if (!anyStart)
            break;
    }
    sqlite3_result_int(ctx, 0);
}

void replaceFn(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    NULL_IF_ANY_NULL(3);
    QString s = textArg(argv[0]);
    const QString a = textArg(argv[1]);
    if (!a.isEmpty())
        s.replace(a, textArg(argv[2]), Qt::CaseInsensitive);
    setText(ctx, s);
}

void upperFn(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    NULL_IF_ANY_NULL(1);
    setText(ctx, textArg(argv[0]).toUpper());
}
void lowerFn(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    NULL_IF_ANY_NULL(1);
    setText(ctx, textArg(argv[0]).toLower());
}

// tsql_replicate(text, n, cap): SQL Server cuts the result at 8000 bytes for varchar and 4000
// characters for nvarchar (cap > 0, the type's name); max types are not cut (cap "").
void replicateFn(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    NULL_IF_ANY_NULL(2);
    const qint64 n = sqlite3_value_int64(argv[1]);
    if (n < 0) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString unit = textArg(argv[0]);
    SqlType cap;
    SqlType::parse(textArg(argv[2]), &cap);
    if (unit.isEmpty() || n == 0) {
        setText(ctx, QString());
        return;
    }
    if (cap.size <= 0) {
        if (qint64(unit.size()) * n > (qint64(1) << 29)) {
            resultError(ctx, 1105,
                        QStringLiteral("REPLICATE: the result is larger than this server keeps in one value."));
            return;
        }
        setText(ctx, unit.repeated(n));
        return;
    }
    const qint64 unitLength = textLength(unit, cap);
    const qint64 times = std::min<qint64>(n, unitLength ? cap.size / unitLength + 1 : n);
    QString s = unit.repeated(times);
    if (textLength(s, cap) > cap.size)
        s = cutToLength(s, cap);
    setText(ctx, s);
}

// STUFF(text, start, length, insert): NULL when start is outside the text or length negative.
void stuffFn(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL ||
        sqlite3_value_type(argv[2]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString s = textArg(argv[0]);
    const qint64 start = sqlite3_value_int64(argv[1]), length = sqlite3_value_int64(argv[2]);
    if (start < 1 || start > s.size() || length < 0) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString insert = sqlite3_value_type(argv[3]) == SQLITE_NULL ? QString() : textArg(argv[3]);
    setText(ctx, s.left(start - 1) + insert + s.mid(std::min<qint64>(s.size(), start - 1 + length)));
}

void reverseFn(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    NULL_IF_ANY_NULL(1);
    QString s = textArg(argv[0]);
    std::reverse(s.begin(), s.end());
    setText(ctx, s);
}

void strFn(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    NULL_IF_ANY_NULL(1);
    const double v = sqlite3_value_double(argv[0]);
    const int len = argc > 1 ? sqlite3_value_int(argv[1]) : 10;
    const int dec = argc > 2 ? std::min(16, sqlite3_value_int(argv[2])) : 0;
    QString s = QString::number(v, 'f', std::max(0, dec));
    if (s.size() > len) {
        s = QString::number(v, 'f', 0);
        s = s.size() > len ? QString(len, u'*') : s;
    }
    setText(ctx, s.rightJustified(len, u' '));
}

} // namespace

int collateCs(void *, int n1, const void *p1, int n2, const void *p2)
{
    const char *a = static_cast<const char *>(p1), *b = static_cast<const char *>(p2);
    return compareChinese(a, trimmedLength(a, n1), b, trimmedLength(b, n2), true);
}

bool likeMatch(const QString &pattern, const QString &text, QChar escape)
{
    const std::vector<PatternItem> items = compilePattern(pattern, escape);
    if (matchItems(items, text))
        return true;
    // Trailing blanks of the value do not count, as for varchar values.
    qsizetype n = text.size();
    while (n > 0 && text[n - 1] == u' ')
        --n;
    return n != text.size() && matchItems(items, text.left(n));
}

bool convertTextDirect(sqlite3_context *ctx, sqlite3_value *v, const SqlType &from, const SqlType &to)
{
    switch (to.kind) {
    case FieldKind::String:
    case FieldKind::WideString:
    case FieldKind::Memo:
    case FieldKind::WideMemo: break;
    default: return false;
    }
    // A text that needs no padding, no cutting and no reading as a date or GUID: in ASCII every
    // byte is one unit of either length, so the bytes say whether it fits.
    if (to.fixed || sqlite3_value_type(v) != SQLITE_TEXT || from.kind == FieldKind::DateTime ||
        from.kind == FieldKind::Guid)
        return false;
    const auto *p = sqlite3_value_text(v);
    const int n = sqlite3_value_bytes(v);
    if (to.size > 0 && n > to.size)
        return false;
    for (int i = 0; i < n; ++i)
        if (p[i] >= 0x80)
            return false;
    sqlite3_result_value(ctx, v);
    return true;
}

namespace {

// A key in its stored form, "{" 8-4-4-4-12 hex digits "}", into `out` with its letters raised;
// false for any other text, which the plain conversion reads.
bool bracedKey(const unsigned char *p, int n, char *out)
{
    if (n != 38 || p[0] != '{' || p[37] != '}')
        return false;
    out[0] = '{';
    out[37] = '}';
    for (int i = 1; i < 37; ++i) {
        const unsigned char c = p[i];
        if (i == 9 || i == 14 || i == 19 || i == 24) {
            if (c != '-')
                return false;
            out[i] = '-';
        } else if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) {
            out[i] = char(c);
        } else if (c >= 'a' && c <= 'f') {
            out[i] = char(c - 'a' + 'A');
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

bool convertPlainDirect(sqlite3_context *ctx, sqlite3_value *v, const SqlType &from, const SqlType &to)
{
    const int type = sqlite3_value_type(v);
    if (type == SQLITE_TEXT && to.kind == FieldKind::Guid) {
        char key[38];
        if (!bracedKey(sqlite3_value_text(v), sqlite3_value_bytes(v), key))
            return false;
        sqlite3_result_text(ctx, key, int(sizeof key), SQLITE_TRANSIENT);
        return true;
    }
    if (type != SQLITE_INTEGER || !from.isInteger() || from.kind == FieldKind::Boolean)
        return false;
    const qint64 n = sqlite3_value_int64(v);
    if (to.kind == FieldKind::Boolean) {
        sqlite3_result_int64(ctx, n != 0 ? 1 : 0);
        return true;
    }
    if (!to.isText() || to.fixed)
        return false;
    char digits[24];
    const int length = int(std::to_chars(digits, digits + sizeof digits, n).ptr - digits);
    if (to.size > 0 && length > to.size) {
        // An integer too long for a char/varchar shows "*"; a Unicode text's overflow is an error.
        if (to.kind != FieldKind::String && to.kind != FieldKind::Memo)
            return false;
        sqlite3_result_text(ctx, "*", 1, SQLITE_STATIC);
        return true;
    }
    sqlite3_result_text(ctx, digits, length, SQLITE_TRANSIENT);
    return true;
}

void registerTextFunctions(sqlite3 *db, Engine *engine)
{
    sqlite3_create_collation_v2(db, "TSQL_CI", SQLITE_UTF8, nullptr, collateCi, nullptr);
    sqlite3_create_collation_v2(db, "TSQL_CS", SQLITE_UTF8, nullptr, collateCs, nullptr);
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    struct F {
        const char *name;
        int argc;
        void (*fn)(sqlite3_context *, int, sqlite3_value **);
    };
    const F fns[] = {
        {"like", 2, likeFn},
        {"like", 3, likeFn},
        {"tsql_len", 1, lenFn},
        {"tsql_datalength", 2, datalengthFn},
        {"tsql_left", 2, leftFn},
        {"tsql_right", 2, rightFn},
        {"tsql_substring", 3, substringFn},
        {"tsql_charindex", 2, charindexFn},
        {"tsql_charindex", 3, charindexFn},
        {"tsql_patindex", 2, patindexFn},
        {"tsql_replace", 3, replaceFn},
        {"tsql_upper", 1, upperFn},
        {"tsql_lower", 1, lowerFn},
        {"tsql_replicate", 3, replicateFn},
        {"tsql_stuff", 4, stuffFn},
        {"tsql_reverse", 1, reverseFn},
        {"tsql_str", 1, strFn},
        {"tsql_str", 2, strFn},
        {"tsql_str", 3, strFn},
    };
    for (const F &f : fns)
        sqlite3_create_function_v2(db, f.name, f.argc, flags, engine, f.fn, nullptr, nullptr, nullptr);
}

} // namespace appserver::tsql
