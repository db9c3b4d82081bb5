// TKQW's bill batch, bill data, parameterised dataset, module parameters,
// right check and server time.
#include "connection/UnitServer.h"

#include "connection/ServerWait.h"
#include "connection/LoginContext.h"
#include "protocol/CallText.h"
#include "protocol/VarPacket.h"
#include "protocol/WireKeys.h"
#include "protocol/WireWords.h"
#include "protocol/XorHex.h"
#include "protocol/ZLibPro.h"
#include "text/Gb18030.h"

#include <stdexcept>

namespace {

// Compresses the packet, turns its bytes into text and XOR-hex encodes that with the packed-data
// key; OpenDataArrany sends both of its arrays this way.
QByteArray Packed(const vk::Variant &packet)
{
    return XorHexEncode(VarBytesToStr(CompressVar(packet)), WireKey::PackedData);
}

// The text between two tags; false when either is missing.
bool Between(const QByteArray &text, QByteArrayView open, QByteArrayView close, QByteArray &out)
{
    // Only the first open tag counts, and the close tag is searched for after it. For example,
    // with text "<a>x</a>", open "<a>" and close "</a>": start is 0, end is 4, and out is mid(3,
    // 1), which is "x".
    const qsizetype start = text.indexOf(open);
    if (start < 0)
        return false;
    const qsizetype end = text.indexOf(close, start + open.size());
    if (end < 0)
        return false;
    out = text.mid(start + open.size(), end - start - open.size());
    return true;
}

} // namespace

namespace {

// "Result:1" applied; anything else refused, with the server's text when it sent one.
bool BillApplied(const QByteArray &reply, QString &ErrorStr)
{
    // The error text is decoded only when the server sent one; otherwise ErrorStr keeps what the
    // caller left, which UpDataBill and UpDataBillAgain clear first.
    const QByteArray error = GetResultValue("ErrorStr", reply);
    if (!error.isEmpty())
        ErrorStr = vk::fromGb18030(XorHexDecode(error, WireKey::BillError));
    // Any other Result is a refusal, including the empty reply of a call that got no answer.
    return GetResultValue("Result", reply) == "1";
}

} // namespace

bool TKQW::UpDataBill(const QString &DBName, const vk::Variant &ExecType, const vk::Variant &SQLSTR,
                      const vk::Variant &Delta, QString &ErrorStr)
{
    // Cleared so that a refusal without server text does not show an earlier error.
    ErrorStr.clear();
    QByteArray reply;
    // The blank before each ";;" that ends an array, and the doubled ";;", are
    // part of the call's form. The arrays (the delta above all) are written once, in place.
    CallText call("UpDataBill");
    call.arg("DBNAME", DBName).raw("ExecType:");
    call.write([&](QByteArray &text) { EncodeVarArray(ExecType, text); }).raw(" ;;;;SQLSTR:");
    call.write([&](QByteArray &text) { EncodeVarArray(SQLSTR, text); }).raw(" ;;;;Delta:");
    call.write([&](QByteArray &text) { EncodeVarArray(Delta, text); }).raw(" ;;");
    // CallServer's result is not checked: a missing reply is empty and reads as refused, and
    // UpDataBillAnswered tells a given-up wait apart through LastCallGivenUp.
    CallServer(std::move(call).take(), false, reply);
    return BillApplied(reply, ErrorStr);
}

BatchOutcome TKQW::UpDataBillAgain(QString &ErrorStr)
{
    ErrorStr.clear();
    QByteArray reply;
    // An empty reply means the answer is still not in, so it is Unknown rather than Refused.
    if (!AskAgain(reply) || reply.isEmpty())
        return BatchOutcome::Unknown;
    return BillApplied(reply, ErrorStr) ? BatchOutcome::Applied : BatchOutcome::Refused;
}

bool TKQW::UpDataBillAnswered(const QString &DBName, const vk::Variant &ExecType, const vk::Variant &SQLSTR,
                              const vk::Variant &Delta, QString &ErrorStr)
{
    if (UpDataBill(DBName, ExecType, SQLSTR, Delta, ErrorStr))
        return true;
    // Without a give-up, the refusal from the reply stands, and the batch is not asked about
    // again.
    if (!LastCallGivenUp())
        return false;
    // The wait was given up: the server may have run the batch all the same.
    switch (UpDataBillAgain(ErrorStr)) {
    case BatchOutcome::Applied: return true;
    case BatchOutcome::Refused: return false;
    case BatchOutcome::Unknown: break;
    }
    // Replaces any earlier text so that OutcomeUnknown recognises this case.
    ErrorStr = BatchOutcomeUnknown;
    return false;
}

vk::Variant TKQW::GetBillData(const QString &Args, QString &TableList)
{
    try {
        QByteArray reply;
        // Args go into the call as plain GB18030 text, without the XOR-hex encoding used for SQL.
        CallServer("GetBillData(" + vk::toGb18030(Args) + ");", false, reply);
        QByteArray part;
        // TableList is left as it was when the reply has no table-list tags.
        if (Between(reply, WireWord::TableListOpen, WireWord::TableListClose, part))
            TableList = vk::fromGb18030(XorHexDecode(part, WireKey::TableList));
        if (!Between(reply, WireWord::DataOpen, WireWord::DataClose, part))
            return vk::Variant::null();
        // Decoding is bounded by MaxPacketSize.
        return DecodeVarArray(part, WireConst::MaxPacketSize);
    } catch (const TWaitCancelled &) {
        throw; // the user gave up: not a missing answer
    } catch (const std::exception &) {
        return vk::Variant::null();
    }
}

vk::Variant TKQW::OpenDataArrany(const QString &SQL, const vk::Variant &ParamArr, const vk::Variant &ValueArr)
{
    QByteArray reply;
    // The raw ");;;" between the two arrays is part of the call's form.
    CallServer(CallText("OpenDataArrany")
                   .arg("COMPANIES", COMPANIES)
                   .arg("SQLSTR", XorHexEncode(vk::toGb18030(SQL), WireKey::SqlText))
                   .arg("ParamArr", Packed(ParamArr))
                   .raw(");;;")
                   .arg("ValueArr", Packed(ValueArr))
                   .text(),
               false, reply);
    // This reply is decompressed, unlike ResultParam's packets.
    return packetReply(reply, true);
}

vk::Variant TKQW::ResultParam(const QString &ModID, vk::Variant &ModData)
{
    QByteArray reply;
    CallServer(CallText("ResultParam").arg("DBNAME", DBNAME).arg("ModID", ModID).text(), false, reply);
    // Both packets come from the same reply, under the names ModData and Result, and neither is
    // inflated.
    ModData = packetReply(reply, false, "ModData");
    return packetReply(reply, false);
}

bool TKQW::CheckRight(const QString &UserID, const QString &ModID, const QString &RightName, vk::Variant &Msgs)
{
    // Msgs is reset to empty text before any early return, including a cached answer.
    Msgs = vk::Variant(QString());
    // A value the server would read shorter could ask for another user's rights.
    if (!FitsPlainValue(UserID) || !FitsPlainValue(ModID) || !FitsPlainValue(RightName))
        return false;
    // The cache lookup is linear and needs all three values to match exactly. Entries are only
    // appended here, never removed.
    for (const RightRec &rec : RightCache) {
        if (rec.UserID == UserID && rec.ModID == ModID && rec.RightName == RightName)
            return rec.Result;
    }
    QByteArray reply;
    CallServer(CallText("CheckRight")
                   .arg("COMPANIES", COMPANIES)
                   .arg("DBNAME", DBNAME)
                   .arg("UserID", UserID)
                   .arg("ModID", ModID)
                   .arg("RightName", RightName)
                   .arg("Msgs", QByteArrayView())
                   .text(),
               true, reply);
    const QByteArray result = GetResultValue("Result", reply);
    Msgs = vk::Variant(vk::fromGb18030(GetResultValue("Msgs", reply)));
    // Only a definite answer is remembered; a failed call is asked again.
    if (result == "1" || result == "0")
        RightCache.append(RightRec{UserID, ModID, RightName, result == "1"});
    return result == "1";
}

namespace {
// A Result that is not a number raises runtime_error instead of passing a 0 time to the caller.
double TimeResult(const QByteArray &reply)
{
    double value = 0;
    if (!ParseFloatText(GetResultValue("Result", reply), value))
        throw std::runtime_error("the server's time is not a number");
    return value;
}
} // namespace

double TKQW::GetServerDate()
{
    // Holds the wait window aside for the call, so the reply wait runs without the wait cursor and
    // under ReplyTimeLimitMs. The window is put back when the function returns or throws.
    WithoutWaitCursor noCursor(*this);
    QByteArray reply;
    CallServer("GetServerDate();", true, reply);
    return TimeResult(reply);
}

double TKQW::GetServerTime()
{
    WithoutWaitCursor noCursor(*this);
    QByteArray reply;
    CallServer("GetServerTime();", true, reply);
    return TimeResult(reply);
}

double TKQW::GetServerDateTime()
{
    WithoutWaitCursor noCursor(*this);
    QByteArray reply;
    CallServer("GetServerDateTime();", true, reply);
    return TimeResult(reply);
}
