// The calls the transport itself answers, independent of any database.
#pragma once

#include "net/CallTable.h"

namespace appserver {

// "GetServerDateTime();": the server's local date-time as a day number since
// 1899-12-30 with the time as its fraction, written with ".", wrapped.
void RegisterCoreCalls(CallTable &calls);

// The reply text of the server-time calls for a given local date-time.
QByteArray DateTimeReply(double dayNumber);
double LocalDayNumberNow();

} // namespace appserver
