// BeforeSave checks and refusals.
#include "rules/CheckCommands.h"

#include "rules/RuleCommands.h"
#include "rules/RuleHost.h"
#include "rules/RuleQueries.h"
#include "rules/StockCommands.h"
#include "rules/StoredRows.h"

#include "connection/LoginContext.h"
#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "protocol/SqlQuote.h"

#include <QStringList>

#include <stdexcept>

namespace {

bool Refuse(RuleRun &run, const QString &text)
{
    run.Refusal = text;
    return false;
}

// Throws when there is no host or the window has no such dataset, instead of returning null.
vk::DataSet &WindowSet(RuleRun &run, const QString &name)
{
    vk::DataSet *ds = run.Host ? run.Host->WindowDataSet(name) : nullptr;
    if (!ds)
        throw std::runtime_error(QString("the window has no dataset " + name).toStdString());
    return *ds;
}

// A count or sum answered by the server; nothing when it did not answer.
std::optional<double> AskNumber(RuleRun &run, const QString &sql)
{
    const auto answer = AskValue(run, COMPANIES, sql);
    if (!answer)
        return std::nullopt;
    return answer->toDouble();
}

} // namespace

// The parameters come from the first "CheckUpSrurce(" in BeforeSave, up to ");", with a comma
// appended. When there is none, the check passes.
bool RunCheckUpSrurce(RuleRun &run)
{
    const QString name = QStringLiteral("CheckUpSrurce(");
    const qsizetype at = run.BeforeSave.indexOf(name);
    if (at < 0)
        return true;
    QString params = run.BeforeSave.mid(at + name.size());
    if (const qsizetype end = params.indexOf(QStringLiteral(");")); end >= 0)
        params.truncate(end);
    params += QLatin1Char(',');
    const QString setName = Key(params, "FSrurecBill");
    const vk::DataSet &window = WindowSet(run, setName);
    const StoredRows lines(window);
    const QString executed = Key(params, "FExecutedQTY"), source = Key(params, "FSrurceQTY");
    if (lines.rows().empty())
        return true; // the field names are only checked against a line
    const int sourceField = lines.field(source), executedField = lines.field(executed);
    const QString refusal = QStringLiteral(u"本单据存在超过任务的数量\r不能") + run.Action + QLatin1Char('\r');
    // The executed figures shown are those of when the window opened; another desktop's document
    // may have executed more since. The batch compares each stored line's own figure with the
    // source quantity the save keeps.
    const vk::Field *vki = window.findField(QStringLiteral("VKI"));
    // stored is true only for "修改" when VKI is a data field. A line whose source quantity is below
    // its executed quantity refuses at once. Each stored line that has a VKI adds an "executed >
    // source" condition for the batch to check again.
    const bool stored = run.Action == QStringLiteral(u"修改") && vki && vki->fieldKind() == vk::FieldKind::Data;
    QStringList above;
    for (const vk::Bookmark row : lines.rows()) {
        const double sourceQty = lines.number(row, sourceField);
        if (sourceQty < lines.number(row, executedField))
            return Refuse(run, refusal);
        if (stored && !lines.isNull(row, vki->index()))
            above << QStringLiteral("(VKI = ") + QuotedSql(lines.value(row, vki->index()).toString()) +
                         QStringLiteral(" AND ") + executed + QStringLiteral(" > ") +
                         QString::number(sourceQty, 'g', 15) + QLatin1Char(')');
    }
    if (!above.isEmpty())
        AddStatement(run, RefuseIfAny(TableOf(run, run.ModuleNumber, QLatin1Char('F') + setName),
                                      above.join(QStringLiteral(" OR ")), refusal));
    return true;
}

bool RunNegativeStockCheck(RuleRun &run)
{
    // Every statement must answer empty text. A non-empty answer, trimmed, becomes the detail of
    // the refusal. No answer refuses.
    for (const QString &statement : AuditStockChecks(run)) {
        const auto answer = AskValue(run, COMPANIES, statement);
        if (!answer)
            return RefuseUnanswered(run, QStringLiteral(u"负库存"));
        if (!answer->trimmed().isEmpty())
            return Refuse(run,
                          QStringLiteral(u"本单据存在负库存不能") + run.Action + QLatin1Char('\r') + answer->trimmed());
    }
    return true;
}

// The condition is built from the header's current values, and the captions name the fields for
// the refusal. An empty field list passes.
bool RunCheckRepeat(RuleRun &run, const QString &params)
{
    vk::DataSet &header = WindowSet(run, QStringLiteral("Cds1"));
    QString captions = QStringLiteral(" "), condition;
    for (const QString &f : ListItems(Key(params, "Fileds"))) {
        if (f.isEmpty())
            continue;
        captions += DefinitionCaption(run, QString(), f).value_or(QString()) + QLatin1Char(' ');
        condition += QStringLiteral(" and ") + f + QLatin1Char('=') + QuotedSql(header.fieldByName(f).asString());
    }
    if (condition.isEmpty())
        return true;
    // VKI excludes the record itself. Without VKI, the leading " and " (5 characters) is removed.
    // For example, FNumber 'A01' with VKI 'k' gives "VKI<>'k' and FNumber='A01'".
    if (const vk::Field *vki = header.findField(QStringLiteral("VKI")))
        condition = QStringLiteral("VKI<>") + QuotedSql(vki->asString()) + condition;
    else
        condition.remove(0, 5);
    const QString table = DefinitionText(run, QStringLiteral("FTableName"));
    const auto count =
        AskNumber(run, QStringLiteral("SELECT COUNT(0) FROM ") + table + QStringLiteral(" WHERE ") + condition);
    if (!count)
        return RefuseUnanswered(run, QStringLiteral("CheckRepeat"));
    const QString refusal = captions + QStringLiteral(u"重复不能保存！");
    if (*count > 0) {
        // On refusal in record-edit mode, a browsing header is put back into edit.
        if (run.Host->IsRecordEdit() && header.state() == vk::DataSetState::Browse)
            header.edit();
        return Refuse(run, refusal);
    }
    // Another desktop may store the same values between the question and the store: the store's
    // batch asks again.
    const QString again = RefuseIfAny(table, condition, refusal);
    // In record-edit mode the host keeps the store check; otherwise the check goes into the batch.
    if (run.Host->IsRecordEdit())
        run.Host->KeepStoreCheck(again);
    else
        AddStatement(run, again);
    return true;
}

bool RunCheckItemDel(RuleRun &run, const QString &)
{
    // The statement names its database itself: it runs where the session is.
    const QString ask = BracketName(DBNAME) + QStringLiteral(".dbo.CheckItemDel ") + QuotedSql(COMPANIES) +
                        QLatin1Char(',') + QString::number(DefinitionText(run, QStringLiteral("FID")).toInt()) +
                        QLatin1Char(',') + QuotedKey(run);
    const auto answer = AskValue(run, QStringLiteral("Not Use"), ask);
    if (!answer)
        return RefuseUnanswered(run, QStringLiteral("CheckItemDel"));
    const QString refusal = QStringLiteral(u"本资料已被使用不能删除！");
    // Only the exact answer "1" refuses.
    if (*answer == QLatin1String("1"))
        return Refuse(run, refusal);
    // Another desktop may save a bill naming the record before the delete goes: the delete's
    // batch asks again.
    AddStatement(run, QStringLiteral("DECLARE @InUse TABLE (Used int) INSERT INTO @InUse EXEC ") + ask +
                          QStringLiteral(" IF EXISTS (SELECT 1 FROM @InUse WHERE Used = 1) RAISERROR(N") +
                          QuotedSql(refusal) + QStringLiteral(",16,1)"));
    return true;
}

bool RunOnCheckAudit(RuleRun &run, const QString &params)
{
    // Counts this document's rows whose CheckField is 0. Any such row refuses.
    const auto count = AskNumber(
        run, QStringLiteral("SELECT COUNT(0) FROM ") + TableOf(run, run.ModuleNumber, Key(params, "TableType")) +
                 QStringLiteral(" WHERE ") + Key(params, "CheckField") + QStringLiteral("=0 and ") +
                 Key(params, "KeyVKI") + QStringLiteral(" = ") + QuotedKey(run));
    if (!count)
        return RefuseUnanswered(run, QStringLiteral("OnCheckAudit"));
    if (*count > 0)
        return Refuse(run, QStringLiteral(u"本单据存在无单价项不能") + run.Action);
    return true;
}

bool RunCheckSrurceBill(RuleRun &run, const QString &params)
{
    // By default, KeyVKI must equal this document's key. With FindKeyField "t.field", the keys are
    // instead the field values of table t's rows linked to this document. For FTableName the link
    // is VKI. For other tables it is the first entry of t+"IndexField" before ';', or MASVKI when
    // that is empty. For example, "Cdss.FVKI" gives t "Cdss".
    QString condition = QStringLiteral(" = ") + QuotedKey(run);
    if (const QString find = Key(params, "FindKeyField"); !find.isEmpty()) {
        const QString t = find.left(find.indexOf(QLatin1Char('.')));
        QString where;
        if (t == QLatin1String("FTableName")) {
            where = QStringLiteral("VKI");
        } else {
            where = DefinitionText(run, t + QStringLiteral("IndexField"));
            where = where.left(where.indexOf(QLatin1Char(';')));
            // A list's definition rows do not carry the link field: lines link to their bill by MASVKI.
            if (where.isEmpty())
                where = QStringLiteral("MASVKI");
        }
        condition = QStringLiteral(" IN (SELECT ") + find + QStringLiteral(" FROM ") +
                    TableOf(run, run.ModuleNumber, t) + QStringLiteral(" AS ") + t + QStringLiteral(" WHERE ") + where +
                    QStringLiteral(" = ") + QuotedKey(run) + QLatin1Char(')');
    }
    const QString module = Key(params, "BillMod");
    const QString used = QStringLiteral("IsNull((SELECT SUM(") + Key(params, "CheckField") + QStringLiteral(") FROM ") +
                         TableOf(run, module, Key(params, "TableType")) + QStringLiteral(" WHERE ") +
                         Key(params, "KeyVKI") + condition + QStringLiteral("),0)");
    // A non-zero sum refuses. The refusal uses the module's name from TClassBill, or the module
    // number when there is no answer or the name is empty.
    const auto sum = AskNumber(run, QStringLiteral("SELECT ") + used);
    if (!sum)
        return RefuseUnanswered(run, QStringLiteral("CheckSrurceBill"));
    // The user learns what holds the document: the module whose rows use it.
    const auto name =
        AskValue(run, DBNAME, QStringLiteral("SELECT FName FROM TClassBill WHERE FNumber = N") + QuotedSql(module));
    const QString refusal = QStringLiteral(u"本单据已经确认不能") + run.Action + QLatin1Char('\r') +
                            QStringLiteral(u"已被%1使用").arg(name && !name->isEmpty() ? *name : module);
    if (*sum != 0)
        return Refuse(run, refusal);
    // Another desktop may come to use the document before the batch runs (the question comes
    // between): the batch asks again.
    AddStatement(run, QStringLiteral("IF ") + used + QStringLiteral(" <> 0 RAISERROR(N") + QuotedSql(refusal) +
                          QStringLiteral(",16,1)"));
    return true;
}

bool RunCheckSrurce(RuleRun &run, const QString &params)
{
    // Sums CheckField over this module's rows keyed to this document. A missing sum counts as 0
    // through IsNull.
    const QString taken = QStringLiteral("IsNull((SELECT SUM(") + Key(params, "CheckField") +
                          QStringLiteral(") FROM ") + TableOf(run, run.ModuleNumber, Key(params, "TableType")) +
                          QStringLiteral(" WHERE ") + Key(params, "KeyVKI") + QStringLiteral(" = ") + QuotedKey(run) +
                          QStringLiteral("),0)");
    const auto sum = AskNumber(run, QStringLiteral("SELECT ") + taken);
    if (!sum)
        return RefuseUnanswered(run, QStringLiteral("CheckSrurce"));
    const QString refusal = QStringLiteral(u"本单据已经产生下级不能") + run.Action;
    if (*sum != 0)
        return Refuse(run, refusal);
    // Another desktop's document may take from this one before the batch runs (the question
    // comes between): the batch asks again.
    AddStatement(run, QStringLiteral("IF ") + taken + QStringLiteral(" <> 0 RAISERROR(N") + QuotedSql(refusal) +
                          QStringLiteral(",16,1)"));
    return true;
}
