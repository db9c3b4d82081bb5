// T-SQL texts the product sent, put in SQLite's words for a peer that runs them on copies of the
// same files.
#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace bench {

// One captured text in SQLite's words, split where T-SQL runs statements one behind the other.
inline QStringList SqliteStatements(QString sql)
{
    sql.replace(QStringLiteral("[DEMODATA].dbo."), QString());
    static const QRegularExpression threePart(QStringLiteral("\\[(\\w+)\\]\\.dbo\\."));
    sql.replace(threePart, QStringLiteral("\\1."));
    sql.replace(QStringLiteral("dbo."), QString());
    static const QRegularExpression national(QStringLiteral("([\\s=(,])N'"));
    sql.replace(national, QStringLiteral("\\1'"));
    static const QRegularExpression isnull(QStringLiteral("(?i)\\bISNULL\\("));
    sql.replace(isnull, QStringLiteral("IFNULL("));
    sql.replace(QStringLiteral("getdate()"), QStringLiteral("datetime('now')"), Qt::CaseInsensitive);
    sql.replace(QStringLiteral("NEWID()"), QStringLiteral("lower(hex(randomblob(16)))"), Qt::CaseInsensitive);
    sql.replace(QStringLiteral("+' '+"), QStringLiteral("||' '||"));
    sql.replace(QStringLiteral("+'_V'"), QStringLiteral("||'_V'"));
    static const QRegularExpression convert(QStringLiteral("(?i)Convert\\(n?varchar\\(\\d+\\),([^)]*)\\)"));
    sql.replace(convert, QStringLiteral("CAST(\\1 AS TEXT)"));
    // Split however the rule texts spell the verb ("Delete From" after a guard's RAISERROR).
    static const QRegularExpression next(QStringLiteral("(?<=[\\s)])(?=INSERT INTO |UPDATE |DELETE FROM )"),
                                         QRegularExpression::CaseInsensitiveOption);
    QStringList statements = sql.split(next, Qt::SkipEmptyParts);
    // A change's own guard after it ("… IF @@ROWCOUNT=0 RAISERROR(…)") holds on the peer's copy.
    static const QRegularExpression rowCountGuard(
        QStringLiteral("\\s+IF @@ROWCOUNT\\s*=\\s*0\\s+RAISERROR\\(.*\\)\\s*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    // UPDATE t SET … FROM t INNER JOIN j ON c [WHERE w]: SQLite names the target once and joins in WHERE.
    static const QRegularExpression joined(
        QStringLiteral("^UPDATE (\\w+) SET (.*?) FROM \\1 INNER JOIN (.*) ON (.*?)(?: WHERE (.*))?$"),
        QRegularExpression::DotMatchesEverythingOption);
    // A RIGHT JOIN (q) AS b ON c: the same rows as (q) AS b LEFT JOIN A ON c, which SQLite plans with
    // A's indexes instead of walking A whole for every row of b (the server writes it so too).
    static const QRegularExpression right(QStringLiteral("FROM (\\w+) RIGHT (?:OUTER )?JOIN (\\(.*\\) AS \\w+) ON "),
                                          QRegularExpression::DotMatchesEverythingOption |
                                              QRegularExpression::CaseInsensitiveOption);
    // A statement's own TOP keeps its rows to that many, as a LIMIT at its end: without it the peer
    // reads every row where the server stops at the limit. A TOP inside a statement just goes.
    static const QRegularExpression leadingTop(QStringLiteral("(?i)^select\\s+top\\s+(\\d+)\\s"));
    static const QRegularExpression top(QStringLiteral("(?i)select\\s+top\\s+\\d+\\s"));
    QStringList out;
    for (QString one : statements) {
        one = one.trimmed();
        if (one.isEmpty())
            continue;
        const auto limited = leadingTop.match(one);
        one.replace(top, QStringLiteral("select "));
        if (limited.hasMatch()) {
            while (one.endsWith(u';'))
                one.chop(1);
            one += QStringLiteral(" LIMIT ") + limited.captured(1);
        }
        one.replace(right, QStringLiteral("FROM \\2 LEFT JOIN \\1 ON "));
        one.replace(rowCountGuard, QString());
        const auto m = joined.match(one);
        if (m.hasMatch()) {
            // A WHERE inside a subquery of the join's condition is not the statement's own.
            QString on = m.captured(4), where = m.captured(5);
            if (on.count(u'(') != on.count(u')')) {
                on += QStringLiteral(" WHERE ") + where;
                where.clear();
            }
            one = QStringLiteral("UPDATE %1 SET %2 FROM %3 WHERE (%4)")
                      .arg(m.captured(1), m.captured(2), m.captured(3), on) +
                  (where.isEmpty() ? QString() : QStringLiteral(" AND (%1)").arg(where));
        }
        out << one;
    }
    return out;
}

} // namespace bench
