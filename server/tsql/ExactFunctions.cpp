// SQLite functions of exact arithmetic: decimal and money operators with SQL Server's result
// types, comparisons across scales, ROUND/FLOOR/CEILING of decimals, and the overflow check of
// integer arithmetic.
#include "tsql/Convert.h"
#include "tsql/Decimal.h"
#include "tsql/SqlFunctionsImpl.h"

#include <cstdint>
#include <cmath>

namespace appserver::tsql {

void resultScaled(sqlite3_context *ctx, Int128 v, const SqlType &t)
{
    if (isWide(t)) {
        unsigned char b[16];
        putWideBytes(v, b);
        sqlite3_result_blob(ctx, b, 16, SQLITE_TRANSIENT);
    } else {
        sqlite3_result_int64(ctx, qint64(v));
    }
}

namespace {

bool integerKind(FieldKind k, Int128 n, bool *fits)
{
    switch (k) {
    case FieldKind::TinyInt: *fits = n >= 0 && n <= 255; return true;
    case FieldKind::SmallInt: *fits = n >= -32768 && n <= 32767; return true;
    case FieldKind::Integer: *fits = n >= INT32_MIN && n <= INT32_MAX; return true;
    case FieldKind::LargeInt: *fits = n >= INT64_MIN && n <= INT64_MAX; return true;
    default: return false;
    }
}

} // namespace

namespace {

// convertNumberDirect's work once the scaled value is read.
bool convertScaledDirect(sqlite3_context *ctx, Int128 n, const SqlType &from, const SqlType &to)
{
    bool fits = false;
    const int scale = isExactKind(from) ? shapeOf(from).scale : 0;
    if (to.kind != FieldKind::Bcd) {
        // An integer type takes the whole part, cut toward zero.
        n = rescale(n, scale, 0, true);
        integerKind(to.kind, n, &fits);
        if (!fits)
            return false;
        sqlite3_result_int64(ctx, qint64(n));
        return true;
    }
    if (scale < to.scale && !fitsPrecision(n, kMaxPrecision - (to.scale - scale)))
        return false;
    n = rescale(n, scale, to.scale);
    if (!fitsPrecision(n, to.precision))
        return false;
    resultScaled(ctx, n, to);
    return true;
}

} // namespace

bool convertNumberDirect(sqlite3_context *ctx, sqlite3_value *v, const SqlType &from, const SqlType &to)
{
    bool fits = false;
    if (to.kind != FieldKind::Bcd && !integerKind(to.kind, 0, &fits))
        return false;
    // What convertValue reads as a scaled number: an integer of any type (an exact type's scale),
    // or the 16 bytes of a wide decimal.
    const int kind = sqlite3_value_type(v);
    const bool exact = isExactKind(from);
    if (kind != SQLITE_INTEGER && !(exact && kind == SQLITE_BLOB && sqlite3_value_bytes(v) == 16))
        return false;
    if (from.kind == FieldKind::DateTime)
        return false;
    Int128 n = 0;
    if (!decodeScaled(v, from, &n))
        return false;
    return convertScaledDirect(ctx, n, from, to);
}

namespace {

bool anyNull(sqlite3_value **argv, std::initializer_list<int> which)
{
    for (int i : which)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL)
            return true;
    return false;
}

void overflow(sqlite3_context *ctx, const SqlType &t)
{
    resultError(ctx, 8115,
                QStringLiteral("Arithmetic overflow error converting expression to data type %1.")
                    .arg(t.kind == FieldKind::Bcd ? QStringLiteral("numeric") : t.name().section(u'(', 0, 0)));
}

// tsql_exact's work over the types of a, b and the result: false where the result is NULL or an
// error, both reported.
bool exactResult(sqlite3_context *ctx, sqlite3_value **argv, const SqlType &ta, const SqlType &tb, const SqlType &tr,
                 Int128 *r)
{
    if (anyNull(argv, {1, 3})) {
        sqlite3_result_null(ctx);
        return false;
    }
    const QChar op = QChar(sqlite3_value_text(argv[0])[0]);
    Int128 a = 0, b = 0;
    if (!decodeScaled(argv[1], ta, &a) || !decodeScaled(argv[3], tb, &b)) {
        resultError(ctx, 8114, QStringLiteral("Error converting data type varchar to numeric."));
        return false;
    }
    bool divByZero = false;
    if (!exactArithmetic(op, a, shapeOf(ta).scale, b, shapeOf(tb).scale, tr, r, &divByZero)) {
        if (divByZero)
            resultError(ctx, 8134, QStringLiteral("Divide by zero error encountered."));
        else
            overflow(ctx, tr);
        return false;
    }
    return true;
}

// tsql_exact(op, a, a's type, b, b's type, result type)
void exactFn(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    SqlType types[3];
    typeArgs(ctx, argv, {2, 4, 5}, types);
    Int128 r = 0;
    if (exactResult(ctx, argv, types[0], types[1], types[2], &r))
        resultScaled(ctx, r, types[2]);
}

// tsql_exact_as(op, a, a's type, b, b's type, result type, type, store): tsql_exact's result
// converted as tsql_convert(…, type, -1, result type, store) converts it, in one call a row.
void exactAsFn(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    SqlType types[4];
    typeArgs(ctx, argv, {2, 4, 5, 6}, types);
    const SqlType &tr = types[2], &to = types[3];
    Int128 r = 0;
    if (!exactResult(ctx, argv, types[0], types[1], tr, &r))
        return;
    bool fits = false;
    if ((to.kind == FieldKind::Bcd || integerKind(to.kind, 0, &fits)) && convertScaledDirect(ctx, r, tr, to))
        return;
    // Anything else as the plain conversion reads the result in the form tsql_exact gives it.
    Value in;
    if (isWide(tr)) {
        unsigned char b[16];
        putWideBytes(r, b);
        in = Value(QByteArray(reinterpret_cast<const char *>(b), 16));
    } else {
        in = Value(qint64(r));
    }
    const ConvertMode mode = sqlite3_value_int(argv[7]) != 0 ? ConvertMode::Store : ConvertMode::Convert;
    Value out;
    ConvertError err;
    if (!convertValue(in, tr, to, -1, mode, &out, &err)) {
        resultError(ctx, err.number, err.message);
        return;
    }
    toSqlite(ctx, out);
}

// tsql_exact_cmp(a, a's type, b, b's type): -1, 0 or 1.
void exactCmpFn(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (anyNull(argv, {0, 2})) {
        sqlite3_result_null(ctx);
        return;
    }
    SqlType types[2];
    typeArgs(ctx, argv, {1, 3}, types);
    const SqlType &ta = types[0], &tb = types[1];
    Int128 a = 0, b = 0;
    if (!decodeScaled(argv[0], ta, &a) || !decodeScaled(argv[2], tb, &b)) {
        resultError(ctx, 8114, QStringLiteral("Error converting data type varchar to numeric."));
        return;
    }
    const int sa = shapeOf(ta).scale, sb = shapeOf(tb).scale;
    // Compare at the larger scale; a value too large to scale up is larger than any other.
    const int s = std::max(sa, sb);
    Int128 x = 0, y = 0;
    const bool okA = !__builtin_mul_overflow(a, pow10i(s - sa), &x);
    const bool okB = !__builtin_mul_overflow(b, pow10i(s - sb), &y);
    // Beyond the range at the common scale: the extreme on its side.
    constexpr Int128 most = Int128(~(static_cast<unsigned __int128>(1) << 127));
    if (!okA)
        x = a < 0 ? -most - 1 : most;
    if (!okB)
        y = b < 0 ? -most - 1 : most;
    sqlite3_result_int(ctx, x < y ? -1 : x > y ? 1 : 0);
}

// tsql_exact_round(v, type, digits, truncate): ROUND of a decimal or money keeps its type.
void exactRoundFn(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (anyNull(argv, {0, 2})) {
        sqlite3_result_null(ctx);
        return;
    }
    const SqlType &t = typeArg(ctx, argv, 1);
    const int digits = sqlite3_value_int(argv[2]);
    const bool truncate = argc > 3 && sqlite3_value_int(argv[3]) != 0;
    Int128 v = 0;
    if (!decodeScaled(argv[0], t, &v)) {
        sqlite3_result_null(ctx);
        return;
    }
    const int scale = shapeOf(t).scale;
    if (digits < scale) {
        const int cut = scale - digits;
        if (cut > kMaxPrecision)
            v = 0;
        else
            v = rescale(rescale(v, scale, digits, truncate), digits, scale);
        if (t.kind == FieldKind::Bcd && !fitsPrecision(v, t.precision)) {
            overflow(ctx, t);
            return;
        }
    }
    resultScaled(ctx, v, t);
}

// tsql_exact_floor(v, type, up): FLOOR/CEILING, scale 0 of the same precision.
void exactFloorFn(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (anyNull(argv, {0})) {
        sqlite3_result_null(ctx);
        return;
    }
    const SqlType &t = typeArg(ctx, argv, 1);
    const bool up = sqlite3_value_int(argv[2]) != 0;
    Int128 v = 0;
    if (!decodeScaled(argv[0], t, &v)) {
        sqlite3_result_null(ctx);
        return;
    }
    const int scale = shapeOf(t).scale;
    const Int128 f = pow10i(scale);
    Int128 q = v / f;
    if (v % f != 0 && (up ? v > 0 : v < 0))
        q += up ? 1 : -1;
    SqlType out = t;
    if (out.kind == FieldKind::Bcd)
        out.scale = 0;
    else
        q *= f; // money keeps its four decimals
    resultScaled(ctx, q, out);
}

// tsql_int_check(v, type): the result of integer arithmetic, checked against its type's range.
void intCheckFn(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const int kind = sqlite3_value_type(argv[0]);
    if (kind == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const SqlType &t = typeArg(ctx, argv, 1);
    if (kind == SQLITE_INTEGER) {
        const qint64 v = sqlite3_value_int64(argv[0]);
        bool ok = true;
        switch (t.kind) {
        case FieldKind::TinyInt: ok = v >= 0 && v <= 255; break;
        case FieldKind::SmallInt: ok = v >= -32768 && v <= 32767; break;
        case FieldKind::Integer: ok = v >= INT32_MIN && v <= INT32_MAX; break;
        default: break;
        }
        if (ok) {
            sqlite3_result_int64(ctx, v);
            return;
        }
    } else if (kind != SQLITE_FLOAT) {
        sqlite3_result_value(ctx, argv[0]);
        return;
    }
    overflow(ctx, t); // a REAL here is SQLite's answer to a 64-bit overflow
}

// tsql_exact_sum step/final for wide decimals: a 128-bit sum.
// SQLite's aggregate memory is only 8-byte aligned, so the 128-bit total is kept in two halves.
struct WideSum {
    std::uint64_t low = 0;
    std::int64_t high = 0;
    Int128 get() const { return Int128((static_cast<unsigned __int128>(std::uint64_t(high)) << 64) | low); }
    void set(Int128 v)
    {
        low = std::uint64_t(v);
        high = std::int64_t(v >> 64);
    }
    bool any = false;
    bool overflowed = false;
};

void wideSumStep(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    auto *s = static_cast<WideSum *>(sqlite3_aggregate_context(ctx, sizeof(WideSum)));
    if (!s || sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return;
    const SqlType &t = typeArg(ctx, argv, 1);
    Int128 v = 0;
    if (!decodeScaled(argv[0], t, &v))
        return;
    Int128 total = 0;
    if (__builtin_add_overflow(s->get(), v, &total))
        s->overflowed = true;
    else
        s->set(total);
    s->any = true;
}

void wideSumFinal(sqlite3_context *ctx)
{
    auto *s = static_cast<WideSum *>(sqlite3_aggregate_context(ctx, 0));
    if (!s || !s->any) {
        sqlite3_result_null(ctx);
        return;
    }
    const SqlType wide = SqlType::of(FieldKind::Bcd, 0, kMaxPrecision, 0);
    if (s->overflowed || !fitsPrecision(s->get(), kMaxPrecision)) {
        overflow(ctx, wide);
        return;
    }
    resultScaled(ctx, s->get(), wide);
}

} // namespace

void registerExactFunctions(sqlite3 *db, Engine *engine)
{
    const int det = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function_v2(db, "tsql_exact", 6, det, engine, exactFn, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "tsql_exact_as", 8, det, engine, exactAsFn, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "tsql_exact_cmp", 4, det, engine, exactCmpFn, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "tsql_exact_round", 3, det, engine, exactRoundFn, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "tsql_exact_round", 4, det, engine, exactRoundFn, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "tsql_exact_floor", 3, det, engine, exactFloorFn, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "tsql_int_check", 2, det, engine, intCheckFn, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "tsql_exact_sum", 2, det, engine, nullptr, wideSumStep, wideSumFinal, nullptr);
}

} // namespace appserver::tsql
