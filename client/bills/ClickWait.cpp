/*
 * Each call times its own Delay(20) and adds the nanoseconds to one file-level counter that is
 * never reset.
 */
#include "bills/ClickWait.h"

#include "connection/Delay.h"

#include <QElapsedTimer>

namespace {

std::int64_t waited = 0;

} // namespace

void BillClickWait()
{
    QElapsedTimer timer;
    timer.start();
    Delay(20);
    waited += timer.nsecsElapsed();
}

std::int64_t BillClickWaitNanos()
{
    return waited;
}
