// Registration of the call set into the transport's dispatch table: each
// call's handler, its lane and journal, and the fields it needs. A call that
// lacks a field it needs, or whose hex field does not decode whole, runs
// nothing and answers the error reply.
#include "calls/Calls.h"

#include "calls/Handlers.h"
#include "calls/SqlReplyJournal.h"
#include "net/WholeHex.h"

#include <memory>
#include <vector>

namespace appserver {

namespace {

// A field of a call: present in every call text the client sends, and when
// hex, decoding whole. Values the client sends empty on purpose (an empty
// SQL text, an empty packet, "ErrorStr:") are whole.
struct Field {
    const char *Key;
    bool Hex = false;
    bool Required = true;
};

struct CallEntry {
    const char *Name;
    calls::Handler Handler;
    CallKind Kind;
    std::vector<Field> Fields;
};

// Query: a select of any size, on the call pool. Short: bounded work (a fixed
// lookup, a clock, a file's stamp), answered on the connection's own strand.
constexpr CallKind Query{};
constexpr CallKind Change{false, true};
constexpr CallKind Short{true, false};

const std::vector<CallEntry> &Entries()
{
    static const std::vector<CallEntry> entries = {
        {"OpenDataDB", calls::OpenDataDB, Query, {{"DBNAME"}, {"SQLSTR", true}}},
        // A query text may still change data (a procedure that numbers bills).
        {"GetVar", calls::GetVar, Change, {{"SQLSTR", true}}},
        {"ExecSQLDB", calls::ExecSQLDB, Change, {{"DBNAME"}, {"SQLSTR", true}}},
        {"ExecSQLError", calls::ExecSQLError, Change, {{"SQLSTR", true}}},
        {"UpdateDataDB", calls::UpdateDataDB, Change, {{"DBNAME"}, {"SQLSTR", true}, {"Delta", true}}},
        {"OpenDataArrany",
         calls::OpenDataArrany,
         Query,
         {{"COMPANIES"}, {"SQLSTR", true}, {"ParamArr", true}, {"ValueArr", true}}},
        {"BarCodeSrurce",
         calls::BarCodeSrurce,
         Query,
         {{"DBNAME"}, {"COMPANIES"}, {"BarCodeField"}, {"BarCode"}, {"ModuleFID"}, {"WhereStr", true, false}}},
        // The arrays are checked element by element by the batch itself.
        {"UpDataBill", calls::UpDataBill, Change, {{"DBNAME"}, {"ExecType"}, {"SQLSTR"}, {"Delta"}}},
        {"GetBillData", calls::GetBillData, Query, {}},
        // One module's parameter rows; one right of one user on one module.
        {"ResultParam", calls::ResultParam, Short, {{"DBNAME"}, {"ModID"}}},
        {"CheckRight", calls::CheckRight, Short, {{"COMPANIES"}, {"DBNAME"}, {"UserID"}, {"ModID"}, {"RightName"}}},
        {"CheckFile", calls::CheckFile, Short, {{"FileName"}, {"UpdateTime"}}},
        {"UpFile", calls::UpFile, Change, {{"FileName"}, {"UpdateTime"}, {"ReFile", true}}},
        {"DownFile", calls::DownFile, Query, {{"FileName"}}},
        {"GetServerDate", calls::GetServerDate, Short, {}},
        {"GetServerTime", calls::GetServerTime, Short, {}},
        {"GetServerDateTime", calls::GetServerDateTime, Short, {}},
    };
    return entries;
}

// Why the call's fields cannot be used; empty when they can.
QString FieldFault(const ParsedCall &args, const std::vector<Field> &fields)
{
    for (const Field &field : fields) {
        if (!args.has(field.Key)) {
            if (field.Required)
                return QStringLiteral("no field %1").arg(QLatin1String(field.Key));
            continue;
        }
        if (field.Hex && !IsWholeHex(args.view(field.Key).trimmed()))
            return QStringLiteral("field %1 does not decode whole").arg(QLatin1String(field.Key));
    }
    return {};
}

} // namespace

void RegisterCalls(CallTable &table, const CallsSettings &settings)
{
    auto state = std::make_shared<calls::CallState>(settings.dataFolder, settings.log);
    for (const CallEntry &entry : Entries()) {
        table.Register(
            QByteArray(entry.Name),
            [state, handler = entry.Handler, &fields = entry.Fields](CallContext &call) -> QByteArray {
                ParsedCall args;
                // The arguments keep the text's own buffer: a large upload is not
                // copied, nor kept twice.
                if (!ParseCallTextInPlace(std::move(call.CallText), args)) {
                    state->Log(call, QStringLiteral("no call text"));
                    return ErrorReply;
                }
                call.CallText = QByteArray();
                if (const QString fault = FieldFault(args, fields); !fault.isEmpty()) {
                    state->Log(call, fault);
                    return ErrorReply;
                }
                try {
                    return handler(*state, call, args);
                } catch (const std::exception &e) {
                    state->Log(call, QString::fromUtf8(e.what()));
                    return ErrorReply;
                }
            },
            entry.Kind);
    }
    table.SetJournal(state->journal);
    table.SetHooks({
        [state](std::int64_t dna) { state->sessions.release(dna); },
        [state] {
            state->sessions.closeIdle(SessionPool::IdleLimit);
            state->journal->Prune(std::chrono::hours(24));
        },
        [state] { state->sessions.closeIdle(std::chrono::seconds(0)); },
    });
}

} // namespace appserver
