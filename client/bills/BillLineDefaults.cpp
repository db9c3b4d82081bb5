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
        QStringList selects;
        for (int i = 0; i < PoolSize; ++i)
            selects << QStringLiteral("Select Newid()");
        const QString sql = selects.join(QStringLiteral(" UNION ALL "));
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
