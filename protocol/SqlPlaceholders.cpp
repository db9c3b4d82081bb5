// The scan of SQL texts and the filling of their placeholders (see SqlPlaceholders.h).
#include "protocol/SqlPlaceholders.h"

#include "protocol/SqlQuote.h"

#include <algorithm>

void SqlScanner::pair(qsizetype i, SqlSpot spot, SqlSpot after)
{
    secondAt_ = i + 1;
    secondSpot_ = spot;
    afterSecond_ = after;
    spot_ = spot;
}

SqlSpot SqlScanner::SpotAt(qsizetype i)
{
    if (i == secondAt_) {
        secondAt_ = -1;
        spot_ = afterSecond_;
        return secondSpot_;
    }
    const QChar c = text_[i];
    const auto next = [&](char n) { return i + 1 < text_.size() && text_[i + 1] == QLatin1Char(n); };
    switch (spot_) {
    case SqlSpot::Code:
        if (c == QLatin1Char('\''))
            spot_ = SqlSpot::Literal;
        else if (c == QLatin1Char('"'))
            spot_ = SqlSpot::DoubleQuoted;
        else if (marks_ == SqlMarks::QuotesOnly)
            break;
        else if (c == QLatin1Char('['))
            spot_ = SqlSpot::Bracketed;
        else if (c == QLatin1Char('-') && next('-'))
            pair(i, SqlSpot::LineComment, SqlSpot::LineComment);
        else if (c == QLatin1Char('/') && next('*')) {
            depth_ = 1;
            pair(i, SqlSpot::BlockComment, SqlSpot::BlockComment);
        }
        return spot_;
    case SqlSpot::Literal:
    case SqlSpot::Bracketed:
    case SqlSpot::DoubleQuoted: {
        const char close = spot_ == SqlSpot::Literal ? '\'' : spot_ == SqlSpot::Bracketed ? ']' : '"';
        const SqlSpot here = spot_;
        if (c == QLatin1Char(close)) {
            if (next(close))
                pair(i, here, here); // doubled: stays inside
            else
                spot_ = SqlSpot::Code;
        }
        return here;
    }
    case SqlSpot::LineComment:
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            spot_ = SqlSpot::Code;
            return SqlSpot::Code;
        }
        return SqlSpot::LineComment;
    case SqlSpot::BlockComment:
        if (c == QLatin1Char('/') && next('*')) {
            ++depth_;
            pair(i, SqlSpot::BlockComment, SqlSpot::BlockComment);
        } else if (c == QLatin1Char('*') && next('/')) {
            --depth_;
            pair(i, SqlSpot::BlockComment, depth_ == 0 ? SqlSpot::Code : SqlSpot::BlockComment);
        }
        return SqlSpot::BlockComment;
    }
    return spot_;
}

namespace {

bool nameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

bool plainNumber(const QString &text)
{
    qsizetype i = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    const qsizetype digitsFrom = i;
    while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128)
        ++i;
    if (i == digitsFrom)
        return false;
    if (i < text.size() && text[i] == QLatin1Char('.')) {
        const qsizetype fraction = ++i;
        while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128)
            ++i;
        if (i == fraction)
            return false;
    }
    return i == text.size();
}

QString inCode(const SqlPlaceholderValue &v)
{
    if (v.null || (v.list && v.texts.isEmpty()))
        return QStringLiteral("NULL");
    if (v.list) {
        QStringList quoted;
        for (const QString &t : v.texts)
            quoted << QuotedSql(t);
        return quoted.join(QLatin1Char(','));
    }
    const QString text = v.texts.value(0);
    if (v.bareNumber && plainNumber(text))
        // In brackets a minus after a minus of the text never starts a comment.
        return text.startsWith(QLatin1Char('-')) ? QLatin1Char('(') + text + QLatin1Char(')') : text;
    return QuotedSql(text);
}

QString inLiteral(const SqlPlaceholderValue &v)
{
    return v.null ? QString() : SqlQuotesDoubled(v.texts.join(QLatin1Char(',')));
}

} // namespace

void ForEachSqlParam(QStringView text, SqlMarks marks, const std::function<void(qsizetype at, QStringView name)> &found)
{
    SqlScanner scan(text, marks);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (scan.SpotAt(i) != SqlSpot::Code || text[i] != QLatin1Char(':'))
            continue;
        if (i + 1 < text.size() && text[i + 1] == QLatin1Char(':')) {
            scan.SpotAt(++i);
            continue;
        }
        qsizetype end = i + 1;
        while (end < text.size() && nameChar(text[end]))
            ++end;
        if (end == i + 1)
            continue;
        found(i, text.sliced(i + 1, end - i - 1));
        while (i + 1 < end)
            scan.SpotAt(++i);
    }
}

QString FillSqlPlaceholders(const QString &sql, const QList<SqlPlaceholderValue> &values,
                            const SqlPlaceholderRules &rules, QList<QPair<qsizetype, qsizetype>> *filled)
{
    QList<const SqlPlaceholderValue *> order;
    for (const SqlPlaceholderValue &v : values)
        if (!v.name.isEmpty() && std::all_of(v.name.begin(), v.name.end(), nameChar))
            order.append(&v);
    if (!rules.wholeName)
        std::stable_sort(order.begin(), order.end(), [](const SqlPlaceholderValue *a, const SqlPlaceholderValue *b) {
            return a->name.size() > b->name.size();
        });
    const QStringView text(sql);
    const auto match = [&](qsizetype from) -> const SqlPlaceholderValue * {
        const QStringView rest = text.mid(from);
        if (rules.wholeName) {
            qsizetype end = 0;
            while (end < rest.size() && nameChar(rest[end]))
                ++end;
            for (const SqlPlaceholderValue *v : order)
                if (end > 0 && rest.first(end).compare(v->name, rules.caseSensitivity) == 0)
                    return v;
            return nullptr;
        }
        for (const SqlPlaceholderValue *v : order)
            if (rest.startsWith(v->name, rules.caseSensitivity))
                return v;
        return nullptr;
    };

    QString out;
    out.reserve(sql.size());
    SqlScanner scan(text);
    for (qsizetype i = 0; i < text.size();) {
        const SqlSpot spot = scan.SpotAt(i);
        const SqlPlaceholderValue *v = nullptr;
        if (text[i] == QLatin1Char(':') && (spot == SqlSpot::Code || spot == SqlSpot::Literal))
            v = match(i + 1);
        if (!v) {
            out += text[i++];
            continue;
        }
        const qsizetype end = i + 1 + v->name.size();
        // A quote of the text right beside a literal put in would join the two.
        const bool code = spot == SqlSpot::Code;
        if (code && out.endsWith(QLatin1Char('\'')))
            out += QLatin1Char(' ');
        const qsizetype start = out.size();
        out += code ? inCode(*v) : inLiteral(*v);
        if (filled)
            filled->append({start, out.size()});
        if (code && end < text.size() && text[end] == QLatin1Char('\''))
            out += QLatin1Char(' ');
        for (++i; i < end; ++i)
            scan.SpotAt(i);
    }
    return out;
}
