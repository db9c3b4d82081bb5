// Parameter values into stored query texts, and the run of a stored query
// through its parameter dialog.
#include "modules/QueryParams.h"

#include "modules/ModulePick.h"
#include "modules/UReportParams.h"

#include "connection/LoginContext.h"
#include "dataset/DataSet.h"
#include "dataset/DateTime.h"
#include "dataset/Packet.h"
#include "definitions/DefRow.h"
#include "protocol/CallText.h"
#include "serverapi/IKQW.h"
#include "shell/ProxyWait.h"
#include "runtime/ShellCaches.h"
#include "protocol/SqlPlaceholders.h"
#include "protocol/SqlNumber.h"
#include "protocol/SqlQuote.h"

#include <QRegularExpression>

#include <algorithm>

// Gives one entry per field of the parameter dataset, in field order; an inactive dataset gives an
// empty list.
QList<QueryParamValue> QueryParamValues(const vk::DataSet &params)
{
    QList<QueryParamValue> out;
    if (!params.active())
        return out;
    for (int i = 0; i < params.fieldCount(); ++i) {
        const vk::Field &f = params.field(i);
        // A browsing, empty dataset has no record to read, so each value goes out as null, which
        // QueryParamText turns into its empty literal.
        const bool noRecord = params.isEmpty() && params.state() == vk::DataSetState::Browse;
        out.append({f.fieldName(), f.dataType(), noRecord ? vk::Variant::null() : f.value()});
    }
    return out;
}

// Builds the bare text of a value's literal and adds no quotes. For example, a Date value of
// 2026-12-31 gives "2026-12-31", a null Date gives "1899-12-30", and a null number gives an empty
// string.
QString QueryParamText(vk::FieldType type, const vk::Variant &value)
{
    const bool empty = value.isNullOrUnassigned();
    switch (type) {
    case vk::FieldType::Date:
    case vk::FieldType::DateTime:
        return empty ? QStringLiteral("1899-12-30") : value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case vk::FieldType::Time:
        return empty ? QStringLiteral("00:00:00")
                     : vk::oleTimePart(value.toOleDate()).toString(QStringLiteral("HH:mm:ss"));
    case vk::FieldType::SmallInt:
    case vk::FieldType::Integer:
    case vk::FieldType::Word:
    case vk::FieldType::LargeInt:
    case vk::FieldType::AutoInc: return empty ? QString() : QString::number(value.toInt64());
    case vk::FieldType::Float:
    case vk::FieldType::Currency:
    case vk::FieldType::Bcd:
    case vk::FieldType::FmtBcd: return empty ? QString() : SqlNumber(value);
    default: return empty ? QString() : value.toString();
    }
}

// Makes one placeholder fill per value, in the list's order, and leaves the single pass over the
// text to FillSqlPlaceholders.
QString FillQueryParams(const QString &sql, const QList<QueryParamValue> &values)
{
    QList<SqlPlaceholderValue> fills;
    for (const QueryParamValue &v : values)
        fills.append({v.name, {QueryParamText(v.type, v.value)}});
    return FillSqlPlaceholders(sql, fills);
}

// Returns a null or unassigned answer unchanged, so callers can tell a module with no stored
// query. Otherwise every "[DBNAME]" in the text becomes the bracketed system database name.
vk::Variant StoredQueryText(IKQW &proxy, const QString &moduleNumber)
{
    const vk::Variant text = proxy.GetVarDB(
        DBNAME, QStringLiteral("SELECT FSQLString FROM sysQuery WHERE (FBillNo = ") + QuotedSql(moduleNumber) + ")");
    if (text.isNullOrUnassigned())
        return text;
    return text.toString().replace(QStringLiteral("[DBNAME]"), BracketName(DBNAME));
}

namespace {

// A lookup module's table from its definition row; a name that is no plain
// table name gives no lookup.
QString lookupTable(IKQW &proxy, int fid)
{
    const QString table =
        proxy.GetVarDB(DBNAME, QStringLiteral("SELECT FTableName FROM TClassBill WHERE FID = ") + QString::number(fid))
            .toString()
            .trimmed();
    // The table name is later put into select text as it stands, so anything other than one
    // identifier, such as "dbo.T" or "T x", gives an empty name and no lookup.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return plain.match(table).hasMatch() ? table : QString();
}

// Reads a lookup field's values from the cached packet of the class, or from its table. The table
// is read and cached only on a miss. An unknown field gives an empty list.
QStringList lookupValues(IKQW &proxy, int fid, const QString &field)
{
    QString sql;
    vk::Variant data;
    if (Caches)
        Caches->FidCache.GetFidData(fid, sql, data);
    if (!data.isBytes()) {
        const QString table = lookupTable(proxy, fid);
        if (table.isEmpty())
            return {};
        // The classes below 100 live in the system database.
        sql = (fid > 0 && fid < 100 ? QStringLiteral("select * from ") + BracketName(DBNAME) + QStringLiteral(".dbo.")
                                    : QStringLiteral("select * from ")) +
              table;
        data = proxy.OpenData(sql);
        if (!data.isBytes())
            return {};
        if (Caches)
            Caches->FidCache.PutFidData(fid, data, sql);
    }
    const vk::Packet rows = vk::readPacket(data.toBytes());
    const int column = rows.fieldIndex(field);
    QStringList values;
    if (column >= 0)
        for (const vk::PacketRow &r : rows.rows)
            values.append(r.values.value(column).toString());
    return values;
}

// Both callbacks hold the proxy by reference, so the proxy must outlive the dialog.
TFTReport *buildDialog(IKQW &proxy, const QString &moduleNumber, QWidget *parent)
{
    auto *dialog = new TFTReport(parent);
    dialog->setWindowTitle(moduleNumber);
    dialog->PickRecord = [&proxy](const QString &module, const QString &field, const QString &current) {
        return PickFromModuleList(proxy, module, field, current);
    };
    vk::Variant definitions;
    // ResultParam fills definitions through its second argument; the control definitions come from
    // there, and the parameter fields come from its result.
    const vk::Variant params = proxy.ResultParam(moduleNumber, definitions);
    if (params.isBytes() && !params.toBytes().isEmpty()) {
        dialog->Cds1.setData(params.toBytes());
        // One blank record is appended for the user to fill, and only when the packet has fields.
        if (dialog->Cds1.fieldCount() > 0)
            dialog->Cds1.append();
    }
    if (definitions.isBytes())
        dialog->BuildControls(vk::readPacket(definitions.toBytes()),
                              [&proxy](int fid, const QString &field) { return lookupValues(proxy, fid, field); });
    return dialog;
}

} // namespace

std::optional<QByteArray> RunParamQuery(IKQW &proxy, const QString &moduleNumber, const QByteArray &oldData,
                                        TFTReport *&dialog, bool showDialog, QWidget *parent)
{
    // A dialog kept from an earlier call is put back into edit on its record, so the last values
    // can be changed again.
    if (!dialog)
        dialog = buildDialog(proxy, moduleNumber, parent);
    else if (dialog->Cds1.active() && dialog->Cds1.state() == vk::DataSetState::Browse && !dialog->Cds1.isEmpty())
        dialog->Cds1.edit();

    // A query without parameters skips the dialog entirely.
    if (dialog->FParamCount != 0) {
        if (!showDialog)
            return std::nullopt;
        // The wait indicator is hidden before the modal dialog, so it does not cover the dialog.
        ProxyWait::Hide();
        if (dialog->showModal() != vk::ModalResult::Ok)
            return oldData;
    }
    const vk::Variant text = StoredQueryText(proxy, moduleNumber);
    if (text.isNullOrUnassigned())
        throw QueryFailed("the module has no stored query");
    // The filled text sits between SET NOCOUNT ON and OFF, joined by "\r". It runs on COMPANIES,
    // not on the system database.
    const QString sql = QStringLiteral("SET NOCOUNT ON;\r") +
                        FillQueryParams(text.toString(), QueryParamValues(dialog->Cds1)) +
                        QStringLiteral("\rSET NOCOUNT OFF;");
    const ProxyWait wait;
    const vk::Variant packet = proxy.OpenDataDB(COMPANIES, sql);
    // No packet is a refused query, never the parameter row as its result.
    if (!packet.isBytes() || packet.toBytes().isEmpty())
        throw QueryFailed("the server refused the stored query");
    return packet.toBytes();
}
