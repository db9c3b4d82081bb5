// Stored queries of the bill window (see BillQuery.h).
#include "engine/BillQuery.h"

#include "engine/MetadataLookups.h"

#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "dataset/DataSet.h"
#include "dataset/DateTime.h"
#include "dataset/Field.h"
#include "protocol/CallText.h"
#include "protocol/SqlQuote.h"

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// Dates go in as "yyyy-MM-dd hh:mm:ss" whatever the field's display format.
QString ValueText(const vk::Field &f, const vk::Variant &v)
{
    if (v.isNullOrUnassigned())
        return {};
    if (vk::isDateFieldType(f.dataType())) {
        const QString text = vk::formatOleDate(v.toOleDate());
        return text.size() == 10 ? text + QStringLiteral(" 00:00:00") : text.left(19);
    }
    return v.toString();
}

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

QString BillQueryText(const QString &query, const QString &script, const vk::DataSet *header,
                      const vk::DataSet *list)
{
    std::vector<std::pair<QString, QString>> replacements;
    if (list && list->active()) {
        for (const QString &name : Entries(GetParamValue(script, QStringLiteral("SetFiledIns")), false)) {
            const vk::Field *f = list->findField(name);
            if (!f)
                continue;
            QStringList values;
            for (int i = 0; i < list->recordCount(); ++i)
                values << QuotedSql(ValueText(*f, list->valueAt(list->rowAt(i), f->index())));
            // An empty list still makes a valid IN ( … ) that matches nothing.
            replacements.emplace_back(name, values.isEmpty() ? QStringLiteral("NULL") : values.join(QLatin1Char(',')));
        }
    }
    if (header && header->active()) {
        for (const QString &name : Entries(GetParamValue(script, QStringLiteral("SetFileds")), true)) {
            if (const vk::Field *f = header->findField(name))
                replacements.emplace_back(name, QuotedSql(ValueText(*f, f->value())));
        }
    }
    std::stable_sort(replacements.begin(), replacements.end(),
                     [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });
    QString text = query;
    text.replace(QStringLiteral("[DBNAME]"), QLatin1Char('[') + DBNAME + QLatin1Char(']'));
    // One pass over the text: a value put in is never searched again.
    QString out;
    for (qsizetype i = 0; i < text.size();) {
        bool done = false;
        if (text[i] == QLatin1Char(':')) {
            for (const auto &[name, value] : replacements) {
                if (QStringView(text).mid(i + 1, name.size()).compare(name, Qt::CaseInsensitive) == 0) {
                    out += value;
                    i += name.size() + 1;
                    done = true;
                    break;
                }
            }
        }
        if (!done)
            out += text[i++];
    }
    return out;
}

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
    const QString query = proxy
                              .GetVar(QStringLiteral("SELECT FSQLString FROM [") + DBNAME +
                                      QStringLiteral("].dbo.sysQuery sysQuery WHERE (sysQuery.FBillNo = ") +
                                      QuotedSql(number) + QStringLiteral(")"))
                              .toString();
    if (query.isEmpty())
        throw std::runtime_error(QStringLiteral("no stored query %1").arg(number).toStdString());
    const QString sql = QStringLiteral("SET NOCOUNT ON;\rUse [") + COMPANIES + QStringLiteral("]\r") +
                        BillQueryText(query, script, header, list) + QStringLiteral("\rSET NOCOUNT OFF;");
    return proxy.OpenData(sql);
}
