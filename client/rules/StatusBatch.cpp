// The status batch shared by the bill window and the bill list (see StatusBatch.h).
#include "rules/StatusBatch.h"

#include "rules/RunRules.h"

#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "engine/MetadataLookups.h"
#include "protocol/SqlQuote.h"

void StatusBatch::add(const char *kind, const QString &text)
{
    // Each add appends to all three lists together, so they stay the same length. Skipping empty
    // text keeps empty statements out of the batch.
    if (text.isEmpty())
        return;
    kinds_ << vk::Variant(QString::fromLatin1(kind));
    texts_ << vk::Variant(text);
    deltas_ << vk::Variant::null();
}

bool StatusBatch::send(TKQW &proxy, QString &error) const
{
    // The three lists go to the server as arrays, one element per statement. The delta of each
    // element is always null here.
    return proxy.UpDataBillAnswered(AppDatabase(), vk::Variant::array(kinds_), vk::Variant::array(texts_),
                                    vk::Variant::array(deltas_), error);
}

int StoredBillStatus(TKQW &proxy, const QString &module, const QString &condition)
{
    // The condition is inserted into the SQL as given. A NULL answer gives -1. Any other answer is
    // trimmed and converted with toInt, which yields 0 for text that is not a number.
    const QString header = GetModuleTableName(proxy, module, QStringLiteral("FTableName"));
    const vk::Variant status = proxy.GetVar(QStringLiteral("Select FStatus from ") + BracketName(AppDatabase()) +
                                            QStringLiteral(".dbo.") + header + QStringLiteral(" where ") + condition);
    return status.isNullOrUnassigned() ? -1 : status.toString().trimmed().toInt();
}

namespace {

QString HeaderTable(TKQW &proxy, const QString &module)
{
    return BracketName(AppDatabase()) + QStringLiteral(".dbo.") +
           GetModuleTableName(proxy, module, QStringLiteral("FTableName"));
}

// The bill's stored status as it was read: -1 stands for none (NULL).
QString StatusTerm(int status)
{
    // Any negative value means NULL. The test must use IS NULL, because "FStatus=NULL" never
    // matches a row. For example, 2 gives "FStatus=2".
    return status < 0 ? QStringLiteral("FStatus IS NULL") : QStringLiteral("FStatus=") + QString::number(status);
}

QString RaiseChanged()
{
    // Severity 16 makes the server report an error. ChangedMeanwhile later recognises that error
    // by its message text.
    return QStringLiteral("RAISERROR(N'") + BillChangedMeanwhile + QStringLiteral("',16,1)");
}

} // namespace

bool ChangedMeanwhile(const QString &error)
{
    return error.contains(BillChangedMeanwhile);
}

QString GuardedBillUpdate(TKQW &proxy, const QString &module, const QString &assignments, const QString &condition,
                          int from)
{
    // @@ROWCOUNT, read right after the update on the next line, is 0 when no row matched. For
    // example, with from=1, a bill whose status another desktop moved to 2 raises the error.
    return QStringLiteral("Update ") + HeaderTable(proxy, module) + QStringLiteral(" set ") + assignments +
           QStringLiteral(" where (") + condition + QStringLiteral(") and ") + StatusTerm(from) +
           QStringLiteral("\rIF @@ROWCOUNT=0 ") + RaiseChanged();
}

QString BillStatusUpdate(TKQW &proxy, const QString &module, int status, const QString &condition, int from)
{
    return GuardedBillUpdate(proxy, module, QStringLiteral("FStatus=") + QString::number(status), condition, from);
}

QString BillStatusGuard(TKQW &proxy, const QString &module, const QString &condition, int from)
{
    // Changes nothing itself; it only raises when no row matches the condition together with the
    // expected status.
    return QStringLiteral("IF NOT EXISTS (SELECT 1 FROM ") + HeaderTable(proxy, module) + QStringLiteral(" WHERE (") +
           condition + QStringLiteral(") AND ") + StatusTerm(from) + QStringLiteral(") ") + RaiseChanged();
}

QString BillLinesGuard(const QString &table, const QString &condition, const QString &key, const vk::VariantList &keys,
                       qsizetype rows)
{
    const QString where = QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE (") + condition + QLatin1Char(')');
    // When the window read no lines, any line that exists now means another desktop changed the
    // bill.
    if (rows == 0)
        return QStringLiteral("IF EXISTS (SELECT 1") + where + QStringLiteral(") ") + RaiseChanged();
    // The count is always compared. For example, rows 3 with numeric keys 10, 11 and 12 adds "OR
    // EXISTS (... AND key NOT IN (10,11,12))".
    QString text = QStringLiteral("IF (SELECT COUNT(*)") + where + QStringLiteral(")<>") + QString::number(rows);
    if (!key.isEmpty()) {
        QStringList literals;
        for (const vk::Variant &v : keys) {
            // Collection stops at the first null key. The NOT IN test is added only when every
            // row's key was collected. Numeric keys are written bare and all others are quoted.
            if (v.isNullOrUnassigned())
                break;
            literals << (v.isNumeric() ? v.toString() : QuotedSql(v.toString()));
        }
        if (literals.size() == rows)
            text += QStringLiteral(" OR EXISTS (SELECT 1") + where + QStringLiteral(" AND ") + key +
                    QStringLiteral(" NOT IN (") + literals.join(QLatin1Char(',')) + QStringLiteral("))");
    }
    return text + QLatin1Char(' ') + RaiseChanged();
}

bool AddStatusRules(const QString &module, const QString &action, const QString &key, const QString &guard,
                    const QString &statusUpdate, bool hasBeforeSave, bool hasAfterSave, RuleHost &host,
                    const std::function<bool()> &alive, StatusBatch &batch, QString &notices)
{
    QString before, check, after;
    // Each rule run is followed by an alive check, so nothing is added after the window has gone.
    // The guard is added first, and add drops any empty text.
    if (hasBeforeSave && !RunBeforeSaveRules(module, action, key, before, notices, host))
        return false;
    if (!alive())
        return false;
    if (hasAfterSave && !RunAfterSaveRules(module, action, key, check, after, notices, host))
        return false;
    if (!alive())
        return false;
    batch.add("ExecSQL", guard);
    batch.add("ExecSQL", before);
    batch.add("ExecSQL", statusUpdate);
    batch.add("UpdateCheck", check);
    batch.add("ExecSQL", after);
    return true;
}
