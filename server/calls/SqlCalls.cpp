// Dataset and SQL calls: OpenDataDB, GetVar, ExecSQLDB, ExecSQLError,
// UpdateDataDB, OpenDataArrany and BarCodeSrurce.
#include "calls/Handlers.h"
#include "calls/BarCodeSource.h"
#include "calls/PacketMapping.h"
#include "calls/PacketStream.h"

#include "protocol/WireKeys.h"
#include "protocol/XorHex.h"
#include "protocol/ZLibPro.h"
#include "text/Gb18030.h"
#include "protocol/SqlQuote.h"

#include <QRegularExpression>

#include <cstring>
#include <utility>

namespace appserver::calls {

namespace {

// Tells the transport, as the call ends, whether its statements committed a write: a read
// repeated after a restart may run again, and then its reply needs no journal write.
class WriteWatch {
public:
    WriteWatch(SessionPool::Lease &lease, CallContext &call)
        : session_(lease.session())
        , call_(call)
        , before_(session_.writesCommitted())
    {}
    ~WriteWatch() { call_.ChangedNothing = session_.writesCommitted() == before_; }
    WriteWatch(const WriteWatch &) = delete;
    WriteWatch &operator=(const WriteWatch &) = delete;

private:
    tsql::Session &session_;
    CallContext &call_;
    std::uint64_t before_;
};

// "Not Use": the statement names its databases itself and runs without a switch.
QString DatabaseArg(const ParsedCall &args, QByteArrayView key)
{
    const QString name = args.text(key);
    if (name == QLatin1String("Not Use"))
        return {};
    return name.isEmpty() ? LoginDatabase : name;
}

// "Result:" + the value in hex + ";;", the digits written in place.
QByteArray HexResultReply(QByteArrayView value, std::uint8_t key)
{
    static constexpr char head[] = "Result:";
    static constexpr char tail[] = ";;";
    const qsizetype headSize = qsizetype(sizeof(head)) - 1;
    QByteArray reply(headSize + 2 * value.size() + qsizetype(sizeof(tail)) - 1, Qt::Uninitialized);
    std::memcpy(reply.data(), head, size_t(headSize));
    XorHexEncodeTo(value, key, reply.data() + headSize);
    std::memcpy(reply.data() + headSize + 2 * value.size(), tail, sizeof(tail) - 1);
    return reply;
}

// The reply of a query whose packet travels compressed with the data-packet key; a stream that
// watched the query has most of it written.
QByteArray CompressedPacketReply(CallState &state, CallContext &call, const tsql::BatchResult &result,
                                 const PacketStream *stream = nullptr)
{
    if (!result.ok) {
        state.Log(call, ErrorOf(result));
        return ErrorReply;
    }
    if (result.resultSets.empty())
        return QByteArray(WireConst::NoDataToken);
    std::optional<QByteArray> packed = stream ? stream->packet(result.resultSets.front()) : std::nullopt;
    if (!packed)
        packed = CompressedPacketOf(result.resultSets.front());
    if (!packed) {
        state.Log(call, QStringLiteral("packet does not compress"));
        return ErrorReply;
    }
    return HexResultReply(*packed, WireKey::DataPacket);
}

QByteArray ExecReply(CallState &state, CallContext &call, const tsql::BatchResult &result)
{
    if (result.ok)
        return WrapReply(QByteArrayLiteral("Result:1;;ErrorStr:;;"));
    state.Log(call, ErrorOf(result));
    return WrapReply("Result:0;;ErrorStr:" + ReplyText(state.PublicText(result.error.message)) + ";;");
}

enum class Inflated { Ok, Damaged, TooLarge };

// A packed-data argument: hex, deflated packet bytes. It may inflate to no
// more than the transport's request limit.
Inflated InflatedArg(const CallContext &call, const ParsedCall &args, QByteArrayView key, QByteArray &out)
{
    const QByteArray hex = args.value(key).trimmed();
    if (hex.isEmpty()) {
        out.clear();
        return Inflated::Ok;
    }
    bool tooLarge = false;
    const auto bytes = ZDecompressBytes(XorHexDecode(hex, WireKey::PackedData), call.MaxRequestSize, &tooLarge);
    if (!bytes)
        return tooLarge ? Inflated::TooLarge : Inflated::Damaged;
    out = *bytes;
    return Inflated::Ok;
}

const QString TooLargeMessage = QStringLiteral("a packed argument inflates past the request limit");

} // namespace

QByteArray OpenDataDB(CallState &state, CallContext &call, const ParsedCall &args)
{
    auto lease = state.sessions.acquire(call.DNA);
    PacketStream stream;
    auto result =
        RunSqlForPacket(lease, DecodedText(args, "SQLSTR", WireKey::SqlText), DatabaseArg(args, "DBNAME"), &stream);
    QByteArray reply = CompressedPacketReply(state, call, result, &stream);
    FreeLater(std::move(result));
    return reply;
}

QByteArray GetVar(CallState &state, CallContext &call, const ParsedCall &args)
{
    auto lease = state.sessions.acquire(call.DNA);
    const WriteWatch watch(lease, call);
    const auto result = RunSqlForPacket(lease, DecodedText(args, "SQLSTR", WireKey::SqlText), LoginDatabase);
    if (!result.ok) {
        state.Log(call, ErrorOf(result));
        return ErrorReply;
    }
    if (result.resultSets.empty())
        return QByteArray(WireConst::NoDataToken);
    return WrapReply(ResultReply(XorHexEncode(PacketOf(result.resultSets.front()), WireKey::ValuePacket)));
}

QByteArray ExecSQLDB(CallState &state, CallContext &call, const ParsedCall &args)
{
    auto lease = state.sessions.acquire(call.DNA);
    const WriteWatch watch(lease, call);
    return ExecReply(state, call,
                     RunSql(lease, DecodedText(args, "SQLSTR", WireKey::SqlText), DatabaseArg(args, "DBNAME")));
}

QByteArray ExecSQLError(CallState &state, CallContext &call, const ParsedCall &args)
{
    auto lease = state.sessions.acquire(call.DNA);
    const WriteWatch watch(lease, call);
    return ExecReply(state, call, RunSql(lease, DecodedText(args, "SQLSTR", WireKey::SqlText), LoginDatabase));
}

QByteArray UpdateDataDB(CallState &state, CallContext &call, const ParsedCall &args)
{
    QByteArray delta;
    switch (InflatedArg(call, args, "Delta", delta)) {
    case Inflated::Ok: break;
    case Inflated::Damaged: state.Log(call, QStringLiteral("delta does not inflate")); return WrapReply("Result:0;;");
    case Inflated::TooLarge: state.Log(call, TooLargeMessage); return ErrorReply;
    }
    auto lease = state.sessions.acquire(call.DNA);
    tsql::Session &session = lease.session();
    const QString database = DatabaseArg(args, "DBNAME");
    const QString pending = lease.takePendingUse();
    tsql::SqlError sqlError;
    if (!session.setDefaultDatabase(pending.isEmpty() ? database : pending, &sqlError)) {
        state.Log(call, sqlError.text());
        return WrapReply("Result:0;;");
    }
    QString error;
    if (!session.begin(&sqlError)) {
        state.Log(call, sqlError.text());
        return WrapReply("Result:0;;");
    }
    const qint64 applied = ApplyDelta(session, DecodedText(args, "SQLSTR", WireKey::SqlText), delta, error);
    if (applied < 0 || !session.commit(&sqlError)) {
        session.rollback();
        state.Log(call, applied < 0 ? error : sqlError.text());
        return WrapReply("Result:0;;");
    }
    return WrapReply(ResultReply(QByteArray::number(applied)));
}

QByteArray OpenDataArrany(CallState &state, CallContext &call, const ParsedCall &args)
{
    // The parameter packet lists the parameter names in its first field, the
    // value packet their values in the same order; the values are declared as
    // variables in front of the text, so they are never parsed as SQL.
    QByteArray names;
    QByteArray values;
    for (const auto &[key, out] : {std::pair<const char *, QByteArray *>{"ParamArr", &names}, {"ValueArr", &values}}) {
        const Inflated inflated = InflatedArg(call, args, key, *out);
        if (inflated != Inflated::Ok) {
            state.Log(call, inflated == Inflated::TooLarge ? TooLargeMessage
                                                           : QStringLiteral("parameter packets do not inflate"));
            return ErrorReply;
        }
    }
    QString declarations;
    QString error;
    if (!ParameterDeclarations(names, values, declarations, error)) {
        state.Log(call, error);
        return ErrorReply;
    }
    auto lease = state.sessions.acquire(call.DNA);
    const QString sql = DecodedText(args, "SQLSTR", WireKey::SqlText);
    const QString database = args.text("COMPANIES").isEmpty() ? LoginDatabase : args.text("COMPANIES");
    auto result = RunSqlForPacket(lease, declarations + sql, database);
    QByteArray reply = CompressedPacketReply(state, call, result);
    FreeLater(std::move(result));
    return reply;
}

} // namespace appserver::calls

namespace appserver::calls {

QByteArray BarCodeSrurce(CallState &state, CallContext &call, const ParsedCall &args)
{
    // The source rows of a scanned code, from the source list the picker would show
    // ("2": the red list of a red bill), each with a fresh key "Newid".
    const QString system = args.text("DBNAME");
    const QString companies = args.text("COMPANIES");
    bool isNumber = false;
    const qint64 fid = args.text("ModuleFID").toLongLong(&isNumber);
    if (!PlainDatabaseName(system) || !PlainDatabaseName(companies) || !isNumber) {
        state.Log(call, QStringLiteral("bad arguments"));
        return ErrorReply;
    }
    auto lease = state.sessions.acquire(call.DNA);
    const QString where = vk::fromGb18030(XorHexDecode(args.value("WhereStr").trimmed(), WireKey::BarCode)).trimmed();
    const BarCodeSourceSql query =
        BuildBarCodeSourceSql(lease.session(), system, fid, args.text("SrurceList").trimmed() == QLatin1String("2"),
                              where, args.text("BarCodeField"), args.text("BarCode"));
    if (query.sql.isEmpty()) {
        state.Log(call, query.error);
        return ErrorReply;
    }
    return CompressedPacketReply(state, call, lease.session().execute(query.sql, fid < 100 ? system : companies));
}

} // namespace appserver::calls
