// Source picks and bar-code pulls of the bill window: not provided yet.
#include "bills/UBill.h"

void TFBILL::PickSourceRows(const QString &, const QString &, const QString &, vk::DataSet &, vk::DataSet &,
                            const QString &, const QString &)
{
}

void TFBILL::PullSourceByBarCode(const QString &, const QString &, const QString &, vk::DataSet &, vk::DataSet &,
                                 const QString &, const QString &, const QString &)
{
}
