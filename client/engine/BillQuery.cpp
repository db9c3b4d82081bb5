// Stored queries of the bill window (see BillQuery.h).
#include "engine/BillQuery.h"

#include "engine/MetadataLookups.h"

#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "dataset/DataSet.h"
#include "dataset/DateTime.h"
#include "dataset/Field.h"
#include "protocol/CallText.h"
#include "protocol/SqlPlaceholders.h"
#include "protocol/SqlQuote.h"

#include <stdexcept>

namespace {

// Dates go in as "yyyy-MM-dd hh:mm:ss" whatever the field's display format.
QString ValueText(const vk::Field &f, const vk::Variant &v)
{
    // A null or unassigned value gives an empty text; any other non-date value uses its own string
    // form.
    if (v.isNullOrUnassigned())
        return {};
    // A date-only text of 10 characters gets a midnight time appended; a longer one is cut to its
    // first 19 characters, dropping anything past the seconds.
    if (vk::isDateFieldType(f.dataType())) {
        const QString text = vk::formatOleDate(v.toOleDate());
        return text.size() == 10 ? text + QStringLiteral(" 00:00:00") : text.left(19);
    }
    return v.toString();
}

// Splits a '/'-separated list: with stopAtEmpty the first empty entry ends it, so "A/B//C" gives A
// and B; without it empty entries are skipped and the result is A, B and C.
QStringList Entries(const QString &list, bool stopAtEmpty)
{
    QStringList out;
    for (const QString &e : list.split(QLatin1Char('/'))) {
        if (e.isEmpty()) {
            if (stopAtEmpty)
                break;
            continue;
        }
        out << e;
    }
    return out;
}

} // namespace

QString BillQueryText(const QString &query, const QString &script, const vk::DataSet *header, const vk::DataSet *list)
{
    // List fills come first, one for each SetFiledIns field the list has, holding one text per
    // record in the list's row order; names the list lacks are skipped.
    QList<SqlPlaceholderValue> fills;
    if (list && list->active()) {
        for (const QString &name : Entries(GetParamValue(script, QStringLiteral("SetFiledIns")), false)) {
            const vk::Field *f = list->findField(name);
            if (!f)
                continue;
            SqlPlaceholderValue in{name, {}, true};
            for (int i = 0; i < list->recordCount(); ++i)
                in.texts << ValueText(*f, list->valueAt(list->rowAt(i), f->index()));
            fills.append(in);
        }
    }
    // Header fills take the current record's value of each SetFileds field; a name the header
    // lacks is skipped.
    if (header && header->active()) {
        for (const QString &name : Entries(GetParamValue(script, QStringLiteral("SetFileds")), true)) {
            if (const vk::Field *f = header->findField(name))
                fills.append({name, {ValueText(*f, f->value())}});
        }
    }
    QString text = query;
    // The literal [DBNAME] becomes the bracketed metadata database name before any placeholder is
    // filled.
    text.replace(QStringLiteral("[DBNAME]"), QLatin1Char('[') + DBNAME + QLatin1Char(']'));
    return FillSqlPlaceholders(text, fills, {false, Qt::CaseInsensitive});
}

// Same as OpenQueryBill, but a null packet becomes an error naming the QueryBill number.
vk::Variant RunQueryBill(TKQW &proxy, const QString &script, const vk::DataSet *header, const vk::DataSet *list)
{
    const vk::Variant packet = OpenQueryBill(proxy, script, header, list);
    if (packet.isNullOrUnassigned())
        throw std::runtime_error(QStringLiteral("stored query %1 gave no data")
                                     .arg(GetParamValue(script, QStringLiteral("QueryBill")))
                                     .toStdString());
    return packet;
}

vk::Variant OpenQueryBill(TKQW &proxy, const QString &script, const vk::DataSet *header, const vk::DataSet *list)
{
    const QString number = GetParamValue(script, QStringLiteral("QueryBill"));
    // The stored text is read from sysQuery in the DBNAME database by the quoted QueryBill number.
    const QString query = proxy
                              .GetVar(QStringLiteral("SELECT FSQLString FROM [") + DBNAME +
                                      QStringLiteral("].dbo.sysQuery sysQuery WHERE (sysQuery.FBillNo = ") +
                                      QuotedSql(number) + QStringLiteral(")"))
                              .toString();
    if (query.isEmpty())
        throw std::runtime_error(QStringLiteral("no stored query %1").arg(number).toStdString());
    // The statement runs in the COMPANIES database with row counts off, its parts joined by
    // carriage returns; OpenData's packet is returned as it comes, so it may be null.
    const QString sql = QStringLiteral("SET NOCOUNT ON;\rUse [") + COMPANIES + QStringLiteral("]\r") +
                        BillQueryText(query, script, header, list) + QStringLiteral("\rSET NOCOUNT OFF;");
    return proxy.OpenData(sql);
}
