// SQLite functions behind the translated SQL: conversions, arithmetic with SQL Server's rules,
// NEWID, OBJECT_ID, variables read and written row by row, and calls of stored functions.
#include "tsql/Convert.h"
#include "tsql/Identity.h"
#include "tsql/NewGuid.h"
#include "tsql/SqlFunctionsImpl.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>

namespace appserver::tsql {

// Looks up the object id for a database name and an object name; tsql_objid below returns its
// result as is, without a NULL check on either argument.
qint64 objectIdOf(const QString &db, const QString &name); // Catalogue.cpp

// Maps the argument's SQLite storage class to a Value: text is decoded through textArg, a blob is
// copied into a QByteArray, and NULL (or any other class) gives a null Value.
Value fromSqlite(sqlite3_value *v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return Value(qint64(sqlite3_value_int64(v)));
    case SQLITE_FLOAT: return Value(sqlite3_value_double(v));
    case SQLITE_TEXT: return Value(textArg(v));
    case SQLITE_BLOB:
        return Value(QByteArray(static_cast<const char *>(sqlite3_value_blob(v)), sqlite3_value_bytes(v)));
    default: return Value();
    }
}

// Tests null, integer, float and blob in that order; anything else, text included, is sent as its
// string form in UTF-8. SQLITE_TRANSIENT makes SQLite copy the bytes before the local QByteArray
// is destroyed.
void toSqlite(sqlite3_context *ctx, const Value &v)
{
    if (v.isNull())
        sqlite3_result_null(ctx);
    else if (v.isInt())
        sqlite3_result_int64(ctx, v.toInt());
    else if (v.isFloat())
        sqlite3_result_double(ctx, v.toDouble());
    else if (v.isBlob()) {
        const QByteArray b = v.toBlob();
        sqlite3_result_blob(ctx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    } else {
        const QByteArray b = v.toString().toUtf8();
        sqlite3_result_text(ctx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    }
}

// The user data is the Engine pointer that registerSqlFunctions passes when it creates each
// function.
Engine *engineOf(sqlite3_context *ctx)
{
    return static_cast<Engine *>(sqlite3_user_data(ctx));
}

QString textArg(sqlite3_value *v)
{
    // The byte count is read after sqlite3_value_text, so it is the length of the UTF-8 form. A
    // SQL NULL gives a null QString.
    const unsigned char *p = sqlite3_value_text(v);
    return p ? QString::fromUtf8(reinterpret_cast<const char *>(p), sqlite3_value_bytes(v)) : QString();
}

void resultError(sqlite3_context *ctx, int number, const QString &message)
{
    // Only the first error is kept on the engine; a later one leaves pendingError as it is. The
    // error is also reported to SQLite, which fails the running statement.
    Engine *e = engineOf(ctx);
    if (e && !e->pendingError)
        e->pendingError = EngineError(number, message);
    const QByteArray b = message.toUtf8();
    sqlite3_result_error(ctx, b.constData(), int(b.size()));
}

namespace {

// A type's name parsed once per thread.
SqlType parsedType(const char *text, int size)
{
    // The cache is per thread and keyed by the exact bytes of the type text. Each distinct text is
    // parsed once until the cache is cleared.
    static thread_local std::unordered_map<std::string, SqlType> parsed;
    std::string key(text ? text : "", size_t(size));
    auto known = parsed.find(key);
    if (known == parsed.end()) {
        // The whole cache is emptied when it reaches 256 entries, so it never holds more than 256
        // types.
        if (parsed.size() >= 256)
            parsed.clear();
        SqlType t;
        SqlType::parse(QString::fromStdString(key), &t);
        known = parsed.emplace(std::move(key), t).first;
    }
    return known->second;
}

} // namespace

// A type-name argument: always a constant of the translated SQL, kept by SQLite beside the
// argument while the statement runs. Keeping it costs more than a lookup where the call runs
// once a run (a union's arms, its text where it was in the run before), so a type found again by
// where its text lies is kept only when the call comes a second time in one run. The place is
// checked against the text itself: it may hold another text later, and a constant copied row by
// row lies elsewhere each time (then it is kept as before).
namespace {

// The type at argument `i`; `again` when it is worth keeping beside the call.
SqlType lookUpType(sqlite3_context *ctx, sqlite3_value **argv, int i, bool *again)
{
    // Only type texts of at most 24 bytes are copied into a slot. Longer ones are parsed again
    // through parsedType's cache on every call.
    constexpr int kKeptText = 24;
    // at, size and text identify the place of a type text and a copy of its bytes. run is the
    // engine's queryRuns value when the slot was last filled or hit.
    struct Seen {
        const char *at = nullptr;
        int size = -1;
        char text[kKeptText];
        SqlType type;
        quint64 run = 0;
    };
    // There are 256 slots per thread; a slot is overwritten by any other text whose place lands on
    // it.
    static thread_local std::array<Seen, 256> seen;
    const char *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[i]));
    const int size = sqlite3_value_bytes(argv[i]);
    const Engine *engine = engineOf(ctx);
    // With no engine, every call counts as run 0.
    const quint64 run = engine ? engine->queryRuns : 0;
    // The constants of one statement lie at even strides: the place is scattered over the slots.
    Seen &s = seen[size_t((quint64(quintptr(text)) * 0x9E3779B97F4A7C15ull) >> 56)];
    SqlType t;
    *again = true;
    // A hit needs the same address, the same size and the same bytes. The byte compare catches a
    // place that now holds another text.
    if (text && s.at == text && s.size == size && std::memcmp(s.text, text, size_t(size)) == 0) {
        t = s.type;
        *again = s.run == run;
        s.run = run;
    } else {
        t = parsedType(text, size);
        // A null text, or one longer than kKeptText, is parsed but not remembered in a slot.
        if (text && size <= kKeptText) {
            s.at = text;
            s.size = size;
            std::memcpy(s.text, text, size_t(size));
            s.type = t;
            s.run = run;
        }
    }
    return t;
}

} // namespace

SqlType typeArg(sqlite3_context *ctx, sqlite3_value **argv, int i)
{
    // SQLite keeps auxdata beside a constant argument while the statement runs, so after the first
    // keep, every row returns here without a lookup.
    if (const auto *t = static_cast<const SqlType *>(sqlite3_get_auxdata(ctx, i)))
        return *t;
    bool again = false;
    const SqlType t = lookUpType(ctx, argv, i, &again);
    if (again)
        sqlite3_set_auxdata(ctx, i, new SqlType(t), [](void *p) { delete static_cast<SqlType *>(p); });
    return t;
}

// Every type argument is a constant of the translated SQL, as the first is: what is kept beside the
// first holds for all of them while the statement runs.
void typeArgs(sqlite3_context *ctx, sqlite3_value **argv, std::initializer_list<int> at, SqlType *out)
{
    // All the looked-up types are kept as one array under the auxdata of the first listed
    // argument. For convertFn's {1, 3}, slot 1 holds [to, from].
    const int first = *at.begin();
    if (const auto *kept = static_cast<const SqlType *>(sqlite3_get_auxdata(ctx, first))) {
        // Copies at.size() entries; the kept array was built from the same list at the same call
        // site.
        std::copy(kept, kept + at.size(), out);
        return;
    }
    bool keep = false;
    SqlType *o = out;
    for (const int i : at) {
        bool again = false;
        *o = lookUpType(ctx, argv, i, &again);
        // Whether to keep the array follows the first argument's answer alone; the others are
        // looked up but their answers are dropped.
        if (o++ == out)
            keep = again;
    }
    if (keep) {
        auto *kept = new SqlType[at.size()];
        std::copy(out, out + at.size(), kept);
        sqlite3_set_auxdata(ctx, first, kept, [](void *p) { delete[] static_cast<SqlType *>(p); });
    }
}

namespace {

void convertFn(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // A NULL value converts to NULL before any type is looked up.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    SqlType types[2];
    // argv[1] is the target type and argv[3] the source type; argv[2] is the style and argv[4] the
    // store flag.
    typeArgs(ctx, argv, {1, 3}, types);
    const SqlType &to = types[0], &from = types[1];
    const int style = sqlite3_value_int(argv[2]);
    // Row by row a column is written from a number or a plain text: no Value in between.
    if (convertNumberDirect(ctx, argv[0], from, to) || convertTextDirect(ctx, argv[0], from, to) ||
        convertPlainDirect(ctx, argv[0], from, to))
        return;
    // A nonzero flag converts in Store mode, used for values written to columns; zero uses plain
    // Convert mode.
    const bool store = sqlite3_value_int(argv[4]) != 0;
    Value out;
    ConvertError err;
    if (!convertValue(fromSqlite(argv[0]), from, to, style, store ? ConvertMode::Store : ConvertMode::Convert, &out,
                      &err)) {
        // The converter's own error number and message become the statement's error.
        resultError(ctx, err.number, err.message);
        return;
    }
    toSqlite(ctx, out);
}

bool numericValue(sqlite3_context *ctx, sqlite3_value *v, Value *out)
{
    // A value that is not text is returned unchanged.
    Value in = fromSqlite(v);
    if (!in.isText()) {
        *out = in;
        return true;
    }
    ConvertError err;
    const QString s = in.toString().trimmed();
    // The trimmed text only picks the target kind; the untrimmed value is what gets converted.
    // Example: "12" becomes Integer 12, while "1.5" and "1e3" become Float.
    const bool integral = !s.contains(u'.') && !s.contains(u'e') && !s.contains(u'E');
    if (!convertValue(in, SqlType::of(FieldKind::String, 8000),
                      SqlType::of(integral ? FieldKind::Integer : FieldKind::Float), -1, ConvertMode::Convert, out,
                      &err)) {
        resultError(ctx, err.number, err.message);
        return false;
    }
    return true;
}

void addFn(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // NULL on either side gives NULL before any type check.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // Two texts concatenate, so 'a'+'b' gives 'ab'. Any mix with a number adds numerically: '1'+2
    // gives 3.
    if (sqlite3_value_type(argv[0]) == SQLITE_TEXT && sqlite3_value_type(argv[1]) == SQLITE_TEXT) {
        toSqlite(ctx, Value(textArg(argv[0]) + textArg(argv[1])));
        return;
    }
    Value a, b;
    if (!numericValue(ctx, argv[0], &a) || !numericValue(ctx, argv[1], &b))
        return;
    // Integer plus integer stays int64; any float operand makes the sum double, so 1+2.5 gives
    // 3.5.
    if (a.isInt() && b.isInt())
        toSqlite(ctx, Value(a.toInt() + b.toInt()));
    else
        toSqlite(ctx, Value(a.toDouble() + b.toDouble()));
}

void divFn(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    Value a, b;
    if (!numericValue(ctx, argv[0], &a) || !numericValue(ctx, argv[1], &b))
        return;
    // argv[2] selects modulo instead of division.
    const bool mod = sqlite3_value_int(argv[2]) != 0;
    // The zero test is on the double value, so 0, 0.0 and '0' all raise 8134.
    if (b.toDouble() == 0) {
        resultError(ctx, 8134, QStringLiteral("Divide by zero error encountered."));
        return;
    }
    // Integer operands truncate: 7/2 gives 3 and 7%2 gives 1. With a float operand, 7.0/2 gives
    // 3.5 and the modulo uses fmod.
    if (a.isInt() && b.isInt())
        toSqlite(ctx, Value(mod ? a.toInt() % b.toInt() : a.toInt() / b.toInt()));
    else
        toSqlite(ctx, Value(mod ? std::fmod(a.toDouble(), b.toDouble()) : a.toDouble() / b.toDouble()));
}

void bitxorFn(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // Both operands are read as int64, whatever their storage class.
    sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]) ^ sqlite3_value_int64(argv[1]));
}

void roundFn(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const int n = sqlite3_value_int(argv[1]);
    // The three-argument form truncates when its third argument is nonzero; the two-argument form
    // always rounds.
    const bool truncate = argc > 2 && sqlite3_value_int(argv[2]) != 0;
    const double f = std::pow(10.0, n);
    // An integer with a non-negative precision is already exact and is returned unchanged.
    if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER && n >= 0) {
        sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]));
        return;
    }
    const double v = sqlite3_value_double(argv[0]);
    // Example: 1234 with n=-2 gives f=0.01, 12.34 rounds to 12, and 12/0.01 gives 1200, returned
    // as an integer. 1.25 with n=1 gives 12.5, which rounds to 13 and yields 1.3; with truncation
    // it yields 1.2.
    const double r = (truncate ? std::trunc(v * f) : std::round(v * f)) / f;
    if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER)
        sqlite3_result_int64(ctx, qint64(r));
    else
        sqlite3_result_double(ctx, r);
}

void floorCeil(sqlite3_context *ctx, sqlite3_value **argv, bool up)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // Integers pass through unchanged.
    if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER) {
        sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]));
        return;
    }
    const double v = up ? std::ceil(sqlite3_value_double(argv[0])) : std::floor(sqlite3_value_double(argv[0]));
    // A result below 9e15 in magnitude is returned as an integer, so floor(-2.5) gives the integer
    // -3. Larger results stay double.
    if (std::fabs(v) < 9e15)
        sqlite3_result_int64(ctx, qint64(v));
    else
        sqlite3_result_double(ctx, v);
}
void floorFn(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    floorCeil(ctx, argv, false);
}
void ceilingFn(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    floorCeil(ctx, argv, true);
}

void powerFn(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // The result is always a double, even for integer operands.
    sqlite3_result_double(ctx, std::pow(sqlite3_value_double(argv[0]), sqlite3_value_double(argv[1])));
}

// ISNUMERIC as SQL Server answers it: a currency sign, a lone sign or point, and thousands
// separators among the integer digits all count as numeric; an exponent needs its digits.
void isnumericFn(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // A number always answers 1, and a blob or NULL answers 0.
    const int t = sqlite3_value_type(argv[0]);
    if (t == SQLITE_INTEGER || t == SQLITE_FLOAT) {
        sqlite3_result_int(ctx, 1);
        return;
    }
    if (t != SQLITE_TEXT) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    static const QRegularExpression numeric(QStringLiteral(
        R"(^\s*[$\x{A3}\x{A5}\x{20AC}\x{FFE5}]?\s*[+-]?\s*[$\x{A3}\x{A5}\x{20AC}\x{FFE5}]?\s*(?:[\d,]*\.?\d*|[\d,]*\d[\d,]*\.?\d*[eEdD][+-]?\d+|\.\d+[eEdD][+-]?\d+)\s*$)"));
    const QString s = textArg(argv[0]);
    // A blank text answers 0 even though the pattern matches it. Examples: "$1,000.5" gives 1, "."
    // gives 1, "1e" gives 0 because its exponent has no digits, and "1d5" gives 1.
    sqlite3_result_int(ctx, !s.trimmed().isEmpty() && numeric.match(s).hasMatch() ? 1 : 0);
}

void randFn(sqlite3_context *ctx, int, sqlite3_value **)
{
    // It is registered as volatile, so each call draws a new value in [0, 1).
    sqlite3_result_double(ctx, QRandomGenerator::global()->generateDouble());
}

void newidFn(sqlite3_context *ctx, int, sqlite3_value **)
{
    char text[GuidTextSize];
    writeNewGuid(text);
    // The GuidTextSize bytes written by writeNewGuid are copied by SQLite before the buffer goes
    // out of scope.
    sqlite3_result_text(ctx, text, int(GuidTextSize), SQLITE_TRANSIENT);
}

void objectIdFn(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // The second argument is optional; a NULL second argument is passed as an empty QString. No id
    // found gives NULL.
    auto id = engineOf(ctx)->objectId(
        textArg(argv[0]), argc > 1 && sqlite3_value_type(argv[1]) != SQLITE_NULL ? textArg(argv[1]) : QString());
    if (id)
        sqlite3_result_int64(ctx, *id);
    else
        sqlite3_result_null(ctx);
}

void colLengthFn(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // NULL is returned when the engine reports no length.
    auto n = engineOf(ctx)->columnLength(textArg(argv[0]), textArg(argv[1]));
    if (n)
        sqlite3_result_int(ctx, *n);
    else
        sqlite3_result_null(ctx);
}

void objidFn(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    sqlite3_result_int64(ctx, objectIdOf(textArg(argv[0]), textArg(argv[1])));
}

void typelengthFn(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // The type text is parsed on every call, without the caches above.
    SqlType t;
    SqlType::parse(textArg(argv[0]), &t);
    int n = 0;
    // Examples: nvarchar(10) gives 20, a negative size gives -1, decimal(18,2) gives 9, int gives
    // 4 and uniqueidentifier gives 16.
    switch (t.kind) {
    case FieldKind::String:
    case FieldKind::Bytes: n = t.size < 0 ? -1 : t.size; break;
    case FieldKind::WideString: n = t.size < 0 ? -1 : t.size * 2; break;
    case FieldKind::Integer:
    case FieldKind::Float: n = t.kind == FieldKind::Integer ? 4 : 8; break;
    case FieldKind::SmallInt: n = 2; break;
    case FieldKind::TinyInt:
    case FieldKind::Boolean: n = 1; break;
    case FieldKind::LargeInt:
    case FieldKind::Currency:
    case FieldKind::DateTime: n = 8; break;
    case FieldKind::Guid: n = 16; break;
    case FieldKind::Bcd: n = t.precision <= 9 ? 5 : t.precision <= 19 ? 9 : t.precision <= 28 ? 13 : 17; break;
    default: n = 16; break;
    }
    sqlite3_result_int(ctx, n);
}

void getvarFn(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    Variable *v = engineOf(ctx)->findVar(textArg(argv[0]));
    if (!v) {
        // An undeclared variable raises error 137, naming the variable as it was written.
        resultError(ctx, 137, QStringLiteral("Must declare the scalar variable \"%1\".").arg(textArg(argv[0])));
        return;
    }
    toSqlite(ctx, v->value);
}

void setvarFn(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    Engine *e = engineOf(ctx);
    Variable *v = e->findVar(textArg(argv[0]));
    if (!v) {
        resultError(ctx, 137, QStringLiteral("Must declare the scalar variable \"%1\".").arg(textArg(argv[0])));
        return;
    }
    // The call yields NULL; its effect is the assignment, made once for each row on which SQLite
    // evaluates it.
    v->value = fromSqlite(argv[1]); // converted to the variable's type in the SQL already
    sqlite3_result_null(ctx);
}

// The DEFAULT of an identity column: the next value of the table the running INSERT fills.
void identityNextFn(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    Engine *e = engineOf(ctx);
    // identityTarget names the table that the running INSERT fills; with it empty, the DEFAULT was
    // evaluated outside such an INSERT.
    if (!e || e->identityTarget.isEmpty()) {
        resultError(ctx, 50000, QStringLiteral("An IDENTITY value was asked for outside an INSERT of this server."));
        return;
    }
    // Both arguments are passed through with the target, and the counter's answer becomes the
    // column value.
    sqlite3_result_int64(
        ctx, IdentityCounters::next(e->identityTarget, sqlite3_value_int64(argv[0]), sqlite3_value_int64(argv[1])));
}

void subqueryRowsFn(sqlite3_context *ctx, int, sqlite3_value **)
{
    // Always raises error 512. The translated SQL calls it where a scalar subquery yields more
    // than one row.
    resultError(
        ctx, 512,
        QStringLiteral(
            "Subquery returned more than 1 value. This is not permitted when the subquery follows =, !=, <, <= , >, >= or when the subquery is used as an expression."));
}

void nullViolationFn(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // argv[0] is the column name and argv[1] the table name in the message.
    resultError(
        ctx, 515,
        QStringLiteral(
            "Cannot insert the value NULL into column '%1', table '%2'; column does not allow nulls. UPDATE fails.")
            .arg(textArg(argv[0]), textArg(argv[1])));
}

void udfFn(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    Engine *e = engineOf(ctx);
    ObjectName n;
    // argv[0] is the database and argv[1] the function name; the rest are the call's arguments, in
    // order.
    n.database = textArg(argv[0]);
    n.name = textArg(argv[1]);
    std::vector<Value> args;
    for (int i = 2; i < argc; ++i)
        args.push_back(fromSqlite(argv[i]));
    // Any EngineError, from the lookup or from running the function, becomes a SQL error instead
    // of escaping through SQLite.
    try {
        auto def = e->findRoutine(n);
        if (!def)
            throw EngineError(208, QStringLiteral("Invalid object name '%1'.").arg(n.name));
        toSqlite(ctx, e->callScalarFunction(*def, args, 0));
    } catch (const EngineError &err) {
        resultError(ctx, err.number, err.message);
    }
}

} // namespace

void registerSqlFunctions(sqlite3 *db, Engine *engine)
{
    // The text, date and exact-number sets are registered before this file's own functions.
    registerTextFunctions(db, engine);
    registerDateFunctions(db, engine);
    registerExactFunctions(db, engine);
    // Deterministic functions may be evaluated once for equal arguments within a statement. Those
    // reading the clock, the random source, variables or the catalogue are volatile, so they are
    // called again each time.
    const int det = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    const int vol = SQLITE_UTF8;
    struct F {
        const char *name;
        int argc;
        int flags;
        void (*fn)(sqlite3_context *, int, sqlite3_value **);
    };
    // tsql_round and tsql_object_id are registered twice, once for each argument count. tsql_udf
    // uses -1 to accept any count.
    const F fns[] = {
        {"tsql_convert", 5, det, convertFn},
        {"tsql_add", 2, det, addFn},
        {"tsql_div", 3, det, divFn},
        {"tsql_bitxor", 2, det, bitxorFn},
        {"tsql_round", 2, det, roundFn},
        {"tsql_round", 3, det, roundFn},
        {"tsql_floor", 1, det, floorFn},
        {"tsql_ceiling", 1, det, ceilingFn},
        {"tsql_power", 2, det, powerFn},
        {"tsql_isnumeric", 1, det, isnumericFn},
        {"tsql_rand", 0, vol, randFn},
        {"tsql_newid", 0, vol, newidFn},
        {"tsql_object_id", 1, vol, objectIdFn},
        {"tsql_object_id", 2, vol, objectIdFn},
        {"tsql_col_length", 2, vol, colLengthFn},
        {"tsql_objid", 2, det, objidFn},
        {"tsql_typelength", 1, det, typelengthFn},
        {"tsql_getvar", 1, vol, getvarFn},
        {"tsql_setvar", 2, vol, setvarFn},
        {"tsql_udf", -1, vol, udfFn},
        {"tsql_null_violation", 2, vol, nullViolationFn},
        {"tsql_subquery_rows", 0, vol, subqueryRowsFn},
        {"tsql_identity_next", 2, vol, identityNextFn},
    };
    // The engine is passed as the user data that engineOf reads back.
    for (const F &f : fns)
        sqlite3_create_function_v2(db, f.name, f.argc, f.flags, engine, f.fn, nullptr, nullptr, nullptr);
}

} // namespace appserver::tsql
