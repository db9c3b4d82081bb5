// New-line default values from the server (see BillLineDefaults.h).
#include "bills/BillLineDefaults.h"

#include "connection/UnitServer.h"
#include "dataset/DateTime.h"

#include <QDateTime>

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
            const int side = refills_ == 1 ? 8 : 16;
            QStringList ones;
            for (int i = 0; i < side; ++i)
                ones << QStringLiteral("Select 1 AS n");
            const QString block = QLatin1Char('(') + ones.join(QStringLiteral(" UNION ALL ")) + QLatin1Char(')');
            sql = QStringLiteral("Select Newid() FROM ") + block + QStringLiteral(" AS a CROSS JOIN ") + block +
                  QStringLiteral(" AS b CROSS JOIN ") + block + QStringLiteral(" AS c");
        }
        ++refills_;
        for (int i = 0; pool_.isEmpty() && i < Tries; ++i)
            for (const QString &key : proxy.GetStringList(sql))
                if (!key.trimmed().isEmpty())
                    pool_ << key.trimmed();
    }
    return pool_.isEmpty() ? vk::Variant::null() : vk::Variant(pool_.takeFirst());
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
