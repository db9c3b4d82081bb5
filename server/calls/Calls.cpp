// Registration of the call set into the transport's dispatch table.
#include "calls/Calls.h"

#include "calls/Handlers.h"

#include <memory>

namespace appserver {

void RegisterCalls(CallTable &table, const CallsSettings &settings)
{
    auto state = std::make_shared<calls::CallState>(settings.dataFolder, settings.log);
    const auto add = [&](const char *name, calls::Handler handler) {
        table.Register(QByteArray(name), [state, handler](const CallContext &call) -> QByteArray {
            ParsedCall args;
            if (!ParseCallText(call.CallText, args)) {
                state->Log(call, QStringLiteral("no call text"));
                return ErrorReply;
            }
            try {
                return handler(*state, call, args);
            } catch (const std::exception &e) {
                state->Log(call, QString::fromUtf8(e.what()));
                return ErrorReply;
            }
        });
    };
    add("OpenDataDB", calls::OpenDataDB);
    add("GetVar", calls::GetVar);
    add("ExecSQLDB", calls::ExecSQLDB);
    add("ExecSQLError", calls::ExecSQLError);
    add("UpdateDataDB", calls::UpdateDataDB);
    add("OpenDataArrany", calls::OpenDataArrany);
    add("BarCodeSrurce", calls::BarCodeSrurce);
    add("UpDataBill", calls::UpDataBill);
    add("GetBillData", calls::GetBillData);
    add("ResultParam", calls::ResultParam);
    add("CheckRight", calls::CheckRight);
    add("CheckFile", calls::CheckFile);
    add("UpFile", calls::UpFile);
    add("DownFile", calls::DownFile);
    add("GetServerDate", calls::GetServerDate);
    add("GetServerTime", calls::GetServerTime);
    add("GetServerDateTime", calls::GetServerDateTime);
}

} // namespace appserver
