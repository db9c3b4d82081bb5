// Translator: built-in functions and calls of stored scalar functions.
#include "tsql/Parser.h"
#include "tsql/Translator.h"

#include <QHash>

namespace appserver::tsql {

namespace {

// Throws error 174 when the call's argument count lies outside lo..hi inclusive. The message names
// the function in lower case; for example argCount(e, 2, 3) with four arguments reports "requires
// 2 to 3 argument(s)", while lo == hi reports a single number.
void argCount(const Expr &e, size_t lo, size_t hi)
{
    if (e.args.size() < lo || e.args.size() > hi)
        throw EngineError(174,
                          QStringLiteral("The %1 function requires %2 argument(s).")
                              .arg(e.parts.last().toLower())
                              .arg(lo == hi ? QString::number(lo) : QStringLiteral("%1 to %2").arg(lo).arg(hi)),
                          e.line);
}

// One call of a built-in or stored function being translated: its arguments on demand, and one
// builder per function (or family of functions), found by name in builders().
struct FnCall {
    // The translator that owns this call; every argument is translated through it when requested.
    Translator &t;
    const Expr &e;
    const Scope &scope;
    // Set from the last name part by Translator::function; builders that serve several functions
    // compare it to choose a branch.
    QString name; // upper case
    Engine &e_;
    // The result being built; call() and the builders fill its sql and type, then return a copy.
    TExpr r;
    // Result types shared by many builders: Integer for counts, positions and flags, and DateTime
    // for date results.
    const SqlType intType = SqlType::of(FieldKind::Integer);
    const SqlType dtType = SqlType::of(FieldKind::DateTime);

    // Translates argument i again on each call, without checking the index; builders call argCount
    // first so that i is in range.
    TExpr arg(size_t i) { return t.expr(*e.args[i], scope); }
    // A text argument: numbers and other kinds converted to a text first.
    TExpr textArg(size_t i)
    {
        TExpr a = arg(i);
        // Text arguments, unknown-typed arguments and a bare NULL pass through unchanged. Anything
        // else is converted to a String of size 8000, or to a WideString of that size when its
        // kind is already wide.
        if (!a.type.isText() && !a.type.isUnknown() && !a.nullLiteral) {
            SqlType ty =
                SqlType::of(a.type.kind == FieldKind::WideString ? FieldKind::WideString : FieldKind::String, 8000);
            a.sql = t.convertSql(a, ty, false);
            a.type = ty;
        }
        return a;
    }
    // A number argument of a function computed in floating point.
    TExpr floatArg(size_t i)
    {
        TExpr a = arg(i);
        // Only exact kinds are converted to Float; floating and other kinds pass through as they
        // are.
        if (isExactKind(a.type)) {
            a.sql = t.convertSql(a, SqlType::of(FieldKind::Float), false);
            a.type = SqlType::of(FieldKind::Float);
        }
        return a;
    }
    // Builds fn(a,b,…) by joining the translated SQL with commas. For example, call("abs", {"x"},
    // t) gives abs(x) with type t.
    TExpr call(const QString &fn, const QStringList &args, const SqlType &type)
    {
        r.sql = fn + u'(' + args.join(u',') + u')';
        r.type = type;
        return r;
    }
    // Short forwards to the translator, so builders can use them without writing t.
    QString convertSql(const TExpr &x, const SqlType &to, bool store) { return t.convertSql(x, to, store); }
    QString textCompareSql(const QString &sql) { return t.textCompareSql(sql); }
    TExpr comparison(const QString &op, TExpr a, TExpr b, int line) { return t.comparison(op, a, b, line); }

    TExpr storedFunction();
    TExpr count();
    TExpr sumAvgMinMax();
    TExpr unsupportedAggregate();
    TExpr isnull();
    TExpr coalesce();
    TExpr nullif();
    TExpr getdate();
    TExpr getutcdate();
    TExpr dateadd();
    TExpr datediff();
    TExpr datename();
    TExpr datepart();
    TExpr yearMonthDay();
    TExpr isdate();
    TExpr lenDatalength();
    TExpr leftRight();
    TExpr substring();
    TExpr charindex();
    TExpr patindex();
    TExpr replace();
    TExpr upperLower();
    TExpr trim();
    TExpr str();
    TExpr charNchar();
    TExpr ascii();
    TExpr space();
    TExpr replicate();
    TExpr stuff();
    TExpr reverse();
    TExpr concat();
    TExpr abs();
    TExpr round();
    TExpr floorCeiling();
    TExpr sign();
    TExpr power();
    TExpr sqrt();
    TExpr isnumeric();
    TExpr rand();
    TExpr newid();
    TExpr objectId();
    TExpr dbName();
    TExpr colLength();
    TExpr userName();
    TExpr scopeIdentity();
};

using Builder = TExpr (FnCall::*)();

// A stored scalar function: dbo.f(…), [db].dbo.f(…)
TExpr FnCall::storedFunction()
{
    // A stored scalar function: dbo.f(…), [db].dbo.f(…)
    ObjectName on;
    // The function name is the last part. With three or more parts, the third from the end is the
    // database, so [db].dbo.f looks in db while dbo.f leaves the database to findRoutine.
    on.name = e.parts.last();
    if (e.parts.size() >= 3)
        on.database = e.parts[e.parts.size() - 3];
    auto def = e_.findRoutine(on, e.line);
    // A routine that is not found, or one whose kind is not FN (a procedure, for example), is
    // reported as error 4121.
    if (!def || def->kind != QLatin1String("FN"))
        throw EngineError(
            4121,
            QStringLiteral(
                "Cannot find either column \"%1\" or the user-defined function or aggregate \"%2\", or the name is ambiguous.")
                .arg(e.parts.first(), e.parts.join(u'.')),
            e.line);
    // The stored definition is parsed again to learn its parameter types and return type; the
    // first statement is taken as the routine's CREATE.
    std::vector<StmtP> parsed = e_.parseRoutine(def->definition, e.line);
    auto *cr = static_cast<CreateRoutineStmt *>(parsed.front().get());
    // The runtime function receives the routine's database and name first, followed by the call's
    // arguments.
    QStringList args{quoteText(def->database), quoteText(def->name)};
    // Arguments arrive in the parameters' own types, so the function reads them as they are.
    for (size_t i = 0; i < e.args.size(); ++i)
        args << (i < cr->params.size() ? convertSql(arg(i), cr->params[i].type, false) : arg(i).sql);
    // The call's type is the routine's declared return type.
    return call(QStringLiteral("tsql_udf"), args, cr->returnType);
}

// aggregates
TExpr FnCall::count()
{
    // COUNT(*) skips the argument check and gives Integer, for COUNT_BIG(*) as well.
    if (e.star)
        return call(QStringLiteral("count"), {QStringLiteral("*")}, intType);
    argCount(e, 1, 1);
    TExpr a = arg(0);
    // With DISTINCT on text, values go through textCompareSql, so values that are equal under the
    // text comparison count once. Without DISTINCT the raw value is counted.
    QString s = a.type.isText() && e.distinct ? textCompareSql(a.sql) : a.sql;
    // COUNT gives Integer and COUNT_BIG gives LargeInt.
    return call(QStringLiteral("count"), {(e.distinct ? QStringLiteral("DISTINCT ") : QString()) + s},
                name == QLatin1String("COUNT") ? intType : SqlType::of(FieldKind::LargeInt));
}

TExpr FnCall::sumAvgMinMax()
{
    argCount(e, 1, 1);
    TExpr a = arg(0);
    const QString d = e.distinct ? QStringLiteral("DISTINCT ") : QString();
    // MIN and MAX keep the argument's type; text goes through textCompareSql, so ordering follows
    // the text comparison.
    if (name == QLatin1String("MIN") || name == QLatin1String("MAX"))
        return call(name.toLower(), {d + (a.type.isText() ? textCompareSql(a.sql) : a.sql)}, a.type);
    if (a.type.isText())
        throw EngineError(8117,
                          QStringLiteral("Operand data type %1 is invalid for %2 operator.")
                              .arg(a.type.name().section(u'(', 0, 0), name.toLower()),
                          e.line);
    // Tiny and small integers are summed and averaged as Integer; bit is rejected with error 8117,
    // as text is above.
    SqlType t = a.type;
    if (t.kind == FieldKind::Boolean)
        throw EngineError(8117, QStringLiteral("Operand data type bit is invalid for %1 operator.").arg(name.toLower()),
                          e.line);
    if (t.kind == FieldKind::TinyInt || t.kind == FieldKind::SmallInt)
        t = intType;
    // For exact kinds, a wide argument is summed by tsql_exact_sum with its type name, for example
    // tsql_exact_sum(DISTINCT x,'<type>'); all other exact kinds use the plain sum.
    if (isExactKind(t)) {
        // Sums of scaled integers are exact; a decimal's sum is decimal(38, s), stored wide.
        QString sum = isWide(a.type) ? QString(QStringLiteral("tsql_exact_sum(") + d + a.sql + QStringLiteral(",'") +
                                               a.type.name() + QStringLiteral("')"))
                                     : QString(QStringLiteral("sum(") + d + a.sql + u')');
        SqlType sumType = t;
        // A decimal's sum widens to kMaxPrecision and keeps its scale; a narrow decimal's plain
        // sum is converted into that wider type by tsql_convert.
        if (t.kind == FieldKind::Bcd) {
            sumType = SqlType::of(FieldKind::Bcd, 0, kMaxPrecision, t.scale);
            if (!isWide(a.type))
                sum = QStringLiteral("tsql_convert(%1,'%2',-1,'%3',0)").arg(sum, sumType.name(), a.type.name());
        }
        if (name == QLatin1String("SUM")) {
            r.sql = sum;
            r.type = sumType;
            return r;
        }
        // AVG divides the exact sum by count over the same, possibly DISTINCT, expression through
        // tsql_exact. A decimal average has scale of at least 6: decimal(10,2) averages with scale
        // 6 and precision kMaxPrecision. Integer kinds keep their own type.
        SqlType avgType =
            t.kind == FieldKind::Bcd ? SqlType::of(FieldKind::Bcd, 0, kMaxPrecision, std::max(t.scale, 6)) : t;
        r.sql = QStringLiteral("tsql_exact('/',%1,'%2',count(%3),'int','%4')")
                    .arg(sum, sumType.name(), d + a.sql, avgType.name());
        r.type = avgType;
        return r;
    }
    if (name == QLatin1String("SUM")) {
        // An Integer sum that is not handled as exact is wrapped in tsql_int_check with 'int';
        // other kinds use sum directly.
        if (t.kind == FieldKind::Integer)
            return call(QStringLiteral("tsql_int_check"),
                        {QStringLiteral("sum(") + d + a.sql + u')', QStringLiteral("'int'")}, t);
        return call(QStringLiteral("sum"), {d + a.sql}, t);
    }
    // avg over integers can yield a fraction, so it is cast back to INTEGER to match the declared
    // Integer type.
    if (t.isInteger()) {
        r.sql = QStringLiteral("CAST(avg(") + d + a.sql + QStringLiteral(") AS INTEGER)");
        r.type = t;
        return r;
    }
    return call(QStringLiteral("avg"), {d + a.sql}, t);
}

TExpr FnCall::unsupportedAggregate()
{
    // Each aggregate mapped to this builder is rejected with error 195.
    throw EngineError(195, QStringLiteral("The aggregate %1 is not supported.").arg(name), e.line);
}

// null handling
TExpr FnCall::isnull()
{
    argCount(e, 2, 2);
    TExpr a = arg(0), b = arg(1);
    // The result type comes from the first argument, or from the second when the first is unknown
    // or a bare NULL; the second argument is converted to that type.
    SqlType t = a.type.isUnknown() || a.nullLiteral ? b.type : a.type;
    return call(QStringLiteral("ifnull"), {a.sql, convertSql(b, t, false)}, t);
}

TExpr FnCall::coalesce()
{
    // argCount is consulted only when there are fewer than two arguments, so it always throws
    // there, reporting the range 2 to 99.
    if (e.args.size() < 2)
        argCount(e, 2, 99);
    std::vector<TExpr> xs;
    SqlType t;
    for (size_t i = 0; i < e.args.size(); ++i) {
        xs.push_back(arg(i));
        // Bare NULL arguments take no part in the result type; the others are folded pairwise
        // through resultTypeOf, starting from a default SqlType.
        if (!xs.back().nullLiteral)
            t = resultTypeOf(t, xs.back().type);
    }
    QStringList s;
    for (const TExpr &x : xs)
        s << (x.type.kind == t.kind && !isExactKind(t) ? x.sql : convertSql(x, t, false));
    return call(QStringLiteral("coalesce"), s, t);
}

TExpr FnCall::nullif()
{
    argCount(e, 2, 2);
    TExpr a = arg(0), b = arg(1);
    // The equality goes through the translator's comparison, so the same type rules as a = b
    // apply; the result keeps the first argument's type.
    TExpr c = comparison(QStringLiteral("="), a, b, e.line);
    r.sql =
        QStringLiteral("(CASE WHEN ") + c.sql + QStringLiteral(" THEN NULL ELSE ") + a.sql + QStringLiteral(" END)");
    r.type = a.type;
    return r;
}

// dates
TExpr FnCall::getdate()
{
    // SYSDATETIME and CURRENT_TIMESTAMP share this builder, so all three give DateTime.
    return call(QStringLiteral("tsql_getdate"), {}, dtType);
}

TExpr FnCall::getutcdate()
{
    return call(QStringLiteral("tsql_getutcdate"), {}, dtType);
}

TExpr FnCall::dateadd()
{
    argCount(e, 3, 3);
    // The date part is passed as the quoted source text of the first argument, not translated; the
    // number is converted to Float when its kind is exact.
    return call(QStringLiteral("tsql_dateadd"), {quoteText(e.args[0]->text), floatArg(1).sql, arg(2).sql}, dtType);
}

TExpr FnCall::datediff()
{
    argCount(e, 3, 3);
    // The date part comes from the source text; both dates are passed as translated, without
    // conversion.
    return call(QStringLiteral("tsql_datediff"), {quoteText(e.args[0]->text), arg(1).sql, arg(2).sql}, intType);
}

TExpr FnCall::datename()
{
    argCount(e, 2, 2);
    // The name of a date part is returned as a WideString of size 30.
    return call(QStringLiteral("tsql_datename"), {quoteText(e.args[0]->text), arg(1).sql},
                SqlType::of(FieldKind::WideString, 30));
}

TExpr FnCall::datepart()
{
    argCount(e, 2, 2);
    return call(QStringLiteral("tsql_datepart"), {quoteText(e.args[0]->text), arg(1).sql}, intType);
}

TExpr FnCall::yearMonthDay()
{
    argCount(e, 1, 1);
    // YEAR, MONTH and DAY reuse tsql_datepart with the lower-cased function name as the part; for
    // example, MONTH(d) becomes tsql_datepart('month',d).
    return call(QStringLiteral("tsql_datepart"), {quoteText(name.toLower()), arg(0).sql}, intType);
}

TExpr FnCall::isdate()
{
    argCount(e, 1, 1);
    return call(QStringLiteral("tsql_isdate"), {arg(0).sql}, intType);
}

// strings
TExpr FnCall::lenDatalength()
{
    argCount(e, 1, 1);
    TExpr a = arg(0);
    // DATALENGTH passes the untouched argument together with its type name. LEN goes through
    // textArg, so a number is measured as its text.
    if (name == QLatin1String("DATALENGTH"))
        return call(QStringLiteral("tsql_datalength"), {a.sql, quoteText(a.type.name())}, intType);
    return call(QStringLiteral("tsql_len"), {textArg(0).sql}, intType);
}

TExpr FnCall::leftRight()
{
    argCount(e, 2, 2);
    TExpr a = textArg(0);
    // The result keeps the text argument's type, size included.
    return call(name == QLatin1String("LEFT") ? QStringLiteral("tsql_left") : QStringLiteral("tsql_right"),
                {a.sql, arg(1).sql}, a.type);
}

TExpr FnCall::substring()
{
    argCount(e, 3, 3);
    TExpr a = textArg(0);
    return call(QStringLiteral("tsql_substring"), {a.sql, arg(1).sql, arg(2).sql}, a.type);
}

TExpr FnCall::charindex()
{
    argCount(e, 2, 3);
    // The optional third argument, the start position, is appended only when it is given.
    QStringList s{textArg(0).sql, textArg(1).sql};
    if (e.args.size() == 3)
        s << arg(2).sql;
    return call(QStringLiteral("tsql_charindex"), s, intType);
}

TExpr FnCall::patindex()
{
    argCount(e, 2, 2);
    return call(QStringLiteral("tsql_patindex"), {textArg(0).sql, textArg(1).sql}, intType);
}

TExpr FnCall::replace()
{
    argCount(e, 3, 3);
    TExpr a = textArg(0);
    SqlType t = a.type;
    // A sized result is widened to 8000 because replacement can lengthen the text; a negative size
    // is kept.
    if (t.size >= 0)
        t.size = 8000;
    return call(QStringLiteral("tsql_replace"), {a.sql, textArg(1).sql, textArg(2).sql}, t);
}

TExpr FnCall::upperLower()
{
    argCount(e, 1, 1);
    TExpr a = textArg(0);
    return call(name == QLatin1String("UPPER") ? QStringLiteral("tsql_upper") : QStringLiteral("tsql_lower"), {a.sql},
                a.type);
}

TExpr FnCall::trim()
{
    argCount(e, 1, 1);
    TExpr a = textArg(0);
    // LTRIM and RTRIM map to ltrim and rtrim, with a single space as the character to strip.
    return call(name.toLower(), {a.sql, QStringLiteral("' '")}, a.type);
}

TExpr FnCall::str()
{
    argCount(e, 1, 3);
    QStringList s{floatArg(0).sql};
    // The result length is 10 by default. Only an integer literal as the second argument changes
    // it: STR(x, 6) gives a String of size 6, while STR(x, @n) stays at 10.
    int len = 10;
    if (e.args.size() > 1) {
        s << arg(1).sql;
        if (e.args[1]->kind == EK::Int)
            len = e.args[1]->text.toInt();
    }
    if (e.args.size() > 2)
        s << arg(2).sql;
    return call(QStringLiteral("tsql_str"), s, SqlType::of(FieldKind::String, len));
}

TExpr FnCall::charNchar()
{
    argCount(e, 1, 1);
    // CHAR and NCHAR both call char and differ only in the result kind, each of size 1.
    return call(QStringLiteral("char"), {arg(0).sql},
                SqlType::of(name == QLatin1String("CHAR") ? FieldKind::String : FieldKind::WideString, 1));
}

TExpr FnCall::ascii()
{
    argCount(e, 1, 1);
    // ASCII and UNICODE both map to unicode over the argument as text.
    return call(QStringLiteral("unicode"), {textArg(0).sql}, intType);
}

TExpr FnCall::space()
{
    argCount(e, 1, 1);
    // SPACE(n) is a replicate of one space, passing 'varchar(8000)' as the type name in the same
    // slot that REPLICATE fills when it cuts.
    return call(QStringLiteral("tsql_replicate"),
                {QStringLiteral("' '"), arg(0).sql, QStringLiteral("'varchar(8000)'")},
                SqlType::of(FieldKind::String, 8000));
}

TExpr FnCall::replicate()
{
    argCount(e, 2, 2);
    TExpr a = textArg(0);
    SqlType t = a.type;
    // The result is never fixed length; sized wide texts are set to 4000 and sized narrow texts to
    // 8000.
    t.fixed = false;
    if (t.kind == FieldKind::WideString && t.size >= 0)
        t.size = 4000;
    else if (t.kind == FieldKind::String && t.size >= 0)
        t.size = 8000;
    // Unsized, memo and unknown types pass '' in place of a type name; the others pass the name of
    // the adjusted type.
    const bool uncut = t.size < 0 || t.kind == FieldKind::Memo || t.kind == FieldKind::WideMemo || t.isUnknown();
    return call(QStringLiteral("tsql_replicate"),
                {a.sql, arg(1).sql, uncut ? QStringLiteral("''") : quoteText(t.name())}, t);
}

TExpr FnCall::stuff()
{
    argCount(e, 4, 4);
    TExpr a = textArg(0);
    SqlType t = a.type;
    // STUFF clears the fixed flag but keeps the first argument's size.
    t.fixed = false;
    return call(QStringLiteral("tsql_stuff"), {a.sql, arg(1).sql, arg(2).sql, textArg(3).sql}, t);
}

TExpr FnCall::reverse()
{
    argCount(e, 1, 1);
    TExpr a = textArg(0);
    return call(QStringLiteral("tsql_reverse"), {a.sql}, a.type);
}

TExpr FnCall::concat()
{
    QStringList s;
    for (size_t i = 0; i < e.args.size(); ++i)
        s << QStringLiteral("ifnull(") + textArg(i).sql + QStringLiteral(",'')");
    r.sql = u'(' + s.join(QStringLiteral(" || ")) + u')';
    r.type = SqlType::of(FieldKind::WideString, 4000);
    return r;
}

// numbers
TExpr FnCall::abs()
{
    argCount(e, 1, 1);
    TExpr a = arg(0);
    // A wide exact value is multiplied through tsql_exact by -1 or 1, chosen by comparing it with
    // 0 through tsql_exact_cmp, so the result keeps the argument's type name.
    if (isWide(a.type))
        return call(QStringLiteral("tsql_exact"),
                    {QStringLiteral("'*'"), a.sql, quoteText(a.type.name()),
                     QStringLiteral("(CASE WHEN tsql_exact_cmp(%1,'%2',0,'int') < 0 THEN -1 ELSE 1 END)")
                         .arg(a.sql, a.type.name()),
                     QStringLiteral("'int'"), quoteText(a.type.name())},
                    a.type);
    return call(QStringLiteral("abs"), {a.sql}, a.type);
}

TExpr FnCall::round()
{
    argCount(e, 2, 3);
    TExpr a = arg(0);
    // Exact kinds go through tsql_exact_round with their type name. In both paths the optional
    // third argument is appended only when given, and the input type is kept.
    if (isExactKind(a.type)) {
        QStringList s{a.sql, quoteText(a.type.name()), arg(1).sql};
        if (e.args.size() == 3)
            s << arg(2).sql;
        return call(QStringLiteral("tsql_exact_round"), s, a.type);
    }
    QStringList s{a.sql, arg(1).sql};
    if (e.args.size() == 3)
        s << arg(2).sql;
    return call(QStringLiteral("tsql_round"), s, a.type);
}

TExpr FnCall::floorCeiling()
{
    argCount(e, 1, 1);
    TExpr a = arg(0);
    SqlType t = a.type;
    if (isExactKind(t)) {
        // A decimal's floor or ceiling has scale 0 and keeps its precision; the flag 0 selects
        // floor and 1 selects ceiling.
        if (t.kind == FieldKind::Bcd)
            t.scale = 0;
        return call(QStringLiteral("tsql_exact_floor"),
                    {a.sql, quoteText(a.type.name()),
                     name == QLatin1String("FLOOR") ? QStringLiteral("0") : QStringLiteral("1")},
                    t);
    }
    return call(name == QLatin1String("FLOOR") ? QStringLiteral("tsql_floor") : QStringLiteral("tsql_ceiling"), {a.sql},
                t);
}

TExpr FnCall::sign()
{
    argCount(e, 1, 1);
    TExpr a = arg(0);
    // For exact kinds the sign is the Integer result of comparing with 0 through tsql_exact_cmp;
    // other kinds use sign and keep their own type.
    if (isExactKind(a.type))
        return call(QStringLiteral("tsql_exact_cmp"),
                    {a.sql, quoteText(a.type.name()), QStringLiteral("0"), QStringLiteral("'int'")}, intType);
    return call(QStringLiteral("sign"), {a.sql}, a.type);
}

TExpr FnCall::power()
{
    argCount(e, 2, 2);
    TExpr a = arg(0);
    // A non-exact base keeps its type, and only the exponent is converted to Float.
    if (!isExactKind(a.type))
        return call(QStringLiteral("tsql_power"), {a.sql, floatArg(1).sql}, a.type);
    // POWER of a decimal is a decimal(38, s), computed in floating point as SQL Server does.
    const SqlType t =
        a.type.kind == FieldKind::Bcd ? SqlType::of(FieldKind::Bcd, 0, kMaxPrecision, a.type.scale) : a.type;
    // The floating power is converted back through tsql_convert from 'float', so POWER on an exact
    // integer kind returns that same kind.
    return call(QStringLiteral("tsql_convert"),
                {QStringLiteral("tsql_power(") + floatArg(0).sql + u',' + floatArg(1).sql + u')', quoteText(t.name()),
                 QStringLiteral("-1"), QStringLiteral("'float'"), QStringLiteral("0")},
                t);
}

TExpr FnCall::sqrt()
{
    argCount(e, 1, 1);
    // SQRT is tsql_power with exponent 0.5 and always gives Float.
    return call(QStringLiteral("tsql_power"), {floatArg(0).sql, QStringLiteral("0.5")}, SqlType::of(FieldKind::Float));
}

TExpr FnCall::isnumeric()
{
    argCount(e, 1, 1);
    TExpr a = arg(0);
    // A numeric-typed argument needs no runtime check: the answer is 0 for NULL and 1 otherwise.
    if (a.type.isNumeric()) {
        r.sql = QStringLiteral("(CASE WHEN ") + a.sql + QStringLiteral(" IS NULL THEN 0 ELSE 1 END)");
        r.type = intType;
        return r;
    }
    return call(QStringLiteral("tsql_isnumeric"), {a.sql}, intType);
}

TExpr FnCall::rand()
{
    return call(QStringLiteral("tsql_rand"), {}, SqlType::of(FieldKind::Float));
}

// identity and catalogue
TExpr FnCall::newid()
{
    return call(QStringLiteral("tsql_newid"), {}, SqlType::of(FieldKind::Guid));
}

TExpr FnCall::objectId()
{
    argCount(e, 1, 2);
    // The optional second argument is passed as text alongside the name.
    if (e.args.size() == 2)
        return call(QStringLiteral("tsql_object_id"), {textArg(0).sql, textArg(1).sql}, intType);
    return call(QStringLiteral("tsql_object_id"), {textArg(0).sql}, intType);
}

TExpr FnCall::dbName()
{
    // DB_NAME ignores its arguments and writes the current database name into the SQL as a quoted
    // literal.
    r.sql = quoteText(e_.currentDb);
    r.type = SqlType::of(FieldKind::WideString, 128);
    return r;
}

TExpr FnCall::userName()
{
    // Each name mapped here, including HOST_NAME and APP_NAME, translates to the literal 'dbo' as
    // a WideString of size 128.
    r.sql = QStringLiteral("'dbo'");
    r.type = SqlType::of(FieldKind::WideString, 128);
    return r;
}

TExpr FnCall::scopeIdentity()
{
    e_.translationNotReusable(); // the value is written into the SQL
    // IDENT_CURRENT shares this builder and ignores its argument; both give the engine's last
    // identity as a numeric literal, typed Bcd with precision 38 and scale 0.
    r.sql = QString::number(e_.lastIdentity);
    r.type = SqlType::of(FieldKind::Bcd, 0, 38, 0);
    return r;
}

TExpr FnCall::colLength()
{
    argCount(e, 2, 2);
    // Both arguments go to tsql_col_length as text, and the result is SmallInt.
    return call(QStringLiteral("tsql_col_length"), {textArg(0).sql, textArg(1).sql}, SqlType::of(FieldKind::SmallInt));
}

const QHash<QString, Builder> &builders()
{
    // Built once on first use. Keys are upper case to match FnCall::name, so a call is found
    // whatever its spelling's case; several names share one builder, which tells them apart by
    // name.
    static const QHash<QString, Builder> table = {
        {QStringLiteral("COUNT"), &FnCall::count},
        {QStringLiteral("COUNT_BIG"), &FnCall::count},
        {QStringLiteral("SUM"), &FnCall::sumAvgMinMax},
        {QStringLiteral("AVG"), &FnCall::sumAvgMinMax},
        {QStringLiteral("MIN"), &FnCall::sumAvgMinMax},
        {QStringLiteral("MAX"), &FnCall::sumAvgMinMax},
        {QStringLiteral("STDEV"), &FnCall::unsupportedAggregate},
        {QStringLiteral("VAR"), &FnCall::unsupportedAggregate},
        {QStringLiteral("CHECKSUM_AGG"), &FnCall::unsupportedAggregate},
        {QStringLiteral("STRING_AGG"), &FnCall::unsupportedAggregate},
        {QStringLiteral("GROUPING"), &FnCall::unsupportedAggregate},
        {QStringLiteral("ISNULL"), &FnCall::isnull},
        {QStringLiteral("COALESCE"), &FnCall::coalesce},
        {QStringLiteral("NULLIF"), &FnCall::nullif},
        {QStringLiteral("GETDATE"), &FnCall::getdate},
        {QStringLiteral("SYSDATETIME"), &FnCall::getdate},
        {QStringLiteral("CURRENT_TIMESTAMP"), &FnCall::getdate},
        {QStringLiteral("GETUTCDATE"), &FnCall::getutcdate},
        {QStringLiteral("DATEADD"), &FnCall::dateadd},
        {QStringLiteral("DATEDIFF"), &FnCall::datediff},
        {QStringLiteral("DATENAME"), &FnCall::datename},
        {QStringLiteral("DATEPART"), &FnCall::datepart},
        {QStringLiteral("YEAR"), &FnCall::yearMonthDay},
        {QStringLiteral("MONTH"), &FnCall::yearMonthDay},
        {QStringLiteral("DAY"), &FnCall::yearMonthDay},
        {QStringLiteral("ISDATE"), &FnCall::isdate},
        {QStringLiteral("LEN"), &FnCall::lenDatalength},
        {QStringLiteral("DATALENGTH"), &FnCall::lenDatalength},
        {QStringLiteral("LEFT"), &FnCall::leftRight},
        {QStringLiteral("RIGHT"), &FnCall::leftRight},
        {QStringLiteral("SUBSTRING"), &FnCall::substring},
        {QStringLiteral("CHARINDEX"), &FnCall::charindex},
        {QStringLiteral("PATINDEX"), &FnCall::patindex},
        {QStringLiteral("REPLACE"), &FnCall::replace},
        {QStringLiteral("UPPER"), &FnCall::upperLower},
        {QStringLiteral("LOWER"), &FnCall::upperLower},
        {QStringLiteral("LTRIM"), &FnCall::trim},
        {QStringLiteral("RTRIM"), &FnCall::trim},
        {QStringLiteral("STR"), &FnCall::str},
        {QStringLiteral("CHAR"), &FnCall::charNchar},
        {QStringLiteral("NCHAR"), &FnCall::charNchar},
        {QStringLiteral("ASCII"), &FnCall::ascii},
        {QStringLiteral("UNICODE"), &FnCall::ascii},
        {QStringLiteral("SPACE"), &FnCall::space},
        {QStringLiteral("REPLICATE"), &FnCall::replicate},
        {QStringLiteral("STUFF"), &FnCall::stuff},
        {QStringLiteral("REVERSE"), &FnCall::reverse},
        {QStringLiteral("CONCAT"), &FnCall::concat},
        {QStringLiteral("ABS"), &FnCall::abs},
        {QStringLiteral("ROUND"), &FnCall::round},
        {QStringLiteral("FLOOR"), &FnCall::floorCeiling},
        {QStringLiteral("CEILING"), &FnCall::floorCeiling},
        {QStringLiteral("SIGN"), &FnCall::sign},
        {QStringLiteral("POWER"), &FnCall::power},
        {QStringLiteral("SQRT"), &FnCall::sqrt},
        {QStringLiteral("ISNUMERIC"), &FnCall::isnumeric},
        {QStringLiteral("RAND"), &FnCall::rand},
        {QStringLiteral("NEWID"), &FnCall::newid},
        {QStringLiteral("OBJECT_ID"), &FnCall::objectId},
        {QStringLiteral("DB_NAME"), &FnCall::dbName},
        {QStringLiteral("COL_LENGTH"), &FnCall::colLength},
        {QStringLiteral("USER_NAME"), &FnCall::userName},
        {QStringLiteral("SUSER_SNAME"), &FnCall::userName},
        {QStringLiteral("SUSER_NAME"), &FnCall::userName},
        {QStringLiteral("CURRENT_USER"), &FnCall::userName},
        {QStringLiteral("HOST_NAME"), &FnCall::userName},
        {QStringLiteral("APP_NAME"), &FnCall::userName},
        {QStringLiteral("SCOPE_IDENTITY"), &FnCall::scopeIdentity},
        {QStringLiteral("IDENT_CURRENT"), &FnCall::scopeIdentity},
    };
    return table;
}

} // namespace

TExpr Translator::function(const Expr &e, const Scope &scope)
{
    // The name is upper-cased so that lookup ignores case, and the result starts empty.
    FnCall c{*this, e, scope, e.parts.last().toUpper(), e_, TExpr()};
    // Any qualified name, such as dbo.f, is treated as a stored function and never reaches the
    // built-in table.
    if (e.parts.size() > 1)
        return c.storedFunction();
    const auto it = builders().constFind(c.name);
    // An unknown single-part name fails with error 195, quoting the name as written.
    if (it == builders().constEnd())
        throw EngineError(195, QStringLiteral("'%1' is not a recognized built-in function name.").arg(e.parts.last()),
                          e.line);
    // Invokes the found builder as a member of this FnCall.
    return (c.*it.value())();
}

} // namespace appserver::tsql
