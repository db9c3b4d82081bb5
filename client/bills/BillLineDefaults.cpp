// New-line default values from the server (see BillLineDefaults.h).
#include "bills/BillLineDefaults.h"

#include "connection/UnitServer.h"
#include "dataset/DateTime.h"

#include <QDateTime>

#include <algorithm>

vk::Variant BillLineDefaults::Today(TKQW &proxy)
{
    for (int i = 0; serverDate_ == 0 && i < Tries; ++i)
        serverDate_ = proxy.GetServerDate();
    return serverDate_ == 0 ? vk::Variant::null() : vk::Variant::fromOleDate(serverDate_);
}

vk::Variant BillLineDefaults::Now(TKQW &proxy)
{
    for (int i = 0; clockOffset_ == NoOffset && i < Tries; ++i) {
        const double server = proxy.GetServerDateTime();
        // No answer comes back as 0, which is no clock.
        if (server != 0)
            clockOffset_ = vk::toOleDate(QDateTime::currentDateTime()) - server;
    }
    if (clockOffset_ == NoOffset)
        return vk::Variant::null();
    return vk::Variant::fromOleDate(vk::toOleDate(QDateTime::currentDateTime()) - clockOffset_);
}

namespace {

// Rows of a small cross join, side^3 keys in one call.
QString CrossJoinKeysSql(int side)
{
    QStringList ones;
    for (int i = 0; i < side; ++i)
        ones << QStringLiteral("Select 1 AS n");
    const QString block = QLatin1Char('(') + ones.join(QStringLiteral(" UNION ALL ")) + QLatin1Char(')');
    return QStringLiteral("Select Newid() FROM ") + block + QStringLiteral(" AS a CROSS JOIN ") + block +
           QStringLiteral(" AS b CROSS JOIN ") + block + QStringLiteral(" AS c");
}

} // namespace

vk::Variant BillLineDefaults::NewId(TKQW &proxy)
{
    if (pool_.isEmpty()) {
        QString sql;
        if (refills_ == 0) {
            QStringList selects;
            for (int i = 0; i < PoolSize; ++i)
                selects << QStringLiteral("Select Newid()");
            sql = selects.join(QStringLiteral(" UNION ALL "));
        } else {
            // A window that used its first pool takes many lines (an import, a fill): the next
            // pools are large, one server call each, as rows of a small cross join (8^3 keys,
            // then 16^3 once that is used too: thousands of lines take a few calls, not one per 512).
            sql = CrossJoinKeysSql(refills_ == 1 ? 8 : 16);
        }
        ++refills_;
        for (int i = 0; pool_.isEmpty() && i < Tries; ++i)
            AddKeys(proxy.GetStringList(sql));
    }
    return pool_.isEmpty() ? vk::Variant::null() : vk::Variant(pool_.takeFirst());
}

QString BillLineDefaults::LargePoolsSql(int pools)
{
    QString sql = CrossJoinKeysSql(16);
    if (pools > 1) {
        QStringList ones;
        for (int i = 0; i < pools; ++i)
            ones << QStringLiteral("Select 1 AS n");
        sql += QStringLiteral(" CROSS JOIN (") + ones.join(QStringLiteral(" UNION ALL ")) + QStringLiteral(") AS d");
    }
    return sql;
}

qsizetype BillLineDefaults::AddKeys(const QStringList &keys)
{
    const qsizetype before = pool_.size();
    for (const QString &key : keys)
        if (!key.trimmed().isEmpty())
            pool_ << key.trimmed();
    // A window that takes keys in bulk goes on with large pools.
    if (pool_.size() > before && keys.size() >= LargePool)
        refills_ = std::max(refills_, 2);
    return pool_.size() - before;
}

vk::Variant BillLineDefaults::BillNo(TKQW &proxy, const QString &module, const QString &user, int lineNumber)
{
    QString number;
    for (int i = 0; number.isEmpty() && i < Tries; ++i)
        number = proxy.GetBillNo(module, user);
    if (number.isEmpty())
        return vk::Variant::null();
    return number + QStringLiteral("%1").arg(lineNumber, 3, 10, QLatin1Char('0'));
}
