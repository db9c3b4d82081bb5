// Any bytes as a decoded call text, dispatched to the whole call set over a
// scratch data folder: no input may crash the server or reach outside it.
#include "calls/Calls.h"
#include "net/CallTable.h"
#include "tsql/Session.h"

#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace {
struct Server {
    QTemporaryDir dir;
    appserver::CallTable table;
    Server()
    {
        appserver::tsql::Session::createDatabase(dir.path(), QStringLiteral("VK"));
        appserver::tsql::Session::createDatabase(dir.path(), QStringLiteral("ACC"));
        appserver::RegisterCalls(table, {dir.path(), {}});
    }
};
} // namespace

// The first byte picks the call, so that every handler is reached even
// without coverage feedback from the libraries; the rest are its arguments.
const char *const Names[] = {"OpenDataDB",  "GetVar",     "ExecSQLDB",   "ExecSQLError", "UpdateDataDB",
                             "OpenDataArrany", "BarCodeSrurce", "UpDataBill", "GetBillData", "ResultParam",
                             "CheckRight",  "CheckFile",  "UpFile",      "DownFile",     "GetServerDate"};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static Server server;
    if (size == 0)
        return 0;
    appserver::CallContext call;
    call.CallText = QByteArray(Names[data[0] % std::size(Names)]) + '('
                    + QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1)) + ");";
    call.DNA = 1;
    server.table.Dispatch(call);
    return 0;
}
