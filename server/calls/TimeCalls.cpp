// The server's date and time, as OLE dates written with ".".
#include "calls/Handlers.h"

#include "dataset/DateTime.h"

#include <QDateTime>

#include <cmath>

namespace appserver::calls {

namespace {
QByteArray TimeReply(double value)
{
    return WrapReply(ResultReply(FloatText(value)));
}
double NowOleDate()
{
    return vk::toOleDate(QDateTime::currentDateTime());
}
} // namespace

QByteArray GetServerDate(CallState &, CallContext &, const ParsedCall &)
{
    return TimeReply(std::floor(NowOleDate()));
}

QByteArray GetServerTime(CallState &, CallContext &, const ParsedCall &)
{
    const double now = NowOleDate();
    return TimeReply(now - std::floor(now));
}

QByteArray GetServerDateTime(CallState &, CallContext &, const ParsedCall &)
{
    return TimeReply(NowOleDate());
}

} // namespace appserver::calls
