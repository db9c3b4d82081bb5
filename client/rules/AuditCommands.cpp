// Audit, unaudit, close and reopen commands.
#include "rules/AuditCommands.h"

#include "rules/ModuleDeleteRules.h"
#include "rules/RuleCommands.h"
#include "rules/RuleHost.h"
#include "rules/RuleQueries.h"
#include "rules/RuleText.h"

#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "dataset/DataSet.h"
#include "protocol/SqlQuote.h"

namespace {

// The stock statements of one "UpdateStor(" line of the generated module,
// for the generated document G (quoted).
void GeneratedStock(RuleRun &run, const QString &billMod, const QString &line, const QString &G)
{
    // mid(11) drops the 11 characters of "UpdateStor(". The text is then cut at ");", and a comma
    // is appended so the last entry ends like the others.
    QString C = line.mid(11);
    if (const qsizetype end = C.indexOf(QStringLiteral(");")); end >= 0)
        C.truncate(end);
    C += QLatin1Char(',');
    const QString T = TableOf(run, Key(C, "StorBillMod"), Key(C, "StorBillName"));
    const QString A = Key(C, "SrurceType");
    const QStringList storKeys = ListItems(Key(C, "StorBillKeys"));
    QStringList keys = ListItems(Key(C, "SrurceKeys"));
    QStringList joins;
    // Each store key is paired with the source key at the same position. For example, store keys
    // FItemID,FStockID and source keys FItemID,FStock give "T.FItemID=A.FItemID and
    // T.FStockID=A.FStock".
    for (qsizetype i = 0; i < storKeys.size(); ++i)
        joins << T + QLatin1Char('.') + storKeys[i] + QLatin1Char('=') + A + QLatin1Char('.') + ItemAt(keys, i);
    const QString J = joins.join(QStringLiteral(" and "));
    QString extra;
    // extra takes at most 100 characters after "SrurceSQLAdd:" (13 characters). It is cut just
    // after its first comma, so it keeps that comma and can lead the select list. %s becomes the
    // generated key G. If extra already selects the first source key as " key,", that key is
    // dropped from the list used for both the select and the GROUP BY.
    if (const qsizetype at = C.indexOf(QStringLiteral("SrurceSQLAdd:")); at >= 0) {
        extra = C.mid(at + 13, 100);
        if (const qsizetype comma = extra.indexOf(QLatin1Char(',')); comma >= 0)
            extra.truncate(comma + 1);
        extra.replace(QStringLiteral("%s"), G);
        if (!keys.isEmpty() && extra.contains(QLatin1Char(' ') + keys.first() + QLatin1Char(',')))
            keys.removeFirst();
    }
    const QString keyList = keys.join(QLatin1Char(','));
    const QString field = Key(C, "SrurceField"), update = Key(C, "UpdateField");
    QString filter = Key(C, "SrurceFilter");
    filter.replace(QLatin1Char('/'), QLatin1Char(','));
    // The derived table, aliased by the source type A, sums the source field per key group. It
    // covers only the source rows whose master field equals G. In the filter, '/' stands for a
    // comma.
    const QString rows = QStringLiteral("(SELECT ") + extra + keyList + QStringLiteral(",SUM(") + field +
                         QStringLiteral(") AS ") + field + QStringLiteral(" FROM ") + TableOf(run, billMod, A) +
                         QStringLiteral(" WHERE     (") + Key(C, "SrurceMASField") + QStringLiteral(" =") + G +
                         QLatin1Char(')') + filter + QStringLiteral(" GROUP BY ") + keyList + QStringLiteral(") AS ") +
                         A;
    // With NewInserts, store rows missing for a key group are inserted first. The right outer join
    // keeps source groups that have no store row, and T.VKI IS NULL picks them out. Because this
    // statement is added before the update, the new rows are updated too.
    if (C.contains(QStringLiteral(",NewInserts:")))
        AddStatement(run, QStringLiteral("INSERT INTO ") + T + QStringLiteral(" SELECT DISTINCT ") +
                              QString(Key(C, "NewInserts")).replace(QLatin1Char('/'), QLatin1Char(',')) +
                              QStringLiteral(" FROM ") + T + QStringLiteral(" RIGHT OUTER JOIN ") + rows +
                              QStringLiteral(" ON ") + J + QStringLiteral(" WHERE ") + T +
                              QStringLiteral(".VKI IS NULL"));
    // UpdateType is placed between the column and the sum, so it acts as the operator. For
    // example, "+" gives "SET Qty = T.Qty+A.Qty".
    AddStatement(run, QStringLiteral("UPDATE ") + T + QStringLiteral(" SET ") + update + QStringLiteral(" = ") + T +
                          QLatin1Char('.') + update + Key(C, "UpdateType") + A + QLatin1Char('.') + field +
                          QStringLiteral(" FROM ") + T + QStringLiteral(" INNER JOIN ") + rows +
                          QStringLiteral(" ON ") + J);
    *run.Notices += QStringLiteral("BASIC:修改;Moduleid:") + Key(C, "StorBillMod") + QStringLiteral(";VKI:") + run.Key +
                    QLatin1Char('\r');
}

// Only rule lines that contain "UpdateStor(" produce statements. All other lines are ignored.
void GeneratedStockOfText(RuleRun &run, const QString &billMod, const QString &text, const QString &G)
{
    for (const QString &line : RuleLines(text))
        if (line.contains(QStringLiteral("UpdateStor(")))
            GeneratedStock(run, billMod, line, G);
}

// The select list of an insert: "(" + into + ") SELECT " + list, or " SELECT " + list; "/" a comma.
QString InsertList(const QString &into, const QString &list)
{
    // For example, into "A/B" and list "X/Y" give "(A,B) SELECT X,Y". The '/' replacement covers
    // the whole text, including the into part.
    QString text = into.isEmpty() ? QString(QStringLiteral(" SELECT ") + list)
                                  : QString(QLatin1Char('(') + into + QStringLiteral(") SELECT ") + list);
    text.replace(QLatin1Char('/'), QLatin1Char(','));
    return text;
}

// The "Funs" entries (token ending "()", replacement, "/") applied to the select list.
void ApplyFuns(RuleRun &run, QString &list, const QString &funs)
{
    // "//" becomes a comma first, and the appended '/' ends the last entry. Each pass takes the
    // token up to the first "()". A bracketed [name] in the remaining text becomes its definition
    // text. The replacement is the text from after "()" up to the next '/'. For example,
    // "Day()GETDATE()" turns each "Day()" in the list into "GETDATE()". The loop stops when no
    // "()" or no '/' is left.
    QString F = QString(funs).replace(QStringLiteral("//"), QStringLiteral(",")) + QLatin1Char('/');
    while (F.contains(QLatin1Char('/'))) {
        const qsizetype close = F.indexOf(QStringLiteral("()"));
        if (close < 0)
            break;
        const QString token = F.left(close + 2);
        if (const qsizetype open = F.indexOf(QLatin1Char('[')); open >= 0) {
            const qsizetype shut = F.indexOf(QLatin1Char(']'), open);
            if (shut > open) {
                const QString name = F.mid(open + 1, shut - open - 1);
                F.replace(QLatin1Char('[') + name + QLatin1Char(']'), DefinitionText(run, name));
            }
        }
        const qsizetype slash = F.indexOf(QLatin1Char('/'), close + 2);
        const QString replacement = F.mid(close + 2, slash < 0 ? -1 : slash - close - 2);
        list.replace(token, replacement);
        F.remove(0, F.indexOf(QLatin1Char('/')) + 2);
    }
}

} // namespace

// Only "审核" stamps the columns; any other action clears them. A column is set only when the
// definition names it. mid(1) drops the leading comma. When neither column exists, no statement is
// added.
void AddAuditColumns(RuleRun &run)
{
    const bool audit = run.Action == QStringLiteral(u"审核");
    QString set;
    if (DefinitionCaption(run, QStringLiteral("FTableName"), QStringLiteral("SCRUTINY")))
        set += audit ? QStringLiteral(",SCRUTINY=") + QuotedSql(UserName) : QStringLiteral(",SCRUTINY=''");
    if (DefinitionCaption(run, QStringLiteral("FTableName"), QStringLiteral("SCRUTIME")))
        set += audit ? QStringLiteral(",SCRUTIME=GETDATE()") : QStringLiteral(",SCRUTIME=NULL");
    if (!set.isEmpty())
        AddStatement(run, QStringLiteral("UPDATE ") + TableOf(run, run.ModuleNumber, QStringLiteral("FTableName")) +
                              QStringLiteral(" SET ") + set.mid(1) + QStringLiteral(" WHERE VKI=") + QuotedKey(run));
}

bool RunOnAuditToBill(RuleRun &run, const QString &params)
{
    // The generated document's key is asked of the server first. No answer, or an empty answer,
    // refuses the action. The quoted key G replaces [NewID] and keys the stock statements.
    const auto newKey = AskValue(run, COMPANIES, QStringLiteral("select NewID()"));
    if (!newKey || newKey->isEmpty())
        return RefuseUnanswered(run, QStringLiteral("OnAuditToBill"));
    const QString G = QuotedSql(*newKey);
    const QString billMod = Key(params, "BillMod");
    const ModuleRules rules = ModuleRuleTexts(run, ModuleFid(run, billMod));
    // Statements are added in this order: the generated module's BeforeSave stock statements, the
    // header insert, the line insert, then its AfterSave stock statements.
    GeneratedStockOfText(run, billMod, rules.BeforeSave, G);
    QString header = Key(params, "BillInserts");
    header.replace(QStringLiteral("[NewID]"), G);
    ApplyFuns(run, header, Key(params, "Funs"));
    header = InsertList(Key(params, "BillIntoInserts"), header);
    const QString target = TableOf(run, billMod, Key(params, "BillTYPE"));
    const QString source = Key(params, "BillSrurce");
    QString lines = Key(params, "BillEntryInserts");
    lines.replace(QStringLiteral("[NewID]"), G);
    lines = InsertList(Key(params, "BillEntryIntoInserts"), lines);
    // The header insert opens "IF not EXISTS ... begin", and the line insert closes it with " end
    // ". Both inserts are therefore skipped when a document already names this one in FSrurceVKI,
    // so a repeated audit creates no second copy.
    AddStatement(run, QStringLiteral("IF not EXISTS ( SELECT 1 FROM ") + target +
                          QStringLiteral(" WHERE FSrurceVKI = ") + QuotedKey(run) + QStringLiteral(") begin ") +
                          QStringLiteral("INSERT INTO ") + target + header + QStringLiteral(" FROM ") +
                          TableOf(run, run.ModuleNumber, source) + QStringLiteral(" as ") + source +
                          QStringLiteral(" WHERE ") + Key(params, "KeyVKI") + QLatin1Char('=') + QuotedKey(run) +
                          Key(params, "BillFilter"));
    AddStatement(run, QStringLiteral("INSERT INTO ") + TableOf(run, billMod, Key(params, "BillEntryTYPE")) + lines +
                          QStringLiteral(" FROM ") + TableOf(run, run.ModuleNumber, Key(params, "BillEntrySrurce")) +
                          QStringLiteral(" WHERE ") + Key(params, "KeyVKIEntry") + QLatin1Char('=') + QuotedKey(run) +
                          Key(params, "BillEntryFilter") + QStringLiteral(" end "));
    GeneratedStockOfText(run, billMod, rules.AfterSave, G);
    return true;
}

// The generated document is found by its FindVKI column holding this document's key. No answer
// refuses. An empty answer means nothing was generated, so there is nothing to remove.
bool RunOnAuditDellBill(RuleRun &run, const QString &params)
{
    const QString billMod = Key(params, "BillMod");
    const QString header = TableOf(run, billMod, Key(params, "BillTYPE"));
    const auto generated =
        AskValue(run, UseCOMPANIES,
                 QStringLiteral("select ") + Key(params, "KeyVKI") + QStringLiteral(" from ") + header +
                     QStringLiteral(" where ") + Key(params, "FindVKI") + QStringLiteral(" = ") + QuotedKey(run));
    if (!generated)
        return RefuseUnanswered(run, QStringLiteral("OnAuditDellBill"));
    if (generated->isEmpty())
        return true;
    const QString G = QuotedSql(*generated);
    // The draft goes as a delete of it would: everything its own saves took (stock,
    // first-in-first-out issues, write-backs) is given back before its rows go.
    const int fid = ModuleFid(run, billMod);
    vk::DataSet definitions;
    TKQW *proxy = run.Host ? run.Host->Server() : nullptr;
    // Without a server proxy or loadable definitions, only the "UpdateStor(" lines of the module's
    // rule text 0 are used. Otherwise the module's delete rules run for the generated key, and
    // their refusal refuses this action.
    if (!proxy || !LoadModuleDefinitions(*proxy, QString::number(fid), definitions))
        GeneratedStockOfText(run, billMod, ModuleRuleText(run, fid, 0), G);
    else if (!RunDeleteRulesOf(run, definitions, *generated)) {
        run.Refusal = QStringLiteral(u"由本单据生成的单据不能删除，本单据不能") + run.Action;
        return false;
    }
    // The rows are deleted after the statements above, so those statements still find them.
    AddStatement(run, QStringLiteral(" DELETE FROM ") + header + QStringLiteral(" WHERE ") + Key(params, "KeyVKI") +
                          QLatin1Char('=') + G);
    AddStatement(run, QStringLiteral(" DELETE FROM ") + TableOf(run, billMod, Key(params, "BillEntryTYPE")) +
                          QStringLiteral(" WHERE ") + Key(params, "KeyVKIEntry") + QLatin1Char('=') + G);
    return true;
}

// In line-close mode, only a grid named like SetTableType (ignoring case) is touched, and only its
// active line, matched by VKI. Any other grid passes without a statement. Outside that mode, every
// row of the document is set.
bool RunSetCloseQty(RuleRun &run, const QString &params)
{
    const QString tableType = Key(params, "SetTableType");
    QString line;
    if (run.Host && run.Host->LineCloseMode()) {
        if (run.Host->ActiveGridName().compare(tableType, Qt::CaseInsensitive) != 0)
            return true;
        line = QStringLiteral(" And VKI=") + QuotedSql(run.Host->ActiveLineKey());
    }
    // "关闭" takes CloseVE; any other action takes KCloseVE.
    const QString value = Key(params, run.Action == QStringLiteral(u"关闭") ? "CloseVE" : "KCloseVE");
    AddStatement(run, QStringLiteral("UPDATE ") + TableOf(run, run.ModuleNumber, tableType) + QStringLiteral(" Set ") +
                          Key(params, "SetField") + QStringLiteral(" = ") + value + QStringLiteral(" where ") +
                          Key(params, "KeyVKI") + QLatin1Char('=') + QuotedKey(run) + line);
    return true;
}
