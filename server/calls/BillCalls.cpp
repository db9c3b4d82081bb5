// The bill batch (UpDataBill) and the parameters of a query module (ResultParam).
#include "calls/Handlers.h"
#include "calls/PacketMapping.h"

#include "net/WholeHex.h"
#include "protocol/WireKeys.h"
#include "protocol/WireWords.h"
#include "protocol/XorHex.h"
#include "text/Gb18030.h"
#include "protocol/SqlQuote.h"

#include <vector>

namespace appserver::calls {

namespace {

// One element of an encoded array, in the order sent: a string or packet bytes.
struct Element {
    bool isString = false;
    QByteArray bytes;
};

// Reads the elements in their order (the batch's arrays are parallel, so the
// order matters more than the kinds). False when anything but blanks stands
// between elements, an element lacks its end or its hex does not decode whole:
// a batch is run whole or not at all.
// Read where the call's text holds it: a save's deltas are tens of kilobytes.
bool ReadElements(QByteArrayView text, std::vector<Element> &out)
{
    static const QByteArray stringOpen(WireWord::VarStringOpen), stringClose(WireWord::VarStringClose);
    static const QByteArray packetOpen(WireWord::VarPacketOpen), packetClose(WireWord::VarPacketClose);
    qsizetype pos = 0;
    while (true) {
        const qsizetype s = text.indexOf(stringOpen, pos);
        const qsizetype p = text.indexOf(packetOpen, pos);
        const qsizetype next = s < 0 ? p : (p < 0 ? s : std::min(s, p));
        if (!text.sliced(pos, (next < 0 ? text.size() : next) - pos).trimmed().isEmpty())
            return false;
        if (next < 0)
            return true;
        const bool isString = next == s;
        const QByteArray &open = isString ? stringOpen : packetOpen;
        const QByteArray &close = isString ? stringClose : packetClose;
        const qsizetype start = next + open.size();
        const qsizetype end = text.indexOf(close, start);
        if (end < 0)
            return false;
        Element element{isString, {}};
        if (!DecodeWholeHex(text.sliced(start, end - start), WireKey::PackedData, element.bytes))
            return false;
        out.push_back(std::move(element));
        pos = end + close.size();
    }
}

// The first non-blank value in any result set of a check: a check text may
// hold several checks one behind the other, each answering its own set.
QString CheckAnswer(const tsql::BatchResult &result)
{
    for (const tsql::ResultSet &set : result.resultSets)
        for (const auto &row : set.rows)
            for (const tsql::Value &value : row)
                if (!value.isNull() && !value.toString().trimmed().isEmpty())
                    return value.toString();
    return {};
}

// Runs the batch's steps; false with the error text at the first failure.
bool RunSteps(tsql::Session &session, const QString &database, const std::vector<Element> &kinds,
              const std::vector<Element> &texts, const std::vector<Element> &deltas, QString &error)
{
    for (size_t i = 0; i < kinds.size(); ++i) {
        const QString kind = vk::fromGb18030(kinds[i].bytes).trimmed();
        const QString text = vk::fromGb18030(texts[i].bytes);
        if (kind.compare(QLatin1String("ExecSQL"), Qt::CaseInsensitive) == 0) {
            const tsql::BatchResult result = session.execute(text, database);
            if (!result.ok) {
                error = result.error.message;
                return false;
            }
        } else if (kind.compare(QLatin1String("UpdateData"), Qt::CaseInsensitive) == 0) {
            if (ApplyDelta(session, text, deltas[i].bytes, error) < 0)
                return false;
        } else if (kind.compare(QLatin1String("UpdateCheck"), Qt::CaseInsensitive) == 0) {
            const tsql::BatchResult result = session.execute(text, database);
            if (!result.ok) {
                error = result.error.message;
                return false;
            }
            const QString answer = CheckAnswer(result);
            if (!answer.trimmed().isEmpty()) {
                error = answer;
                return false;
            }
        } else {
            error = QStringLiteral("unknown step kind \"%1\"").arg(kind);
            return false;
        }
    }
    return true;
}

QByteArray BillRefusal(const QString &error)
{
    return "Result:0;;ErrorStr:" + XorHexEncode(vk::toGb18030(error), WireKey::BillError) + ";;";
}

} // namespace

QByteArray UpDataBill(CallState &state, CallContext &call, const ParsedCall &args)
{
    std::vector<Element> kinds, texts, deltas;
    if (!ReadElements(args.view("ExecType"), kinds) || !ReadElements(args.view("SQLSTR"), texts) ||
        !ReadElements(args.view("Delta"), deltas) || kinds.size() != texts.size() || kinds.size() != deltas.size()) {
        state.Log(call, QStringLiteral("the batch's arrays are broken or differ in length"));
        return BillRefusal(QStringLiteral("broken batch"));
    }
    auto lease = state.sessions.acquire(call.DNA);
    tsql::Session &session = lease.session();
    const QString pending = lease.takePendingUse();
    const QString database = pending.isEmpty() ? args.text("DBNAME") : pending;
    tsql::SqlError sqlError;
    QString error;
    // The journal joins the batch's transaction: the batch and the record of
    // its reply commit together, so a repeat after a restart is answered from
    // the record, never run twice.
    bool journal = !call.Digest.isEmpty() && SqlReplyJournal::Prepare(session, &sqlError);
    if (!session.setDefaultDatabase(database, &sqlError) || !session.begin(&sqlError)) {
        state.Log(call, sqlError.text());
        return BillRefusal(state.PublicText(sqlError.message));
    }
    journal = journal && SqlReplyJournal::Ready(session);
    const QByteArray done = QByteArrayLiteral("Result:1;;");
    if (!RunSteps(session, database, kinds, texts, deltas, error) ||
        (journal && !SqlReplyJournal::RecordIn(session, call.DNA, call.Digest, done, &sqlError)) ||
        !session.commit(&sqlError)) {
        if (error.isEmpty())
            error = sqlError.message;
        session.rollback();
        state.Log(call, error);
        return BillRefusal(state.PublicText(error));
    }
    call.Journalled = journal;
    return done;
}

QByteArray ResultParam(CallState &state, CallContext &call, const ParsedCall &args)
{
    const QString system = args.text("DBNAME");
    if (!PlainDatabaseName(system)) {
        state.Log(call, QStringLiteral("bad database name"));
        return ErrorReply;
    }
    auto lease = state.sessions.acquire(call.DNA);
    tsql::Session &session = lease.session();
    if (!session.tableInfo(QLatin1Char('[') + system + QStringLiteral("].dbo.sysQueryParam"))) {
        // A system database without parameter definitions: no query has parameters.
        return QByteArrayLiteral("Result:;;ModData:;;");
    }
    const tsql::BatchResult result = session.execute(
        QStringLiteral("SELECT FName, FDataType, FParam, FWidth, FResultFiled, FLookUpTableID FROM sysQueryParam "
                       "WHERE FBillNo = ") +
            QuotedSql(args.text("ModID")) + QStringLiteral(" ORDER BY FIndex"),
        system);
    if (!result.ok || result.resultSets.empty()) {
        state.Log(call, ErrorOf(result));
        return ErrorReply;
    }
    const tsql::ResultSet &definitions = result.resultSets.front();
    const QByteArray parameters = definitions.rows.empty() ? QByteArray() : ParameterPacket(definitions);
    return "Result:" + XorHexEncode(parameters, WireKey::DataPacket) +
           ";;ModData:" + XorHexEncode(PacketOf(definitions), WireKey::DataPacket) + ";;";
}

} // namespace appserver::calls
