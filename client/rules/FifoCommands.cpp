// First-in-first-out layers and data rows. The select texts of the rule texts
// write "/" for their commas and "%s" for the document key, which goes in
// quoted; table and column names are the designer's, as written.
#include "rules/FifoCommands.h"

#include "rules/RuleCommands.h"
#include "rules/RuleHost.h"
#include "rules/RuleQueries.h"
#include "rules/StoredRows.h"

#include "connection/LoginContext.h"
#include "dataset/DataSet.h"
#include "dataset/Field.h"

#include <stdexcept>

namespace {

QString Commas(QString list)
{
    return list.replace(QLatin1Char('/'), QLatin1Char(','));
}

// A select text of a rule: commas first, then the key, so that a key can
// never add a comma the text did not have.
QString SelectText(const RuleRun &run, const QString &text)
{
    return Commas(text).replace(QStringLiteral("%s"), QuotedKey(run));
}

bool IsSentinel(const vk::Variant &key)
{
    return !key.isNullOrUnassigned() &&
           key.toString().trimmed().compare(QString::fromUtf16(FifoSentinelKey), Qt::CaseInsensitive) == 0;
}

// A line of the window's dataset that carries the sentinel: with a quantity
// column, only a line that moves a quantity counts. Every line is looked at.
bool HasSentinelLine(RuleRun &run, const QString &params)
{
    const QString name = Key(params, "TableType");
    vk::DataSet *lines = run.Host ? run.Host->WindowDataSet(name) : nullptr;
    if (!lines)
        throw std::runtime_error(QString("the window has no dataset " + name).toStdString());
    const StoredRows rows(*lines);
    const int key = rows.field(Key(params, "KeyField"));
    const QString qtyName = Key(params, "QTYField");
    const int qty = qtyName.isEmpty() ? -1 : rows.field(qtyName);
    for (const vk::Bookmark row : rows.rows())
        if (IsSentinel(rows.value(row, key)) && (qty < 0 || rows.number(row, qty) != 0))
            return true;
    return false;
}

bool RefuseFifo(RuleRun &run, const QString &text)
{
    run.Refusal = text;
    return false;
}

// UpdateFIFOData's pieces: the join of the stock rows to the summed data
// rows T, and the update that applies those sums with the text's sign.
struct FifoUpdate {
    QString stor, data, vkiIs, filter, join, dataKeys;
    QString update;
};

FifoUpdate UpdateOf(RuleRun &run, const QString &params)
{
    FifoUpdate u;
    u.stor = Key(params, "STORBill");
    u.data = Key(params, "DataBill");
    u.vkiIs = Key(params, "DataVKIIs");
    u.filter = Key(params, "SrurceFilter");
    u.dataKeys = Key(params, "DataKey");
    const QStringList updates = ListItems(Key(params, "UpdateField"));
    const QStringList dates = ListItems(Key(params, "DateField"));
    const QString type = Key(params, "UpdateType");
    QStringList sets;
    QString sums;
    for (qsizetype i = 0; i < dates.size(); ++i) {
        const QString f = ItemAt(updates, i);
        sets << f + QLatin1Char('=') + u.stor + QLatin1Char('.') + f + type + QStringLiteral("T.") + dates[i];
        sums += QStringLiteral(",SUM(") + dates[i] + QStringLiteral(") AS ") + dates[i];
    }
    const QStringList dataKeys = ListItems(u.dataKeys);
    const QStringList storKeys = ListItems(Key(params, "STORKey"));
    QStringList joins;
    for (qsizetype i = 0; i < dataKeys.size(); ++i)
        joins << u.stor + QLatin1Char('.') + ItemAt(storKeys, i) + QStringLiteral("=T.") + dataKeys[i];
    u.join = joins.join(QStringLiteral(" AND "));
    u.update = QStringLiteral(" UPDATE ") + u.stor + QStringLiteral(" SET ") + sets.join(QLatin1Char(',')) +
               QStringLiteral(" FROM ") + u.stor + QStringLiteral(" INNER JOIN (SELECT ") + Commas(u.dataKeys) + sums +
               QStringLiteral(" FROM ") + u.data + QStringLiteral(" WHERE ") + u.vkiIs + QLatin1Char('=') +
               QuotedKey(run) + u.filter + QStringLiteral(" GROUP BY ") + Commas(u.dataKeys) +
               QStringLiteral(") AS T ON ") + u.join;
    return u;
}

} // namespace

bool RunOnAuditCheckFIFO(RuleRun &run, const QString &params)
{
    const QString refusal = QStringLiteral(u"本单据存在不合法仓库项不能") + run.Action + QStringLiteral(u"！");
    if (run.Host && run.Host->IsBillWindow())
        return HasSentinelLine(run, params) ? RefuseFifo(run, refusal) : true;
    // Elsewhere (the list) the stored lines are asked; with a quantity column,
    // as in the window, only lines that move a quantity count.
    const QString qty = Key(params, "QTYField");
    const auto count =
        AskValue(run, COMPANIES,
                 QStringLiteral("SELECT COUNT(0) FROM ") +
                     TableOf(run, run.ModuleNumber, QStringLiteral("F") + Key(params, "TableType")) +
                     QStringLiteral(" Where ") + Key(params, "KeyField") + QStringLiteral("= '") +
                     QString::fromUtf16(FifoSentinelKey) + QStringLiteral("' and MASVKI=") + QuotedKey(run) +
                     (qty.isEmpty() ? QString() : QStringLiteral(" and ISNULL(") + qty + QStringLiteral(",0)<>0")));
    if (!count)
        return RefuseUnanswered(run, QStringLiteral("OnAuditCheckFIFO"));
    return count->toDouble() >= 1 ? RefuseFifo(run, refusal) : true;
}

bool RunOnCheckFIFO(RuleRun &run, const QString &params)
{
    return HasSentinelLine(run, params) ? RefuseFifo(run, QStringLiteral(u"本单据存在不合法仓库项不能保存！")) : true;
}

bool RunDeleteFIFOStor(RuleRun &run, const QString &params)
{
    AddStatement(run, QStringLiteral("Delete From ") +
                          TableOf(run, Key(params, "StorFOBillMod"), Key(params, "StorFOBillName")) +
                          QStringLiteral(" Where ") + Key(params, "FIFOStorKey") + QStringLiteral(" =") +
                          QuotedKey(run));
    return true;
}

bool RunInsertFIFOStor(RuleRun &run, const QString &params)
{
    AddStatement(run, QStringLiteral("INSERT INTO ") +
                          TableOf(run, Key(params, "StorFOBillMod"), Key(params, "StorFOBillName")) + QLatin1Char('(') +
                          Commas(Key(params, "StorFOBillIns")) + QLatin1Char(')') +
                          SelectText(run, Key(params, "SELECTSQL")));
    return true;
}

bool RunSetFIFOData(RuleRun &run, const QString &params)
{
    AddStatement(run, QStringLiteral("INSERT INTO ") + Key(params, "DataBill") + QLatin1Char('(') +
                          Commas(Key(params, "DataFields")) + QLatin1Char(')') +
                          SelectText(run, Key(params, "SelectSql")));
    return true;
}

bool RunUpdateFIFOData(RuleRun &run, const QString &params)
{
    const FifoUpdate u = UpdateOf(run, params);
    if (!run.After) {
        // The stored document's rows taken back, then removed.
        AddStatement(run, u.update);
        AddStatement(run, QStringLiteral("DELETE FROM ") + u.data + QStringLiteral(" WHERE ") + u.vkiIs +
                              QLatin1Char('=') + QuotedKey(run) + u.filter);
        return true;
    }
    // Stock rows the data rows name but the stock table lacks are made first.
    const QString tKeys = QStringLiteral("T.") + QString(u.dataKeys).replace(QLatin1Char('/'), QStringLiteral(",T."));
    AddStatement(run, QStringLiteral(" INSERT INTO ") + u.stor + QLatin1Char('(') + Commas(Key(params, "STORKey")) +
                          QLatin1Char(',') + Commas(Key(params, "InsField")) + QStringLiteral(")SELECT ") + tKeys +
                          QLatin1Char(',') + Commas(Key(params, "InsSUM")) + QStringLiteral(" FROM ") + u.stor +
                          QStringLiteral(" RIGHT OUTER JOIN ") + u.data + QStringLiteral(" AS T ON ") + u.join +
                          QStringLiteral(" WHERE (") + u.stor + QStringLiteral(".VKI IS NULL) AND T.") + u.vkiIs +
                          QLatin1Char('=') + QuotedKey(run) + QStringLiteral(" GROUP BY ") + tKeys);
    AddStatement(run, u.update);
    return true;
}
