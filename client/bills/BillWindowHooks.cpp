/*
 * Keeps one process-wide BillWindowHooks, which SetBillWindowHooks replaces whole and BillHooks
 * reads.
 */
#include "bills/BillWindowHooks.h"

namespace {

BillWindowHooks &Registered()
{
    static BillWindowHooks hooks;
    return hooks;
}

} // namespace

void SetBillWindowHooks(BillWindowHooks hooks)
{
    Registered() = std::move(hooks);
}

const BillWindowHooks &BillHooks()
{
    return Registered();
}
