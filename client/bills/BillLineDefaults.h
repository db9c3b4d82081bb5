// The server values behind a new bill line's defaults: the server's date,
// the offset of the local clock, and a pool of new keys, each fetched once per
// window and reused. A server that does not answer is asked three times, then
// the default stays empty (Null) and the caller says so.
#pragma once

#include "dataset/Variant.h"

#include <QString>
#include <QStringList>

class TKQW;

class BillLineDefaults {
public:
    static constexpr int Tries = 3;
    static constexpr int PoolSize = 60;
    static constexpr double NoOffset = -99999;

    // The server's date.
    vk::Variant Today(TKQW &proxy);
    // The local time on the server's clock.
    vk::Variant Now(TKQW &proxy);
    // The next key of the pool, refilled with one call when empty.
    vk::Variant NewId(TKQW &proxy);
    // The number GetBillNo issues followed by the line number in at least three digits.
    vk::Variant BillNo(TKQW &proxy, const QString &module, const QString &user, int lineNumber);

    qsizetype PoolLeft() const { return pool_.size(); }

    // Keys fetched ahead for lines to come (an import fetches them while its file is read): the
    // statement of pools large pools in one call, and the keys it brought, added to the pool; how
    // many were new.
    static constexpr int LargePool = 16 * 16 * 16;
    static QString LargePoolsSql(int pools);
    qsizetype AddKeys(const QStringList &keys);

private:
    double serverDate_ = 0;
    double clockOffset_ = NoOffset;
    QStringList pool_;
    int refills_ = 0;
};
