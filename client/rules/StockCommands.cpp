// Stock, cost and field updates and the stored-query commands. The BeforeSave
// half takes away what the stored document contributed, the AfterSave half
// adds what the saved one contributes; the audit stock lines do the same for
// "审核" and "反审". Values of the run (the key, the user) go in quoted;
// names come from the module definitions as the designer wrote them.
#include "rules/StockCommands.h"

#include "rules/RuleCommands.h"
#include "rules/RuleQueries.h"
#include "rules/RuleText.h"

#include "connection/LoginContext.h"
#include "protocol/SqlQuote.h"

namespace {

// A stock line's tables, join and the extra select part with the keys left.
struct StockShape {
    // T is the stock table (StorBillMod/StorBillName), S is this module's table for the SrurceType
    // alias A, and J is the ON text pairing stock keys with source keys. extra and keys form the
    // front of the grouped SELECT.
    QString T, S, A, J, extra, keys;
    QStringList storKeys, srcKeys; // parallel, as written
};

// The extra select part (text after "SrurceSQLAdd:" up to and with its first
// ","; "%s" the quoted key, "/" a comma) and the source keys it does not
// already select.
void ExtraPart(const QString &params, const QString &quotedKey, QString &extra, QStringList &keys)
{
    // The number 13 is the length of "SrurceSQLAdd:". The part is cut at its first comma before
    // '/' is turned into ',', so '/' is how the extra part can contain commas. The kept comma
    // separates it from the keys that follow.
    const qsizetype at = params.indexOf(QStringLiteral("SrurceSQLAdd:"));
    if (at < 0)
        return;
    extra = params.mid(at + 13, 200);
    if (const qsizetype comma = extra.indexOf(QLatin1Char(',')); comma >= 0)
        extra.truncate(comma + 1);
    extra.replace(QStringLiteral("%s"), quotedKey);
    extra.replace(QLatin1Char('/'), QLatin1Char(','));
    // Leading source keys are removed only while the extra part already selects them as " key,".
    // For example, keys [FStock, FItem] with extra " FStock," leave [FItem]. The loop stops at the
    // first key that is not found.
    while (!keys.isEmpty() && extra.contains(QLatin1Char(' ') + keys.first() + QLatin1Char(',')))
        keys.removeFirst();
}

StockShape ShapeOf(RuleRun &run, const QString &params)
{
    StockShape s;
    s.T = TableOf(run, Key(params, "StorBillMod"), Key(params, "StorBillName"));
    s.A = Key(params, "SrurceType");
    // The document's own line table comes from the running module, with A as both the type name
    // looked up and the alias.
    s.S = TableOf(run, run.ModuleNumber, s.A);
    s.storKeys = ListItems(Key(params, "StorBillKeys"));
    s.srcKeys = ListItems(Key(params, "SrurceKeys"));
    QStringList joins;
    for (qsizetype i = 0; i < s.storKeys.size(); ++i)
        joins << s.T + QLatin1Char('.') + s.storKeys[i] + QLatin1Char('=') + s.A + QLatin1Char('.') +
                     ItemAt(s.srcKeys, i);
    s.J = joins.join(QStringLiteral(" and "));
    QStringList keys = s.srcKeys;
    ExtraPart(params, QuotedKey(run), s.extra, keys);
    s.keys = keys.join(QLatin1Char(','));
    return s;
}

QString Filter(const QString &params, const char *key)
{
    QString f = Key(params, key);
    f.replace(QLatin1Char('/'), QLatin1Char(','));
    return f;
}

QString SourceRows(RuleRun &run, const StockShape &s, const QString &params, const QString &sums)
{
    // Yields this bill's document lines, filtered by SrurceFilter and grouped by the remaining
    // keys, as a derived table named A. The caller supplies the SUM columns.
    return QStringLiteral("(SELECT ") + s.extra + s.keys + sums + QStringLiteral(" FROM ") + s.S +
           QStringLiteral(" WHERE     (") + Key(params, "SrurceMASField") + QStringLiteral(" =") + QuotedKey(run) +
           QLatin1Char(')') + Filter(params, "SrurceFilter") + QStringLiteral(" GROUP BY ") + s.keys +
           QStringLiteral(") AS ") + s.A;
}

// The stock family's statements of one line (Part of both engines).
void StockStatements(RuleRun &run, const QString &params, bool withCheck)
{
    const StockShape s = ShapeOf(run, params);
    const QString type = Key(params, "UpdateType");
    const QStringList updates = ListItems(Key(params, "UpdateField"));
    const QStringList sources = ListItems(Key(params, "SrurceField"));
    QStringList sets;
    QString sums;
    for (qsizetype i = 0; i < updates.size(); ++i) {
        const QString f = ItemAt(sources, i);
        // For example, updates [FQty], sources [FNum], type "-", T "TS" and A "B" give "FQty =
        // TS.FQty-B.FNum" and ",SUM(FNum) AS FNum".
        sets << updates[i] + QStringLiteral(" = ") + s.T + QLatin1Char('.') + updates[i] + type + s.A +
                    QLatin1Char('.') + f;
        sums += QStringLiteral(",SUM(") + f + QStringLiteral(") AS ") + f;
    }
    // The check is built only when the caller asks for it and CheckStor is exactly "True". A
    // missing CheckStor means no check.
    if (withCheck && Key(params, "CheckStor") == QLatin1String("True"))
        AppendStockCheck(run.CheckSQL, NegativeStockStatement(run, params, Key(params, "CheckStorField"),
                                                              Key(params, "CheckUpField")));
    const QString inserts = Key(params, "NewInserts");
    // Inserts stock rows that the document's key combinations lack: through the RIGHT OUTER JOIN,
    // any unmatched stock VKI is NULL. It is added before the UPDATE, whose inner join would
    // otherwise pass those combinations by.
    if (params.contains(QStringLiteral(",NewInserts:")) && !inserts.isEmpty())
        AddStatement(run, QStringLiteral("INSERT INTO ") + s.T + QStringLiteral(" SELECT DISTINCT ") +
                              QString(inserts).replace(QLatin1Char('/'), QLatin1Char(',')) + QStringLiteral(" FROM ") +
                              s.T + QStringLiteral(" RIGHT OUTER JOIN ") + SourceRows(run, s, params, sums) +
                              QStringLiteral(" ON ") + s.J + QStringLiteral(" WHERE ") + s.T +
                              QStringLiteral(".VKI IS NULL"));
    QString costSet, costSum;
    // The cost column, when present, is moved with the same type operator as the quantities.
    if (params.contains(QStringLiteral("UpdateCost:"))) {
        const QString cost = Key(params, "UpdateCost"), from = Key(params, "SrurceCost");
        costSet = QLatin1Char(',') + cost + QStringLiteral(" = ") + s.T + QLatin1Char('.') + cost + type + s.A +
                  QLatin1Char('.') + from;
        costSum = QStringLiteral(",SUM(") + from + QStringLiteral(") AS ") + from;
    }
    AddStatement(run, QStringLiteral("UPDATE ") + s.T + QStringLiteral(" SET ") + sets.join(QLatin1Char(',')) +
                          costSet + QStringLiteral(" FROM ") + s.T + QStringLiteral(" INNER JOIN ") +
                          SourceRows(run, s, params, sums + costSum) + QStringLiteral(" ON ") + s.J);
    *run.Notices += QStringLiteral("BASIC:修改;Moduleid:") + Key(params, "StorBillMod") + QStringLiteral(";VKI:") +
                    run.Key + QLatin1Char('\r');
}

QString FieldJoin(const QString &params, bool expressions)
{
    const QString bill = Key(params, "BillTable"), data = Key(params, "DataTable");
    const QStringList billKeys = ListItems(Key(params, "BillKeys"));
    const QStringList toKeys = ListItems(Key(params, "ToKeys"));
    QStringList joins;
    for (qsizetype i = 0; i < billKeys.size(); ++i) {
        // In expression mode, a bill key starting with '(' is used as a raw expression instead of
        // being prefixed with the bill table.
        const QString b = expressions && billKeys[i].startsWith(QLatin1Char('('))
                              ? billKeys[i]
                              : bill + QLatin1Char('.') + billKeys[i];
        joins << b + QLatin1Char('=') + data + QLatin1Char('.') + ItemAt(toKeys, i);
    }
    return joins.join(QStringLiteral(" and "));
}

bool AuditFields(RuleRun &run, const QString &params, bool extended)
{
    const QString bill = Key(params, "BillTable"), data = Key(params, "DataTable");
    QString values = Key(params, "DataField");
    // "//" is a literal "/" in the extended form, so that a value can divide.
    const QChar marker(0x1F);
    if (extended)
        values.replace(QStringLiteral("//"), QString(marker));
    const QStringList updates = ListItems(Key(params, "UPDATEField"));
    QStringList dataFields = ListItems(values);
    QStringList sets;
    for (qsizetype i = 0; i < updates.size(); ++i)
        sets << updates[i] + QLatin1Char('=') + QString(ItemAt(dataFields, i)).replace(marker, QLatin1Char('/'));
    const QString where = Key(params, "WhereField");
    // A WhereField that already has a table prefix is used as written; otherwise it is prefixed
    // with the data table.
    const QString compared = where.contains(QLatin1Char('.')) ? where : data + QLatin1Char('.') + where;
    AddStatement(run, QStringLiteral(" UPDATE ") + bill + QStringLiteral(" SET ") + sets.join(QStringLiteral(", ")) +
                          QStringLiteral(" FROM ") + bill + QStringLiteral(" INNER JOIN ") + data +
                          QStringLiteral(" ON ") + FieldJoin(params, extended) + QStringLiteral(" WHERE (") + compared +
                          QStringLiteral(" = ") + QuotedKey(run) + QLatin1Char(')') + Key(params, "SQLFilter"));
    return true;
}

} // namespace

QString NegativeStockStatement(RuleRun &run, const QString &params, const QString &F, const QString &U)
{
    const StockShape s = ShapeOf(run, params);
    const QString mod = Key(params, "StorBillMod");
    // The stock keys' display names, joined on the document's own keys so that
    // a row the stock table lacks yet is named too.
    QString list;
    // Builds the IN list of the stock key names as N'...' literals.
    for (const QString &k : s.storKeys)
        list += (list.isEmpty() ? QStringLiteral("N") : QStringLiteral(", N")) + QuotedSql(k);
    const auto rows = AskDefinitionRows(
        run, DBNAME,
        QStringLiteral(
            " SELECT E.FFiled, CASE WHEN L.FLookUpFags = 1 THEN L.FTableName + '_V' ELSE L.FTableName END AS "
            "TableName, E.FKeyFiled, E.FDisplayFiled FROM TClassBill AS T INNER JOIN TClassBillEntry AS E ON "
            "T.FID = E.FID INNER JOIN TClassBill AS L ON E.FLookUpTableID = L.FID  WHERE (E.FFiled IN (") +
            list + QStringLiteral(")) AND (T.FNumber=") + QuotedSql(mod) +
            QStringLiteral(") AND (E.FIsList = 1) ORDER BY L.FTableName, E.FFiled, E.FIndex"));
    QString joins, display;
    QStringList named;
    if (rows) {
        for (const QStringList &r : *rows) {
            const QString field = r.value(0), table = r.value(1), keyField = r.value(2), shown = r.value(3);
            // Skips definition rows whose field is not a stock key or whose lookup table is empty.
            // Alias L<i> follows the key's position, and each field gets only one LEFT JOIN.
            const qsizetype at = s.storKeys.indexOf(field);
            if (at < 0 || table.isEmpty())
                continue;
            const QString source = s.A + QLatin1Char('.') + ItemAt(s.srcKeys, at);
            const QString alias = QStringLiteral("L") + QString::number(at);
            if (!named.contains(field)) {
                joins += QStringLiteral(" LEFT JOIN ") + table + QStringLiteral(" AS ") + alias +
                         QStringLiteral(" ON ") + alias + QLatin1Char('.') + keyField + QLatin1Char('=') + source;
                named << field;
            }
            // Each key's text is its lookup display value or, when that is NULL, the source key
            // value converted to nvarchar(100), followed by a space.
            display += QStringLiteral("+ISNULL(") + alias + QLatin1Char('.') + shown +
                       QStringLiteral(",CONVERT(nvarchar(100),") + source + QStringLiteral("))+' '");
        }
    }
    // No key shown in lists: the line names the document's key values.
    if (display.isEmpty())
        for (qsizetype i = 0; i < s.storKeys.size(); ++i)
            display += QStringLiteral("+ISNULL(CONVERT(nvarchar(100),") + s.A + QLatin1Char('.') +
                       ItemAt(s.srcKeys, i) + QStringLiteral("),'')+' '");
    // Because of the RIGHT JOIN, a key combination with no stock row counts as 0 stock. For
    // example, with type "-", stock 5 and document 8 give 5-8=-3, which is below 0, so that
    // combination is named. All names come back as one CHAR(13)-separated value.
    return QStringLiteral(
               "SET NOCOUNT ON;\r DECLARE @sql_col VARCHAR(8000)\rset @sql_col=''\r SELECT @sql_col= @sql_col") +
           display + QStringLiteral("+Char(13)") + QStringLiteral(" FROM ") + s.T + QStringLiteral(" RIGHT JOIN ") +
           SourceRows(run, s, params, QStringLiteral(",SUM(") + F + QStringLiteral(") AS ") + F) +
           QStringLiteral(" ON ") + s.J + joins + QStringLiteral(" where ISNULL(") + s.T + QLatin1Char('.') + U +
           QStringLiteral(",0)") + Key(params, "UpdateType") + s.A + QLatin1Char('.') + F +
           QStringLiteral("<-0\r SELECT @sql_col\r SET NOCOUNT OFF;");
}

QStringList AuditStockChecks(RuleRun &run)
{
    // 19 and 21 are the lengths of "OnAuditUpdateStorA(" and "OnUnAuditUpdateStorA(". Any action
    // other than "审核" uses the unaudit name.
    const bool audit = run.Action == QStringLiteral(u"审核");
    const QString name = audit ? QStringLiteral("OnAuditUpdateStorA(") : QStringLiteral("OnUnAuditUpdateStorA(");
    const int removed = audit ? 19 : 21;
    QStringList statements;
    for (const QString &line : RuleLinesHolding(run.AfterSave, name)) {
        // Only lines that contain a '-' anywhere are checked.
        if (!line.contains(QLatin1Char('-')))
            continue;
        QString params = line.mid(removed);
        if (const qsizetype end = params.indexOf(QStringLiteral(");")); end >= 0)
            params.truncate(end);
        params += QLatin1Char(',');
        // Unlike StockStatements, a line without CheckStor is checked here. Only an explicit value
        // other than "True" skips it.
        if (params.contains(QStringLiteral("CheckStor:")) && Key(params, "CheckStor") != QLatin1String("True"))
            continue;
        // Only the first SrurceField and the first UpdateField take part in the check.
        statements << NegativeStockStatement(run, params, ListItems(Key(params, "SrurceField")).value(0),
                                             ListItems(Key(params, "UpdateField")).value(0));
    }
    return statements;
}

bool RunUpdateStor(RuleRun &run, const QString &params)
{
    // Only the AfterSave run adds the negative-stock check; the audit variant below never does.
    StockStatements(run, params, run.After);
    return true;
}

bool RunAuditUpdateStor(RuleRun &run, const QString &params)
{
    StockStatements(run, params, false);
    return true;
}

bool RunUpdateCost(RuleRun &run, const QString &params)
{
    const QString table = Key(params, "UpdateTable"), field = Key(params, "UpdateField");
    const QString sumTable = Key(params, "SumTable"), sumField = Key(params, "SumField"),
                  sumKey = Key(params, "SumKeyS");
    // Sums SumField over this bill's SumTable rows, grouped by SumKeyS. AfterSave adds the sum and
    // BeforeSave subtracts it.
    AddStatement(run, QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + field + QLatin1Char('=') + table +
                          QLatin1Char('.') + field + (run.After ? QStringLiteral(" + T.") : QStringLiteral(" - T.")) +
                          sumField + QStringLiteral(" FROM ") + table + QStringLiteral(" INNER JOIN (SELECT ") +
                          sumKey + QStringLiteral(", SUM(") + sumField + QStringLiteral(") AS ") + sumField +
                          QStringLiteral(" FROM ") + sumTable + QStringLiteral(" WHERE (") + sumKey + QLatin1Char('=') +
                          QuotedKey(run) + QStringLiteral(") GROUP BY ") + sumKey + QStringLiteral(") AS T ON ") +
                          table + QLatin1Char('.') + Key(params, "UpdateKeyS") + QStringLiteral(" = T.") + sumKey);
    return true;
}

bool RunUpdateBillFields(RuleRun &run, const QString &params)
{
    const QString bill = Key(params, "BillTable"), data = Key(params, "DataTable");
    // UPDATEField and DataField go in as one raw assignment. SQLFilter is appended as written
    // after the key condition.
    AddStatement(run, QStringLiteral(" UPDATE ") + bill + QStringLiteral(" SET ") + Key(params, "UPDATEField") +
                          QStringLiteral(" = ") + Key(params, "DataField") + QStringLiteral(" FROM ") + bill +
                          QStringLiteral(" INNER JOIN ") + data + QStringLiteral(" ON ") + FieldJoin(params, false) +
                          QStringLiteral(" WHERE (") + data + QLatin1Char('.') + Key(params, "WhereField") +
                          QStringLiteral(" = ") + QuotedKey(run) + QLatin1Char(')') + Key(params, "SQLFilter"));
    return true;
}

bool RunUnAuditUpdateBillFields(RuleRun &run, const QString &params)
{
    return AuditFields(run, params, false);
}

bool RunAuditUpdateBillFields(RuleRun &run, const QString &params)
{
    return AuditFields(run, params, true);
}

bool RunExecQueFrom(RuleRun &run, const QString &params)
{
    const QString name = Key(params, "QueryBill");
    // When the server gives no answer, the result is whatever RefuseUnanswered returns for the
    // query name.
    const auto text = AskValue(run, DBNAME,
                               QStringLiteral("SELECT FSQLString FROM sysQuery sysQuery WHERE (sysQuery.FBillNo = ") +
                                   QuotedSql(name) + QLatin1Char(')'));
    if (!text)
        return RefuseUnanswered(run, name);
    QString sql = *text;
    // User names and the action are quoted, DBNAME is bracketed, and [VKI] becomes the quoted key.
    // A text that is empty after trimming adds no statement.
    sql.replace(QStringLiteral("[UserName]"), QuotedSql(UserName));
    sql.replace(QStringLiteral("[VkUser]"), QuotedSql(VkUser));
    sql.replace(QStringLiteral("[DBNAME]"), BracketName(DBNAME));
    sql.replace(QStringLiteral("[VKI]"), QuotedKey(run));
    sql.replace(QStringLiteral("[RightName]"), QuotedSql(run.Action));
    if (!sql.trimmed().isEmpty())
        AddStatement(run, sql);
    return true;
}

void AppendStockCheck(QString &checks, const QString &check)
{
    static const QString declaration = QStringLiteral(" DECLARE @sql_col VARCHAR(8000)\r");
    // NegativeStockStatement texts all declare @sql_col. Every later check drops that declaration,
    // because T-SQL rejects declaring the same variable twice in one batch.
    if (checks.contains(declaration))
        checks += QString(check).remove(declaration);
    else
        checks += check;
}
