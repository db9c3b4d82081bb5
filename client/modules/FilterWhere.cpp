// The WHERE part of a list query from filter-scheme rows, checked row by row.
#include "modules/FilterWhere.h"

#include "definitions/FieldTypes.h"
#include "protocol/SqlQuote.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>

namespace {

using Pairs = std::vector<std::pair<QString, QString>>;

// A type with no rule in FieldTypeRuleOf compares as Exact, so it is neither a number nor a
// pattern, and its values are quoted.
zelvo::defs::ConditionKind conditionKind(const QString &type)
{
    const zelvo::defs::FieldTypeRule *rule = zelvo::defs::FieldTypeRuleOf(type);
    return rule ? rule->condition : zelvo::defs::ConditionKind::Exact;
}

// Types whose values go into the query as numbers; each value is checked.
bool isNumberType(const QString &type)
{
    return conditionKind(type) == zelvo::defs::ConditionKind::Number;
}

// A date typed as the server reads it: year, month and day with "-", "/" or
// nothing between (then two digits each), an optional time; a day that does
// not exist is no date.
bool isTypedDate(const QString &text)
{
    static const QRegularExpression form(
        QStringLiteral("^([0-9]{4})(?:([-/])([0-9]{1,2})\\2([0-9]{1,2})|([0-9]{2})([0-9]{2}))"
                       "(?:[ T]([0-9]{1,2}):([0-9]{2})(?::([0-9]{2})(?:\\.[0-9]{1,3})?)?)?$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch())
        return false;
    // Group 2 holds the separator and \2 makes the second one match it, so mixing "-" and "/"
    // fails. Without a separator the form takes exactly eight digits, with groups 5 and 6 holding
    // month and day.
    const bool separated = !m.captured(2).isEmpty();
    const QDate day(m.captured(1).toInt(), (separated ? m.captured(3) : m.captured(5)).toInt(),
                    (separated ? m.captured(4) : m.captured(6)).toInt());
    // A missing time leaves groups 7 to 9 empty; these become 0 and give a valid midnight. An hour
    // above 23 or a minute above 59 makes the text no date.
    const QTime time(m.captured(7).toInt(), m.captured(8).toInt(), m.captured(9).toInt());
    return day.isValid() && time.isValid();
}

bool isDateType(const QString &type)
{
    // Only the type word DateTime, in any case, has its values checked as dates.
    return type.compare(QLatin1String("DateTime"), Qt::CaseInsensitive) == 0;
}

// "like" compares by pattern only for these; any other type compares for equality.
bool likesPattern(const QString &type)
{
    return conditionKind(type) == zelvo::defs::ConditionKind::Pattern;
}

QString findKey(const Pairs &pairs, const QString &key)
{
    // Matches the trimmed text without regard to case and returns the table's own spelling, e.g. "
    // not in " gives "Not In". An unknown text gives an empty key, which callers treat as not
    // allowed.
    for (const auto &[k, word] : pairs)
        if (k.compare(key.trimmed(), Qt::CaseInsensitive) == 0)
            return k;
    return {};
}

QString valueOf(const Pairs &pairs, const QString &key)
{
    // Exact match; an unknown entry gives an empty condition, the same as "全部".
    for (const auto &[k, v] : pairs)
        if (k == key)
            return v;
    return {};
}

// The items of an "In" value: full-width commas count as commas.
QStringList inItems(const QString &value)
{
    QString v = value;
    v.replace(QStringLiteral(u"，"), QStringLiteral(","));
    // Items are not trimmed here. Number items are trimmed by the caller, and text items keep
    // their blanks inside the quotes.
    return v.split(QLatin1Char(','));
}

// The typed text as a pattern that matches just itself: "%", "_" and "["
// would otherwise stand for other characters.
QString literalPattern(const QString &value)
{
    QString out;
    out.reserve(value.size());
    // Each special character is wrapped in brackets, e.g. "50%_a" becomes "50[%][_]a".
    for (QChar c : value) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('['))
            out += QLatin1Char('[') + c + QLatin1Char(']');
        else
            out += c;
    }
    return out;
}

// "" or one to four of the bracket character and nothing else.
bool bracketsOk(const QString &text, QChar bracket)
{
    if (text.size() > 4)
        return false;
    for (QChar c : text)
        if (c != bracket)
            return false;
    return true;
}

QString rowText(int row)
{
    return QStringLiteral(u"第%1行条件").arg(row);
}

bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

} // namespace

const std::vector<std::pair<QString, QString>> &CaseRelations()
{
    // Each pair is the SQL word that goes into the query and its caption. BuildCondition and
    // BuildCaseWhere accept only these words.
    static const Pairs relations{
        {QStringLiteral("="), QStringLiteral(u"等于")},
        {QStringLiteral("<>"), QStringLiteral(u"不等于")},
        {QStringLiteral(">"), QStringLiteral(u"大于")},
        {QStringLiteral(">="), QStringLiteral(u"大于或等于")},
        {QStringLiteral("<"), QStringLiteral(u"小于")},
        {QStringLiteral("<="), QStringLiteral(u"小于或等于")},
        {QStringLiteral("like"), QStringLiteral(u"包含")},
        {QStringLiteral("Not like"), QStringLiteral(u"不包含")},
        {QStringLiteral("In"), QStringLiteral(u"在其中")},
        {QStringLiteral("Not In"), QStringLiteral(u"不在其中")},
        {QStringLiteral("Left like"), QStringLiteral(u"开头是")},
        {QStringLiteral("Right like"), QStringLiteral(u"结尾是")},
    };
    return relations;
}

const std::vector<std::pair<QString, QString>> &CaseLogics()
{
    static const Pairs logics{{QStringLiteral("And"), QStringLiteral(u"并且")},
                              {QStringLiteral("Or"), QStringLiteral(u"或者")}};
    return logics;
}

namespace {

const Pairs &periods()
{
    // Months compare the first seven characters of the style 120 text (year and month), and years
    // the first four; FTableName.SDATE stays as written. Every condition begins with a blank so it
    // can follow "where" or "and".
    static const QString thisMonth =
        QStringLiteral("Convert(varchar(7),FTableName.SDATE,120)=Convert(varchar(7),getdate(),120)");
    static const QString lastMonth =
        QStringLiteral("Convert(varchar(7),FTableName.SDATE,120)=Convert(varchar(7),Dateadd(month,-1,getdate()),120)");
    static const Pairs list{
        {QStringLiteral(u"近两期"),
         QStringLiteral(" (") + thisMonth + QStringLiteral(" OR ") + lastMonth + QLatin1Char(')')},
        {QStringLiteral(u"本期"), QLatin1Char(' ') + thisMonth},
        {QStringLiteral(u"上期"), QLatin1Char(' ') + lastMonth},
        {QStringLiteral(u"本年"),
         QStringLiteral(" Convert(varchar(4),FTableName.SDATE,120)=Convert(varchar(4),getdate(),120)")},
        {QStringLiteral(u"上年"), QStringLiteral(" Convert(varchar(4),FTableName.SDATE,120)=Convert(varchar(4),"
                                                 "Dateadd(year,-1,getdate()),120)")},
        {QStringLiteral(u"前年"), QStringLiteral(" Convert(varchar(4),FTableName.SDATE,120)=Convert(varchar(4),"
                                                 "Dateadd(year,-2,getdate()),120)")},
        {QStringLiteral(u"全部"), QString()},
    };
    return list;
}

const Pairs &statuses()
{
    // Status 5 counts both as 未审核 and as 审批中.
    static const Pairs list{
        {QStringLiteral(u"未审核"), QStringLiteral(" FTableName.FStatus in (0,5)")},
        {QStringLiteral(u"审核"), QStringLiteral(" FTableName.FStatus=1")},
        {QStringLiteral(u"关闭"), QStringLiteral(" FTableName.FStatus=3")},
        {QStringLiteral(u"审批中"), QStringLiteral(" FTableName.FStatus=5")},
        {QStringLiteral(u"全部"), QString()},
    };
    return list;
}

QStringList keysOf(const Pairs &pairs)
{
    QStringList out;
    for (const auto &[k, v] : pairs)
        out << k;
    return out;
}

} // namespace

QStringList PeriodEntries()
{
    return keysOf(periods());
}

QStringList StatusChoices()
{
    return keysOf(statuses());
}

QString PeriodCondition(const QString &entry)
{
    return valueOf(periods(), entry);
}

QString StatusCondition(const QString &choice)
{
    return valueOf(statuses(), choice);
}

bool IsPlainNumber(const QString &text)
{
    // The whole text must match, with no blanks: "12", "-3.", ".5" and "1e10" pass, while "",
    // "1,000", " 1" and an exponent of four digits fail.
    static const QRegularExpression number(
        QStringLiteral("^[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][+-]?[0-9]{1,3})?$"));
    return number.match(text).hasMatch();
}

bool BuildCondition(const QString &fieldSpec, const QString &value, const QString &relation, QString &condition,
                    QString *error)
{
    // The condition is cleared first, so it is empty on failure. On success it holds the operator
    // and value that follow the operand, e.g. ">=5", " In (1,2)" or " like '%ab%'".
    condition.clear();
    const QString key = findKey(CaseRelations(), relation);
    if (key.isEmpty())
        return fail(error, QStringLiteral(u"比较关系“%1”不可用").arg(relation));
    const QString type = fieldSpec.section(QLatin1Char(' '), 0, 0);
    const bool in = key == QLatin1String("In") || key == QLatin1String("Not In");
    // True for every relation with "like" in its key: like, Not like, Left like and Right like.
    const bool like = key.contains(QLatin1String("like"));

    // Dates are checked here, item by item for In, before any branch builds the value text.
    if (isDateType(type)) {
        for (const QString &item : in ? inItems(value) : QStringList{value})
            if (!isTypedDate(item))
                return fail(error, QStringLiteral(u"“%1”不是日期").arg(item));
    }

    QString text;
    if (isNumberType(type)) {
        if (in) {
            QStringList items = inItems(value);
            for (QString &item : items) {
                item = item.trimmed();
                if (!IsPlainNumber(item))
                    return fail(error, QStringLiteral(u"“%1”不是数值").arg(item));
            }
            text = QLatin1Char('(') + items.join(QLatin1Char(',')) + QLatin1Char(')');
        } else {
            text = value.trimmed();
            if (!IsPlainNumber(text))
                return fail(error, QStringLiteral(u"“%1”不是数值").arg(value));
        }
    } else if (like && likesPattern(type)) {
        const QString typed = literalPattern(value);
        // Left like (begins with) puts % after the typed text, Right like (ends with) puts it
        // before, and the other two put it on both sides.
        if (key == QLatin1String("Left like"))
            text = QuotedSql(typed + QLatin1Char('%'));
        else if (key == QLatin1String("Right like"))
            text = QuotedSql(QLatin1Char('%') + typed);
        else
            text = QuotedSql(QLatin1Char('%') + typed + QLatin1Char('%'));
    } else if (in) {
        QStringList items = inItems(value);
        for (QString &item : items)
            item = QuotedSql(item);
        text = QLatin1Char('(') + items.join(QLatin1Char(',')) + QLatin1Char(')');
    } else {
        // Every other type, also those kept as texts or keys, is quoted.
        text = QuotedSql(value);
    }

    // In and Not In both give " In ", and Not like gives " like "; BuildCaseWhere puts the Not
    // before the operand. Other relations put their key right before the value, e.g. "<>'a'". A
    // like relation on a type without the Pattern kind gives "=" and compares for equality.
    if (!like)
        condition = in ? QStringLiteral(" In ") + text : key + text;
    else if (likesPattern(type))
        condition = QStringLiteral(" like ") + text;
    else
        condition = QLatin1Char('=') + text;
    return true;
}

QString CaseExtra(const QString &period, const QString &status)
{
    // Period and status conditions begin with a blank, so " A" and " B" join as " A and B". When
    // one is empty, the other is returned as it is.
    if (!period.isEmpty() && !status.isEmpty())
        return period + QStringLiteral(" and") + status;
    return period.isEmpty() ? status : period;
}

bool BuildCaseWhere(const std::vector<CaseRow> &rows, const QStringList &fieldSpecs, const QString &extra,
                    QString &where, QString *error)
{
    where.clear();
    QString conditions;
    int depth = 0, n = 0;
    bool orOutside = false; // an "Or" outside every bracket
    // Rows with no field or no relation are skipped and not counted. So n, and the row named in a
    // message, counts only the rows used.
    for (const CaseRow &r : rows) {
        if (r.filed.isEmpty() || r.relations.isEmpty())
            continue;
        ++n;
        // The field must be one of the module's field texts and have a blank between type and
        // operand.
        if (!fieldSpecs.contains(r.filed) || !r.filed.contains(QLatin1Char(' ')))
            return fail(error, rowText(n) + QStringLiteral(u"的字段“%1”不是本模块的列表字段").arg(r.filed));
        QString logic;
        if (n > 1) {
            // A row after the first needs a connective; none chosen means "And".
            logic = r.logic.trimmed().isEmpty() ? QStringLiteral("And") : findKey(CaseLogics(), r.logic);
            if (logic.isEmpty())
                return fail(error, rowText(n) + QStringLiteral(u"的逻辑“%1”不可用").arg(r.logic));
        }
        if (!bracketsOk(r.lBrackets, QLatin1Char('(')) || !bracketsOk(r.rBrackets, QLatin1Char(')')))
            return fail(error, rowText(n) + QStringLiteral(u"的括号有误"));
        // An Or counts as outside when depth is still 0 before this row's own left brackets.
        orOutside = orOutside || (depth == 0 && logic == QLatin1String("Or"));
        depth += static_cast<int>(r.lBrackets.size());
        depth -= static_cast<int>(r.rBrackets.size());
        if (depth < 0)
            return fail(error, rowText(n) + QStringLiteral(u"的右括号多于左括号"));
        QString comparison, why;
        if (!BuildCondition(r.filed, r.value, r.relations, comparison, &why))
            return fail(error, rowText(n) + QStringLiteral(u"：") + why);
        const QString relation = findKey(CaseRelations(), r.relations);
        const qsizetype blank = r.filed.indexOf(QLatin1Char(' '));
        // mid(blank) keeps the blank, so a Not relation on "String TBill.FName" gives "Not
        // TBill.FName", and other relations give "TBill.FName". With "Not like", "ab", an And and
        // one bracket each side, the text added is " And( Not TBill.FName like '%ab%')".
        const QString operand = relation.contains(QLatin1String("Not")) ? QStringLiteral("Not") + r.filed.mid(blank)
                                                                        : r.filed.mid(blank + 1);
        conditions += QLatin1Char(' ') + logic + r.lBrackets + QLatin1Char(' ') + operand + comparison + r.rBrackets;
    }
    // Brackets left open after the last row fail the whole where.
    if (depth != 0)
        return fail(error, QStringLiteral(u"左右括号不配对"));
    // The period and status hold for every row: rows joined by "Or" outside
    // any bracket are put in brackets of their own.
    if (n > 0 && !extra.isEmpty() && orOutside)
        conditions = QStringLiteral(" (") + conditions + QLatin1Char(')');
    // With both rows and extra the result is " where" + extra + " and" + rows, e.g. " where
    // FTableName.FStatus=1 and  TBill.FQty>=5"; the first row's empty logic leaves two blanks.
    if (n > 0)
        where = extra.isEmpty() ? QStringLiteral(" where ") + conditions
                                : QStringLiteral(" where") + extra + QStringLiteral(" and") + conditions;
    else if (!extra.isEmpty())
        where = QStringLiteral(" where") + extra;
    // With neither rows nor extra the result is " where 1=1", so a where is always given.
    if (where.isEmpty())
        where = QStringLiteral(" where 1=1");
    return true;
}
