// Translator: expressions, with SQL Server's typing of operators, comparisons and CASE.
#include "tsql/Convert.h"
#include "tsql/TextLength.h"
#include "tsql/Translator.h"

#include <algorithm>
#include <QHash>

namespace appserver::tsql {

QString quoteId(const QString &name)
{
    if (name.contains(u'"'))
        return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
    return u'"' + name + u'"'; // one allocation (QStringBuilder)
}

namespace {

// Names compare without regard to case; the length test first keeps the common miss cheap.
bool sameName(const QString &a, const QString &b)
{
    return a.size() == b.size() && a.compare(b, Qt::CaseInsensitive) == 0;
}

// The names a column of this FROM item is qualified by.
void namesOf(const TableRef &t, QStringList *out)
{
    if (t.kind == TableRef::Join) {
        if (t.left)
            namesOf(*t.left, out);
        if (t.right)
            namesOf(*t.right, out);
        return;
    }
    out->append(t.alias.isEmpty() ? t.name.name : t.alias);
}

// Whether every column under `e` is named through one of `tables` (and no query is under it):
// an aggregate whose columns all come from an outer query would be that query's.
bool onlyColumnsOf(const Expr &e, const QStringList &tables)
{
    if (e.sub)
        return false;
    if (e.kind == EK::Column) {
        if (e.parts.size() < 2)
            return false;
        const QString &qualifier = e.parts[e.parts.size() - 2];
        return std::any_of(tables.begin(), tables.end(), [&](const QString &t) { return sameName(t, qualifier); });
    }
    return !anyChild(e, [&](const Expr &c) { return !onlyColumnsOf(c, tables); });
}

// An aggregate of the query's own rows in `e`, outside any query nested in it.
bool ownAggregateIn(const Expr &e, const QStringList &tables)
{
    static const QStringList aggregates{QStringLiteral("COUNT"), QStringLiteral("COUNT_BIG"), QStringLiteral("SUM"),
                                        QStringLiteral("AVG"),   QStringLiteral("MIN"),       QStringLiteral("MAX")};
    if (e.sub)
        return false;
    if (e.kind == EK::Func && e.parts.size() == 1 &&
        std::any_of(aggregates.begin(), aggregates.end(), [&](const QString &a) { return sameName(a, e.parts[0]); }))
        return e.star ? e.args.empty() : e.args.size() == 1 && e.args[0] && onlyColumnsOf(*e.args[0], tables);
    return anyChild(e, [&](const Expr &c) { return ownAggregateIn(c, tables); });
}

// A query whose form gives it one row at most: a single SELECT without GROUP BY whose column
// holds an aggregate of its own rows.
bool oneRowAggregate(const Select &s)
{
    if (!s.compound.empty() || !s.groupBy.empty() || s.items.size() != 1 || !s.items[0].expr ||
        !s.items[0].assignVar.isEmpty())
        return false;
    QStringList tables;
    for (const TableRefP &t : s.from)
        if (t)
            namesOf(*t, &tables);
    return ownAggregateIn(*s.items[0].expr, tables);
}

} // namespace

QString quoteText(const QString &text)
{
    QString s = text;
    s.replace(u'\'', QStringLiteral("''"));
    return u'\'' + s + u'\'';
}

namespace {

// The text of SQL written by quoteText; null for any other SQL.
QString unquotedText(const QString &sql)
{
    if (sql.size() < 2 || !sql.startsWith(u'\'') || !sql.endsWith(u'\''))
        return {};
    QString text = sql.mid(1, sql.size() - 2);
    text.replace(QStringLiteral("''"), QStringLiteral("'"));
    return quoteText(text) == sql ? text : QString();
}

} // namespace

SqlType resultTypeOf(const SqlType &a, const SqlType &b)
{
    if (a.isUnknown())
        return b;
    if (b.isUnknown())
        return a;
    if (a.isText() && b.isText()) {
        SqlType t = typePrecedence(a) >= typePrecedence(b) ? a : b;
        if (t.size >= 0)
            t.size = (a.size < 0 || b.size < 0) ? -1 : std::max(a.size, b.size);
        return t;
    }
    if ((a.kind == FieldKind::Bcd && (b.isNumeric() && b.kind != FieldKind::Float)) ||
        (b.kind == FieldKind::Bcd && (a.isNumeric() && a.kind != FieldKind::Float))) {
        const DecimalShape x = shapeOf(a), y = shapeOf(b);
        const int scale = std::max(x.scale, y.scale);
        const int digits = std::max(x.precision - x.scale, y.precision - y.scale);
        return cappedDecimal(digits + scale, scale);
    }
    return typePrecedence(a) >= typePrecedence(b) ? a : b;
}

QString Translator::textCompareSql(const QString &sql)
{
    return u'(' + sql + QStringLiteral(") COLLATE TSQL_CI");
}

QString Translator::convertSql(const TExpr &x, const SqlType &to, bool store, int style)
{
    if (x.nullLiteral || to.isUnknown())
        return x.sql;
    const SqlType &from = x.type;
    if (style < 0 && from.kind == to.kind) {
        if (from.isText() || from.kind == FieldKind::Bytes) {
            if (!to.fixed && (to.size < 0 || (from.size >= 0 && from.size <= to.size)))
                return x.sql;
        } else if (from.kind != FieldKind::Bcd ||
                   (from.scale == to.scale && from.precision <= to.precision && isWide(from) == isWide(to))) {
            return x.sql;
        }
    }
    if (style < 0 && from.isInteger() && !from.isUnknown() && to.isInteger() && to.kind != FieldKind::Boolean &&
        from.kind != FieldKind::Boolean && shapeOf(from).precision <= shapeOf(to).precision)
        return x.sql;
    if (style < 0 && x.numberLiteral && isExactKind(to)) {
        // A constant converts once, here.
        const DecimalShape fs = shapeOf(from);
        const int ts = shapeOf(to).scale;
        if (fs.scale <= ts && fitsPrecision(x.literal, kMaxPrecision - (ts - fs.scale))) {
            const Int128 v = rescale(x.literal, fs.scale, ts);
            if (to.kind == FieldKind::Currency ? (v >= INT64_MIN && v <= INT64_MAX) : fitsPrecision(v, to.precision))
                return exactLiteralSql(v, to);
        }
    }
    if (style < 0 && to.kind == FieldKind::Guid && x.stringLiteral && from.isText()) {
        // A key written as text converts once, here, rather than once per run and call site; one
        // that does not convert is left to fail when it runs, as any other.
        const QString text = unquotedText(x.sql);
        Value out;
        ConvertError err;
        if (!text.isNull() &&
            convertValue(Value(text), from, to, style, store ? ConvertMode::Store : ConvertMode::Convert, &out, &err))
            return quoteText(out.toString());
    }
    // An operator's exact result converted: one call a row, not two (checked against the SQL,
    // which a caller may have wrapped since).
    if (style < 0 && !x.exactArgs.isEmpty() && x.sql.size() == x.exactArgs.size() + 12 &&
        x.sql.startsWith(QLatin1String("tsql_exact(")) && x.sql.endsWith(u')') &&
        QStringView(x.sql).mid(11, x.exactArgs.size()) == x.exactArgs &&
        x.exactArgs.endsWith(QStringLiteral(",'%1'").arg(from.name())))
        return QStringLiteral("tsql_exact_as(%1,'%2',%3)")
            .arg(x.exactArgs, to.name(), store ? QStringLiteral("1") : QStringLiteral("0"));
    return QStringLiteral("tsql_convert(%1,'%2',%3,'%4',%5)")
        .arg(x.sql, to.name(), QString::number(style), from.name(), store ? QStringLiteral("1") : QStringLiteral("0"));
}

void Translator::unify(TExpr *a, TExpr *b)
{
    if (a->nullLiteral || b->nullLiteral || a->type.isUnknown() || b->type.isUnknown())
        return;
    if (a->type.isText() && b->type.isText())
        return;
    const bool aHigher = typePrecedence(a->type) >= typePrecedence(b->type);
    TExpr *low = aHigher ? b : a;
    TExpr *high = aHigher ? a : b;
    if (low->type.kind == high->type.kind)
        return;
    if (low->type.isNumeric() && high->type.isNumeric())
        return;
    if (low->type.kind == FieldKind::Bytes || high->type.kind == FieldKind::Bytes)
        return;
    low->sql = convertSql(*low, high->type, false);
    low->type = high->type;
}

QString exactLiteralSql(Int128 v, const SqlType &t)
{
    if (isWide(t))
        return QStringLiteral("X'") + QString::fromLatin1(wideBytes(v).toHex()) + u'\'';
    return QString::number(qint64(v));
}

namespace {

// Whether values of `t` scaled to `scale` stay within 64 bits.
bool fitsInt64At(const SqlType &t, int scale)
{
    if (t.kind == FieldKind::Currency)
        return scale == 4;
    if (isWide(t))
        return false;
    const DecimalShape d = shapeOf(t);
    return d.precision - d.scale + scale <= 18 || (scale == d.scale && t.kind == FieldKind::LargeInt);
}

bool isExactOperand(const SqlType &t)
{
    return isExactKind(t) || t.isInteger();
}

} // namespace

QString Translator::exactAs(const TExpr &x, const SqlType &to)
{
    const int from = shapeOf(x.type).scale, scale = shapeOf(to).scale;
    if (x.numberLiteral && from <= scale)
        return exactLiteralSql(rescale(x.literal, from, scale), to);
    if (!isWide(to) && !isWide(x.type) && fitsInt64At(x.type, scale)) {
        if (from == scale)
            return x.sql;
        if (from < scale)
            return u'(' + x.sql + u'*' + QString::number(qint64(pow10i(scale - from))) + u')';
    }
    return convertSql(x, to, false);
}

TExpr Translator::comparison(const QString &op, TExpr a, TExpr b, int line)
{
    (void)line;
    unify(&a, &b);
    TExpr r;
    r.type = SqlType::of(FieldKind::Boolean);
    if ((isExactKind(a.type) || isExactKind(b.type)) && isExactOperand(a.type) && isExactOperand(b.type) &&
        !a.nullLiteral && !b.nullLiteral) {
        // Exact values compare as scaled integers of one scale: natively when both fit 64 bits
        // (or share the wide form), else through the exact comparison.
        if (a.type == b.type) {
            r.sql = u'(' + a.sql + u' ' + op + u' ' + b.sql + u')';
            return r;
        }
        const DecimalShape x = shapeOf(a.type), y = shapeOf(b.type);
        const int scale = std::max(x.scale, y.scale);
        const int digits = std::max(x.precision - x.scale, y.precision - y.scale);
        const bool narrow =
            (a.numberLiteral || fitsInt64At(a.type, scale)) && (b.numberLiteral || fitsInt64At(b.type, scale));
        if (narrow || digits + scale <= kMaxPrecision) {
            const SqlType common =
                narrow && (isExactKind(a.type) ? a.type : b.type).kind == FieldKind::Currency && scale == 4
                    ? SqlType::of(FieldKind::Currency, 0, 19, 4)
                    : SqlType::of(FieldKind::Bcd, 0, narrow ? std::min(18, digits + scale) : kMaxPrecision, scale);
            const bool literalsFit =
                (!a.numberLiteral || fitsPrecision(rescale(a.literal, x.scale, scale), narrow ? 18 : kMaxPrecision)) &&
                (!b.numberLiteral || fitsPrecision(rescale(b.literal, y.scale, scale), narrow ? 18 : kMaxPrecision));
            if (literalsFit) {
                r.sql = u'(' + exactAs(a, common) + u' ' + op + u' ' + exactAs(b, common) + u')';
                return r;
            }
        }
        r.sql = QStringLiteral("(tsql_exact_cmp(%1,'%2',%3,'%4') %5 0)")
                    .arg(a.sql, a.type.name(), b.sql, b.type.name(), op);
        return r;
    }
    if ((isExactKind(a.type) && b.type.kind == FieldKind::Float) ||
        (isExactKind(b.type) && a.type.kind == FieldKind::Float)) {
        const SqlType f = SqlType::of(FieldKind::Float);
        if (isExactKind(a.type))
            a.sql = convertSql(a, f, false);
        if (isExactKind(b.type))
            b.sql = convertSql(b, f, false);
    }
    const bool text = (a.type.isText() || a.type.isUnknown()) && (b.type.isText() || b.type.isUnknown());
    if (text && (a.explicitCollation || b.explicitCollation)) {
        r.sql = u'(' + a.sql + u' ' + op + u' ' + b.sql + u')';
    } else if (text) {
        // The collation only matters when both values are texts; columns carry the same one, so
        // an index on them stays usable.
        r.sql = u'(' + a.sql + u' ' + op + u' ' + textCompareSql(b.sql) + u')';
    } else {
        r.sql = u'(' + a.sql + u' ' + op + u' ' + b.sql + u')';
    }
    return r;
}

TExpr Translator::expr(const Expr &e, const Scope &scope)
{
    TExpr r;
    switch (e.kind) {
    case EK::Null:
        r.sql = QStringLiteral("NULL");
        r.nullLiteral = true;
        return r;
    case EK::Int: {
        // Integers beyond int are decimals, as SQL Server types its constants.
        bool ok = false;
        const qint64 v = e.text.toLongLong(&ok);
        r.numberLiteral = true;
        if (ok && v >= INT32_MIN && v <= INT32_MAX) {
            r.sql = e.text;
            r.type = SqlType::of(FieldKind::Integer);
            r.literal = v;
            return r;
        }
        if (!parseScaled(e.text, 0, &r.literal))
            throw EngineError(
                1007,
                QStringLiteral("The number '%1' is out of the range for numeric representation (maximum precision 38).")
                    .arg(e.text),
                e.line);
        r.type = SqlType::of(FieldKind::Bcd, 0, int(QString(e.text).remove(u'-').size()), 0);
        r.sql = exactLiteralSql(r.literal, r.type);
        return r;
    }
    case EK::Dec: {
        QString digits = QString(e.text).remove(u'-');
        const int scale = int(digits.size() - digits.indexOf(u'.') - 1);
        digits.remove(u'.');
        while (digits.size() > 1 && digits.startsWith(u'0'))
            digits.remove(0, 1);
        const int precision = std::max<int>(int(digits.size()), scale);
        if (precision > kMaxPrecision || !parseScaled(e.text, scale, &r.literal))
            throw EngineError(
                1007,
                QStringLiteral("The number '%1' is out of the range for numeric representation (maximum precision 38).")
                    .arg(e.text),
                e.line);
        r.type = SqlType::of(FieldKind::Bcd, 0, std::max(precision, 1), scale);
        r.sql = exactLiteralSql(r.literal, r.type);
        r.numberLiteral = true;
        return r;
    }
    case EK::Float:
        r.sql = e.text;
        r.type = SqlType::of(FieldKind::Float);
        return r;
    case EK::Str:
        r.sql = quoteText(e.text);
        // A varchar literal is as long as its code-page bytes, so storing it checks the column's length.
        r.type = SqlType::of(e.unicode ? FieldKind::WideString : FieldKind::String,
                             std::max(1, e.unicode ? int(e.text.size()) : byteLength(e.text)));
        r.stringLiteral = true;
        return r;
    case EK::Bin:
        r.sql = QStringLiteral("X'") + (e.text.size() % 2 ? u'0' + e.text : e.text) + u'\'';
        r.type = SqlType::of(FieldKind::Bytes, std::max<qsizetype>(1, (e.text.size() + 1) / 2));
        return r;
    case EK::Column: return column(e, scope);
    case EK::Var: return variable(e);
    case EK::Star: throw EngineError(102, QStringLiteral("Incorrect syntax near '*'."), e.line);
    case EK::Default: throw EngineError(102, QStringLiteral("Incorrect syntax near the keyword 'DEFAULT'."), e.line);
    case EK::Collate: {
        // Case-insensitive collations compare as this layer always does; case-sensitive and
        // binary ones compare code points. Other orderings (such as pinyin) are not known here.
        TExpr a = expr(*e.args[0], scope);
        const QString c = e.text.toUpper();
        QString sqlite;
        if (c.contains(QLatin1String("_CI_")) || c.endsWith(QLatin1String("_CI")))
            sqlite = QStringLiteral("TSQL_CI");
        else if (c.contains(QLatin1String("_CS_")) || c.endsWith(QLatin1String("_CS")))
            sqlite = QStringLiteral("TSQL_CS");
        else if (c.endsWith(QLatin1String("_BIN")) || c.endsWith(QLatin1String("_BIN2")))
            sqlite = QStringLiteral("BINARY");
        else
            throw EngineError(448, QStringLiteral("Invalid collation '%1'.").arg(e.text), e.line);
        a.sql = u'(' + a.sql + QStringLiteral(") COLLATE ") + sqlite;
        a.explicitCollation = true;
        a.column = false;
        return a;
    }
    case EK::Unary: {
        TExpr a = expr(*e.args[0], scope);
        if (e.text == QLatin1String("NOT")) {
            r.sql = QStringLiteral("(NOT ") + a.sql + u')';
            r.type = SqlType::of(FieldKind::Boolean);
            return r;
        }
        if (a.type.isText())
            a.sql = convertSql(a, SqlType::of(FieldKind::Float), false), a.type = SqlType::of(FieldKind::Float);
        r.type = a.type;
        if (a.numberLiteral && e.text == QLatin1String("-")) {
            r.numberLiteral = true;
            r.literal = -a.literal;
            r.sql = exactLiteralSql(r.literal, r.type);
            if (r.type.kind == FieldKind::Integer)
                r.sql = u'(' + r.sql + u')';
            return r;
        }
        if (isWide(a.type) && e.text == QLatin1String("-"))
            r.sql = QStringLiteral("tsql_exact('-',0,'int',%1,'%2','%2')").arg(a.sql, a.type.name());
        else if (a.type.isInteger() && e.text == QLatin1String("-"))
            r.sql = QStringLiteral("tsql_int_check(-%1,'%2')").arg(a.sql, a.type.name());
        else
            r.sql = u'(' + e.text + a.sql + u')';
        return r;
    }
    case EK::Binary: return binary(e, scope);
    case EK::Func: return function(e, scope);
    case EK::Case: return caseExpr(e, scope);
    case EK::Cast: {
        TExpr a = expr(*e.args[0], scope);
        SqlType to = e.castType;
        int style = -1;
        if (e.style) {
            if (e.style->kind != EK::Int)
                throw EngineError(8116, QStringLiteral("The style of CONVERT must be a number."), e.line);
            style = e.style->text.toInt();
        }
        r.sql = QStringLiteral("tsql_convert(%1,'%2',%3,'%4',0)")
                    .arg(a.sql, to.name(), QString::number(style), a.type.name());
        r.type = to;
        return r;
    }
    case EK::Subquery: {
        Query q = select(*e.sub, &scope);
        if (q.columns.size() != 1)
            throw EngineError(
                116,
                QStringLiteral(
                    "Only one expression can be specified in the select list when the subquery is not introduced with EXISTS."),
                e.line);
        r.type = q.columns[0].type;
        // An aggregate without GROUP BY has one row at most: nothing to count, and SQLite runs it
        // as it is for every outer row. The unary plus leaves it no affinity, as the CASE had none.
        if (e_.scalarAggregatesDirect && oneRowAggregate(*e.sub)) {
            r.sql = QStringLiteral("+(") + q.sql + u')';
            return r;
        }
        // A scalar subquery of more than one row is error 512, not its first row.
        r.sql = QStringLiteral("(SELECT CASE WHEN count(*) > 1 THEN tsql_subquery_rows() ELSE max(__s.") +
                quoteId(q.sqlNames.value(0, q.columns[0].name)) + QStringLiteral(") END FROM (SELECT * FROM (") +
                q.sql + QStringLiteral(") LIMIT 2) AS __s)");
        return r;
    }
    case EK::Exists: {
        Query q = select(*e.sub, &scope);
        r.sql = QStringLiteral("EXISTS (") + q.sql + u')';
        r.type = SqlType::of(FieldKind::Boolean);
        return r;
    }
    case EK::In: {
        TExpr a = expr(*e.args[0], scope);
        QString list;
        if (e.sub) {
            Query q = select(*e.sub, &scope);
            if (q.columns.size() != 1)
                throw EngineError(
                    116,
                    QStringLiteral(
                        "Only one expression can be specified in the select list when the subquery is not introduced with EXISTS."),
                    e.line);
            const SqlType st = q.columns[0].type;
            if (a.type.kind == FieldKind::Guid && st.isText()) {
                const QString inner = q.sqlNames.value(0, QStringLiteral("__c1"));
                list = QStringLiteral("SELECT tsql_convert(x.") + quoteId(inner) +
                       QStringLiteral(",'uniqueidentifier',-1,'',0) FROM (") + q.sql + QStringLiteral(") AS x");
            } else if ((isExactKind(a.type) || isExactKind(st)) && isExactOperand(a.type) && isExactOperand(st) &&
                       !(a.type == st)) {
                // Exact values of different types meet in the stored form of one common type.
                const DecimalShape x = shapeOf(a.type), y = shapeOf(st);
                const int scale = std::max(x.scale, y.scale);
                const int digits = std::max(x.precision - x.scale, y.precision - y.scale);
                const SqlType common = SqlType::of(FieldKind::Bcd, 0, std::min(kMaxPrecision, digits + scale), scale);
                TExpr inner;
                inner.sql = QStringLiteral("x.") + quoteId(q.sqlNames.value(0, QStringLiteral("__c1")));
                inner.type = st;
                list = QStringLiteral("SELECT ") + exactAs(inner, common) + QStringLiteral(" FROM (") + q.sql +
                       QStringLiteral(") AS x");
                a.sql = exactAs(a, common);
                a.type = common;
                a.numberLiteral = false;
            } else {
                list = q.sql;
            }
        } else if (isExactOperand(a.type)) {
            // Exact values of other scales compare through comparison(): the list becomes ORs.
            bool exact = isExactKind(a.type);
            std::vector<TExpr> items;
            for (size_t i = 1; i < e.args.size(); ++i) {
                items.push_back(expr(*e.args[i], scope));
                exact = exact || isExactKind(items.back().type);
            }
            if (exact) {
                QStringList ors;
                for (const TExpr &b : items)
                    ors << comparison(QStringLiteral("="), a, b, e.line).sql;
                r.sql = (e.negate ? QStringLiteral("(NOT (") : QStringLiteral("((")) +
                        ors.join(QStringLiteral(" OR ")) + QStringLiteral("))");
                r.type = SqlType::of(FieldKind::Boolean);
                return r;
            }
            QStringList sqls;
            for (TExpr &b : items) {
                TExpr aa = a;
                unify(&aa, &b);
                sqls << b.sql;
            }
            list = sqls.join(u',');
        } else {
            QStringList items;
            for (size_t i = 1; i < e.args.size(); ++i) {
                TExpr b = expr(*e.args[i], scope);
                TExpr aa = a;
                unify(&aa, &b);
                items << b.sql;
            }
            list = items.join(u',');
        }
        const QString lhs = a.type.isText() && !a.column ? textCompareSql(a.sql) : a.sql;
        r.sql = u'(' + lhs + (e.negate ? QStringLiteral(" NOT IN (") : QStringLiteral(" IN (")) + list +
                QStringLiteral("))");
        r.type = SqlType::of(FieldKind::Boolean);
        return r;
    }
    case EK::Between: {
        TExpr a = expr(*e.args[0], scope);
        TExpr lo = comparison(QStringLiteral(">="), a, expr(*e.args[1], scope), e.line);
        TExpr hi = comparison(QStringLiteral("<="), a, expr(*e.args[2], scope), e.line);
        r.sql = (e.negate ? QStringLiteral("(NOT (") : QStringLiteral("((")) + lo.sql + QStringLiteral(" AND ") +
                hi.sql + QStringLiteral("))");
        r.type = SqlType::of(FieldKind::Boolean);
        return r;
    }
    case EK::Like: {
        TExpr a = expr(*e.args[0], scope);
        TExpr p = expr(*e.args[1], scope);
        r.sql = u'(' + a.sql + (e.negate ? QStringLiteral(" NOT LIKE ") : QStringLiteral(" LIKE ")) + p.sql;
        if (e.args.size() > 2)
            r.sql += QStringLiteral(" ESCAPE ") + expr(*e.args[2], scope).sql;
        r.sql += u')';
        r.type = SqlType::of(FieldKind::Boolean);
        return r;
    }
    case EK::IsNull: {
        TExpr a = expr(*e.args[0], scope);
        r.sql = u'(' + a.sql + (e.negate ? QStringLiteral(" IS NOT NULL)") : QStringLiteral(" IS NULL)"));
        r.type = SqlType::of(FieldKind::Boolean);
        return r;
    }
    }
    throw EngineError(102, QStringLiteral("Unsupported expression."), e.line);
}

namespace {

// Terms [from, to) joined by op, halved at each level; the left half takes the odd term, so
// that two or three terms read as they did when nested to the left.
QString balancedChain(const QStringList &terms, qsizetype from, qsizetype to, const QString &op)
{
    if (to - from == 1)
        return terms[from];
    const qsizetype mid = from + (to - from + 1) / 2;
    return u'(' + balancedChain(terms, from, mid, op) + u' ' + op + u' ' + balancedChain(terms, mid, to, op) + u')';
}

} // namespace

TExpr Translator::binary(const Expr &e, const Scope &scope)
{
    const QString &op = e.text;
    TExpr r;
    if (op == QLatin1String("AND") || op == QLatin1String("OR")) {
        // A chain of one operator (a check over each line of a long bill) is regrouped as a balanced
        // tree: SQLite refuses parentheses nested a hundred deep and expressions a thousand deep,
        // and AND and OR regroup freely.
        QStringList terms;
        std::vector<const Expr *> open{&e};
        while (!open.empty()) {
            const Expr *x = open.back();
            open.pop_back();
            if (x->kind == EK::Binary && x->text == op) {
                open.push_back(x->args[1].get());
                open.push_back(x->args[0].get());
            } else {
                terms << expr(*x, scope).sql;
            }
        }
        r.sql = balancedChain(terms, 0, terms.size(), op);
        r.type = SqlType::of(FieldKind::Boolean);
        return r;
    }
    if (op == QLatin1String("=") || op == QLatin1String("<>") || op == QLatin1String("<") || op == QLatin1String(">") ||
        op == QLatin1String("<=") || op == QLatin1String(">="))
        return comparison(op, expr(*e.args[0], scope), expr(*e.args[1], scope), e.line);

    TExpr a = expr(*e.args[0], scope), b = expr(*e.args[1], scope);
    const bool aText = a.type.isText(), bText = b.type.isText();
    if (op == QLatin1String("+")) {
        if ((aText || a.nullLiteral) && (bText || b.nullLiteral) && !(a.nullLiteral && b.nullLiteral)) {
            r.sql = u'(' + a.sql + QStringLiteral(" || ") + b.sql + u')';
            const SqlType &ta = a.nullLiteral ? b.type : a.type;
            const SqlType &tb = b.nullLiteral ? a.type : b.type;
            const bool wide = ta.kind == FieldKind::WideString || tb.kind == FieldKind::WideString ||
                              ta.kind == FieldKind::WideMemo || tb.kind == FieldKind::WideMemo;
            int size = (ta.size < 0 || tb.size < 0) ? -1 : std::min(wide ? 4000 : 8000, ta.size + tb.size);
            r.type = SqlType::of(wide ? FieldKind::WideString : FieldKind::String, size);
            return r;
        }
        if (a.type.isUnknown() || b.type.isUnknown()) {
            // Types known only at run time (a foreign column, NULL): decide per value.
            r.sql = QStringLiteral("tsql_add(") + a.sql + u',' + b.sql + u')';
            r.type = a.type.isUnknown() ? b.type : a.type;
            return r;
        }
        if (a.type.kind == FieldKind::DateTime || b.type.kind == FieldKind::DateTime) {
            // Days with their fraction; a date (or a text, read as one) counts its days from 1900-01-01.
            const TExpr &d = a.type.kind == FieldKind::DateTime ? a : b;
            const TExpr &n = a.type.kind == FieldKind::DateTime ? b : a;
            if (n.type.isNumeric() || n.type.kind == FieldKind::DateTime || n.type.isText()) {
                const QString days = isExactKind(n.type) ? convertSql(n, SqlType::of(FieldKind::Float), false) : n.sql;
                r.sql = QStringLiteral("tsql_dateplus(") + d.sql + u',' + days + QStringLiteral(",1)");
                r.type = SqlType::of(FieldKind::DateTime);
                return r;
            }
        }
    }
    if (op == QLatin1String("-") && a.type.kind == FieldKind::DateTime &&
        (b.type.isNumeric() || b.type.kind == FieldKind::DateTime || b.type.isText())) {
        const QString days = isExactKind(b.type) ? convertSql(b, SqlType::of(FieldKind::Float), false) : b.sql;
        r.sql = QStringLiteral("tsql_dateplus(") + a.sql + u',' + days + QStringLiteral(",-1)");
        r.type = SqlType::of(FieldKind::DateTime);
        return r;
    }
    // GUIDs, binaries and long texts take no arithmetic.
    auto noArithmetic = [](const SqlType &t) {
        return t.kind == FieldKind::Guid || t.kind == FieldKind::Bytes || t.kind == FieldKind::Blob ||
               t.kind == FieldKind::Memo || t.kind == FieldKind::WideMemo || t.kind == FieldKind::DateTime;
    };
    if (noArithmetic(a.type) || noArithmetic(b.type)) {
        static const QHash<QString, QString> words = {{QStringLiteral("+"), QStringLiteral("add")},
                                                      {QStringLiteral("-"), QStringLiteral("subtract")},
                                                      {QStringLiteral("*"), QStringLiteral("multiply")},
                                                      {QStringLiteral("/"), QStringLiteral("divide")},
                                                      {QStringLiteral("%"), QStringLiteral("modulo")}};
        throw EngineError(
            402,
            QStringLiteral("The data types %1 and %2 are incompatible in the %3 operator.")
                .arg(a.type.name().section(u'(', 0, 0), b.type.name().section(u'(', 0, 0), words.value(op, op)),
            e.line);
    }
    // Numeric operators: a text operand converts to the other operand's type.
    if (aText && !b.type.isUnknown() && !bText) {
        a.sql = convertSql(a, b.type, false);
        a.type = b.type;
    }
    if (bText && !a.type.isUnknown() && !aText) {
        b.sql = convertSql(b, a.type, false);
        b.type = a.type;
    }
    if (aText && bText) {
        throw EngineError(402,
                          QStringLiteral("The data types %1 and %2 are incompatible in the %3 operator.")
                              .arg(a.type.name().section(u'(', 0, 0), b.type.name().section(u'(', 0, 0), op),
                          e.line);
    }
    const bool bitwise = op == QLatin1String("^") || op == QLatin1String("&") || op == QLatin1String("|");
    if (!bitwise && op.size() == 1 && (isExactKind(a.type) || isExactKind(b.type)) && isExactOperand(a.type) &&
        isExactOperand(b.type))
        return exactArithmeticSql(op[0], a, b);
    if (a.type.kind == FieldKind::Float || b.type.kind == FieldKind::Float) {
        const SqlType f = SqlType::of(FieldKind::Float);
        if (isExactKind(a.type))
            a.sql = convertSql(a, f, false), a.type = f;
        if (isExactKind(b.type))
            b.sql = convertSql(b, f, false), b.type = f;
    }
    r.type = resultTypeOf(a.type, b.type);
    if (r.type.kind == FieldKind::Boolean)
        r.type = SqlType::of(FieldKind::Integer);
    if (op == QLatin1String("/") || op == QLatin1String("%")) {
        r.sql = QStringLiteral("tsql_div(") + a.sql + u',' + b.sql +
                (op == QLatin1String("%") ? QStringLiteral(",1)") : QStringLiteral(",0)"));
        return r;
    }
    if (op == QLatin1String("^"))
        r.sql = QStringLiteral("tsql_bitxor(") + a.sql + u',' + b.sql + u')';
    else
        r.sql = u'(' + a.sql + u' ' + op + u' ' + b.sql + u')';
    // Integer results past their type's range are an overflow (SQLite computes in 64 bits).
    if (!bitwise && r.type.isInteger() && !a.type.isUnknown() && !b.type.isUnknown())
        r.sql = QStringLiteral("tsql_int_check(") + r.sql + QStringLiteral(",'") + r.type.name() + QStringLiteral("')");
    return r;
}

TExpr Translator::exactArithmeticSql(QChar op, const TExpr &a, const TExpr &b)
{
    TExpr r;
    r.type = exactResultType(op, a.type, b.type);
    const DecimalShape x = shapeOf(a.type), y = shapeOf(b.type);
    if (r.type.kind == FieldKind::Bcd && r.type.precision <= 18) {
        // Results of at most 18 digits cannot leave 64 bits: SQLite's own arithmetic is exact.
        if ((op == u'+' || op == u'-') && r.type.scale == std::max(x.scale, y.scale)) {
            r.sql = u'(' + exactAs(a, r.type) + u' ' + op + u' ' + exactAs(b, r.type) + u')';
            return r;
        }
        if (op == u'*' && r.type.scale == x.scale + y.scale && !isWide(a.type) && !isWide(b.type)) {
            r.sql = u'(' + a.sql + QStringLiteral(" * ") + b.sql + u')';
            return r;
        }
    }
    r.exactArgs =
        QStringLiteral("'%1',%2,'%3',%4,'%5','%6'").arg(op, a.sql, a.type.name(), b.sql, b.type.name(), r.type.name());
    r.sql = QStringLiteral("tsql_exact(") + r.exactArgs + u')';
    return r;
}

TExpr Translator::column(const Expr &e, const Scope &scope)
{
    const QString name = e.parts.last();
    if (e.parts.size() == 1 && name.compare(QLatin1String("CURRENT_TIMESTAMP"), Qt::CaseInsensitive) == 0) {
        TExpr now;
        now.sql = QStringLiteral("tsql_getdate()");
        now.type = SqlType::of(FieldKind::DateTime);
        return now;
    }
    QString qualifier = e.parts.size() >= 2 ? e.parts[e.parts.size() - 2] : QString();
    for (const Scope *s = &scope; s; s = s->parent) {
        const ScopeTable *found = nullptr;
        int foundIndex = -1;
        // A table is qualified by its alias only: an alias hides its table's own name, so that in
        // "from T b where b.x = T.x" inside a query over T, "T" is the outer copy.
        for (const ScopeTable &t : s->tables) {
            if (!qualifier.isEmpty() && !sameName(t.alias, qualifier))
                continue;
            for (size_t i = 0; i < t.columns.size(); ++i) {
                if (sameName(t.columns[i].name, name)) {
                    if (found && found != &t)
                        throw EngineError(209, QStringLiteral("Ambiguous column name '%1'.").arg(name), e.line);
                    found = &t;
                    foundIndex = int(i);
                    break;
                }
            }
        }
        if (found) {
            TExpr r;
            r.sql = quoteId(found->sqlAlias) + u'.' + quoteId(found->sqlNameOf(size_t(foundIndex)));
            r.type = found->columns[size_t(foundIndex)].type;
            r.column = true;
            return r;
        }
    }
    if (!qualifier.isEmpty()) {
        bool known = false;
        for (const Scope *s = &scope; s; s = s->parent)
            for (const ScopeTable &t : s->tables)
                if (sameName(t.alias, qualifier))
                    known = true;
        if (!known)
            throw EngineError(
                4104, QStringLiteral("The multi-part identifier \"%1\" could not be bound.").arg(e.parts.join(u'.')),
                e.line);
    }
    throw EngineError(207, QStringLiteral("Invalid column name '%1'.").arg(name), e.line);
}

TExpr Translator::variable(const Expr &e)
{
    TExpr r;
    const QString up = e.text.toUpper();
    if (substitutions.contains(up))
        return substitutions.value(up);
    if (up.startsWith(QLatin1String("@@"))) {
        if (up != QLatin1String("@@SPID") && up != QLatin1String("@@VERSION"))
            e_.translationNotReusable(); // the value is written into the SQL
        if (up == QLatin1String("@@ROWCOUNT"))
            r.sql = QString::number(e_.lastRowCount);
        else if (up == QLatin1String("@@ERROR"))
            r.sql = QString::number(e_.lastError);
        else if (up == QLatin1String("@@DATEFIRST"))
            r.sql = QString::number(e_.dateFirst);
        else if (up == QLatin1String("@@IDENTITY"))
            r.sql = QString::number(e_.lastIdentity);
        else if (up == QLatin1String("@@TRANCOUNT"))
            r.sql = QString::number(e_.tranCount);
        else if (up == QLatin1String("@@SPID"))
            r.sql = QStringLiteral("1");
        else if (up == QLatin1String("@@VERSION")) {
            r.sql = quoteText(QStringLiteral("Microsoft SQL Server compatible (appserver on SQLite)"));
            r.type = SqlType::of(FieldKind::WideString, 128);
            return r;
        } else
            throw EngineError(137, QStringLiteral("Must declare the scalar variable \"%1\".").arg(e.text), e.line);
        r.type = SqlType::of(FieldKind::Integer);
        return r;
    }
    Variable *v = e_.findVar(e.text);
    if (!v)
        throw EngineError(137, QStringLiteral("Must declare the scalar variable \"%1\".").arg(e.text), e.line);
    if (!v->tableName.isEmpty())
        throw EngineError(137, QStringLiteral("Must declare the scalar variable \"%1\".").arg(e.text), e.line);
    r.type = v->type;
    e_.noteVariableType(e.text, v->type);
    if (readVarsLive) {
        r.sql = QStringLiteral("tsql_getvar(") + quoteText(e.text) + u')';
    } else {
        params.push_back(e.text);
        r.sql = u'?' + QString::number(params.size());
    }
    return r;
}

TExpr Translator::caseExpr(const Expr &e, const Scope &scope)
{
    TExpr r;
    std::vector<TExpr> results;
    QStringList whens;
    TExpr operand;
    if (e.operand)
        operand = expr(*e.operand, scope);
    for (const auto &w : e.whens) {
        if (e.operand) {
            TExpr c = comparison(QStringLiteral("="), operand, expr(*w.first, scope), e.line);
            whens << c.sql;
        } else {
            whens << expr(*w.first, scope).sql;
        }
        results.push_back(expr(*w.second, scope));
    }
    if (e.elseExpr)
        results.push_back(expr(*e.elseExpr, scope));
    SqlType t;
    for (const TExpr &x : results)
        if (!x.nullLiteral)
            t = resultTypeOf(t, x.type);
    r.type = t;
    QString sql = QStringLiteral("(CASE");
    auto armSql = [&](const TExpr &x) {
        if (x.nullLiteral)
            return x.sql;
        if (isExactKind(t) || isExactKind(x.type))
            return x.type == t ? x.sql : convertSql(x, t, false);
        const bool conv =
            x.type.kind != t.kind && !(x.type.isNumeric() && t.isNumeric() && t.kind != FieldKind::Boolean);
        return conv ? convertSql(x, t, false) : x.sql;
    };
    for (int i = 0; i < whens.size(); ++i)
        sql += QStringLiteral(" WHEN ") + whens[i] + QStringLiteral(" THEN ") + armSql(results[size_t(i)]);
    if (e.elseExpr)
        sql += QStringLiteral(" ELSE ") + armSql(results.back());
    r.sql = sql + QStringLiteral(" END)");
    return r;
}

} // namespace appserver::tsql
