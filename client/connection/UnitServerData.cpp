// TKQW's dataset and SQL operations: open, get values, lists, execute, apply
// deltas and bill numbers.
#include "connection/UnitServer.h"

#include "connection/ServerWait.h"
#include "connection/LoginContext.h"
#include "dataset/Packet.h"
#include "protocol/CallText.h"
#include "protocol/VarPacket.h"
#include "protocol/WireKeys.h"
#include "protocol/XorHex.h"
#include "protocol/ZLibPro.h"
#include "text/Gb18030.h"
#include "protocol/SqlQuote.h"

#include <stdexcept>

namespace {

QByteArray Sql(const QString &text)
{
    return XorHexEncode(vk::toGb18030(text), WireKey::SqlText);
}

QByteArray ResultOf(const QByteArray &reply)
{
    return GetResultValue("Result", reply);
}

// The first value of a packet's first row: Null without rows. A packet that
// does not load raises (as loading it into a dataset would).
vk::Variant FirstValue(const vk::Variant &packet)
{
    if (!packet.isBytes() || packet.toBytes().isEmpty())
        throw vk::PacketError(QStringLiteral("Missing data provider or data packet"));
    const vk::Packet loaded = vk::readPacket(packet.toBytes());
    if (loaded.fields.isEmpty())
        throw vk::PacketError(QStringLiteral("The data packet has no fields"));
    if (loaded.rows.isEmpty())
        return vk::Variant::null();
    return loaded.rows.first().values.value(0, vk::Variant::null());
}

} // namespace

vk::Variant TKQW::packetReply(const QByteArray &reply, bool inflate, const QByteArray &name)
{
    if (reply.isEmpty() || reply == WireConst::NoDataToken)
        return {};
    const QByteArray bytes = XorHexDecode(GetResultView(name, reply), WireKey::DataPacket);
    if (bytes.isEmpty())
        return {};
    return inflate ? DecompressVar(StrToVarBytes(bytes), WireConst::MaxPacketSize) : StrToVarBytes(bytes);
}

vk::Variant TKQW::OpenDataDB(const QString &DBName, const QString &SQL)
{
    try {
        const QString database = DBName.isEmpty() ? QStringLiteral("VK") : DBName;
        QByteArray reply;
        CallServer(CallText("OpenDataDB").arg("DBNAME", database).arg("SQLSTR", Sql(SQL)).text(), false, reply);
        const vk::Variant packet = packetReply(reply, true);
        return packet.isBytes() ? packet : vk::Variant();
    } catch (const TWaitCancelled &) {
        throw; // the user gave up: not a missing answer
    } catch (const std::exception &) {
        return {};
    }
}

vk::Variant TKQW::OpenData(const QString &SQL)
{
    return OpenDataDB(AppDatabase(), SQL);
}

vk::Variant TKQW::BarCodeSrurce(const QString &Fields)
{
    try {
        QByteArray reply;
        CallServer(CallText("BarCodeSrurce")
                       .arg("DBNAME", DBNAME)
                       .arg("COMPANIES", COMPANIES)
                       .raw(vk::toGb18030(Fields))
                       .text(),
                   false, reply);
        const vk::Variant packet = packetReply(reply, true);
        return packet.isBytes() ? packet : vk::Variant();
    } catch (const TWaitCancelled &) {
        throw; // the user gave up: not a missing answer
    } catch (const std::exception &) {
        return {};
    }
}

vk::Variant TKQW::GetVar(const QString &SQL)
{
    WithoutWaitCursor noCursor(*this);
    QByteArray reply;
    CallServer(CallText("GetVar").arg("SQLSTR", Sql(SQL)).text(), true, reply);
    if (reply == WireConst::NoDataToken)
        return {};
    return FirstValue(StrToVarBytes(XorHexDecode(ResultOf(reply), WireKey::ValuePacket)));
}

vk::Variant TKQW::GetVarDB(const QString &DBName, const QString &SQL)
{
    return FirstValue(OpenDataDB(DBName, SQL));
}

namespace {

// The rows of a list query's packet.
vk::Packet ListRows(const vk::Variant &packet)
{
    if (!packet.isBytes())
        throw vk::PacketError(QStringLiteral("Missing data provider or data packet"));
    return vk::readPacket(packet.toBytes());
}

QString ListText(const vk::Packet &loaded)
{
    // Appended in place (a key pool is thousands of rows): no text built per row.
    QString lines;
    for (const vk::PacketRow &row : loaded.rows) {
        lines += row.values.value(0).toString();
        lines += QLatin1String("\r\n");
    }
    return lines;
}

} // namespace

QString TKQW::GetList(const QString &SQL)
{
    return ListText(ListRows(OpenDataDB(DBNAME, SQL)));
}

QStringList TKQW::GetStringList(const QString &SQL)
{
    const vk::Packet loaded = ListRows(OpenDataDB(DBNAME, SQL));
    // The lines of GetList's text: one a row, taken as they are (a key pool is thousands of rows)
    // unless a value holds a line end itself, which splits it as the text does.
    QStringList lines;
    lines.reserve(loaded.rows.size());
    for (const vk::PacketRow &row : loaded.rows) {
        QString value = row.values.value(0).toString();
        if (value.contains(QLatin1String("\r\n"))) {
            lines = ListText(loaded).split(QStringLiteral("\r\n"));
            lines.removeLast(); // the text ends with a line end
            return lines;
        }
        lines << std::move(value);
    }
    return lines;
}

bool TKQW::ExecSQLDB(const QString &DBName, const QString &SQL)
{
    QByteArray reply;
    CallServer(CallText("ExecSQLDB").arg("DBNAME", DBName).arg("SQLSTR", Sql(SQL)).text(), true, reply);
    return ResultOf(reply) == "1";
}

bool TKQW::ExecSQL(const QString &SQL)
{
    const QByteArray call = CallText("ExecSQLDB").arg("DBNAME", COMPANIES).arg("SQLSTR", Sql(SQL)).text();
    // A reply that is neither "1" nor "0" (an error or no reply) is asked
    // again, a bounded number of times.
    for (int attempt = 0; attempt <= ExecRepeatLimit; ++attempt) {
        QByteArray reply;
        CallServer(call, true, reply);
        if (LastCallCancelled())
            return false; // the user gave up: not asked again
        // A reply given up at the time limit: the statement may have run, so it is not sent
        // again; its reply, should it come within another wait, tells.
        if (LastCallGivenUp())
            return AskAgain(reply, true) && ResultOf(reply) == "1";
        const QByteArray result = ResultOf(reply);
        if (result == "1")
            return true;
        if (result == "0")
            return false;
    }
    return false;
}

bool TKQW::ExecSQLApp(const QString &SQL)
{
    return ExecSQL(QStringLiteral("SET NOCOUNT ON;\rUse [") + AppDatabase() + QStringLiteral("]\r") + SQL +
                   QStringLiteral("\r SET NOCOUNT OFF;"));
}

bool TKQW::UseAndExecSQL(const QString &DBName, const QString &SQL)
{
    ExecSQL(QStringLiteral("Use [") + DBName + QLatin1Char(']'));
    if (LastCallCancelled())
        return false;
    return ExecSQL(SQL);
}

bool TKQW::ExecSQLError(const QString &SQL, QString &ErrorStr)
{
    QByteArray reply;
    CallServer(CallText("ExecSQLError").arg("SQLSTR", Sql(SQL)).arg("ErrorStr", QByteArrayView()).text(), true, reply);
    ErrorStr = vk::fromGb18030(GetResultValue("ErrorStr", reply));
    return ResultOf(reply) == "1";
}

int TKQW::UpdateDataDB(const QString &DBName, const QString &SQL, const vk::Variant &Delta)
{
    try {
        const QByteArray delta = XorHexEncode(VarBytesToStr(CompressVar(Delta)), WireKey::PackedData);
        QByteArray reply;
        CallServer(CallText("UpdateDataDB").arg("DBNAME", DBName).arg("SQLSTR", Sql(SQL)).arg("Delta", delta).text(),
                   true, reply);
        bool ok = false;
        const int rows = ResultOf(reply).toInt(&ok);
        return ok ? rows : 0;
    } catch (const TWaitCancelled &) {
        throw; // the user gave up: not a missing answer
    } catch (const std::exception &) {
        return 0;
    }
}

int TKQW::UpdateData(const QString &SQL, const vk::Variant &Delta)
{
    return UpdateDataDB(AppDatabase(), SQL, Delta);
}

QString TKQW::GetBillNo(const QString &ModName, const QString &UserID)
{
    return GetVar(QLatin1Char('[') + UseCOMPANIES + QStringLiteral("].[dbo].[GetBillNo] ") + QuotedSql(DBNAME) +
                  QLatin1Char(',') + QuotedSql(ModName) + QLatin1Char(',') + QuotedSql(UserID))
        .toString();
}
