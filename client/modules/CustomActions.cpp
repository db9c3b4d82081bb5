// Custom list operations from the module's MRPSQL text (see CustomActions.h).
#include "modules/CustomActions.h"

#include "modules/ListRunEnd.h"
#include "modules/UChild.h"

#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "dataset/Field.h"
#include "engine/MetadataLookups.h"
#include "forms/MessageBox.h"
#include "protocol/SqlPlaceholders.h"
#include "rules/ModuleNotices.h"
#include "serverapi/IKQW.h"
#include "shell/ProxyWait.h"
#include "shell/UMain.h"
#include "shell/WaitGuard.h"

#include <QAction>

#include <algorithm>
#include <stdexcept>

namespace {

// Reads one column of the list's first row, where the module's MRPSQL text is found. An inactive
// or empty CDS, or a missing column, gives an empty text, and FindCustomAction then finds no
// entry.
QString FirstRowText(const TFChild &list, const char *column)
{
    const vk::DataSet &cds = list.CDS;
    if (!cds.active() || cds.isEmpty())
        return {};
    const vk::Field *field = cds.findField(QString::fromLatin1(column));
    return field ? cds.valueAt(cds.rowAt(0), field->index()).toString() : QString();
}

// Looks a column up by name and throws std::runtime_error naming it when the rows lack it. A wrong
// name in WhereFields or MessageVKI therefore stops the operation before any statement is sent.
const vk::Field &RowField(const vk::DataSet &rows, const QString &name)
{
    const vk::Field *field = rows.findField(name);
    if (!field)
        throw std::runtime_error(QStringLiteral(u"列表中没有字段“%1”").arg(name).toStdString());
    return *field;
}

// A null field gives an empty text with the null flag set. The last flag marks Integer, Word and
// Float columns, so their value may go in bare.
SqlPlaceholderValue RowValue(const QString &name, const vk::Field &field)
{
    const vk::FieldType type = field.dataType();
    const bool number = type == vk::FieldType::Integer || type == vk::FieldType::Word || type == vk::FieldType::Float;
    return {name, {field.isNull() ? QString() : field.asString()}, false, field.isNull(), number};
}

} // namespace

std::optional<CustomAction> FindCustomAction(const QString &mrpsql, int code)
{
    // Only the first entry of the code counts. For code 7 the key is "{7:(", and params run from
    // after it to ");}", or to the text's end when that is missing. The added comma ends the last
    // parameter like the others.
    const QString key = QLatin1Char('{') + QString::number(code) + QStringLiteral(":(");
    const qsizetype at = mrpsql.indexOf(key);
    if (at < 0)
        return std::nullopt;
    QString params = mrpsql.mid(at + key.size());
    const qsizetype end = params.indexOf(QStringLiteral(");}"));
    if (end >= 0)
        params.truncate(end);
    params += QLatin1Char(',');
    CustomAction out;
    // Commas would part the parameters, so a statement writes them as "//": "update T set
    // a=1//b=2" becomes "update T set a=1,b=2".
    out.statement = GetParamValue(params, QStringLiteral("RUNSQL")).replace(QStringLiteral("//"), QStringLiteral(","));
    const QString where = GetParamValue(params, QStringLiteral("WhereFields"));
    if (!where.isEmpty())
        out.whereFields = where.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Only the exact text "True" turns the notice on.
    out.sendMessage = GetParamValue(params, QStringLiteral("SendMessage")) == QLatin1String("True");
    out.messageModule = GetParamValue(params, QStringLiteral("MessageModuleid"));
    out.messageVKI = GetParamValue(params, QStringLiteral("MessageVKI"));
    return out;
}

QString SubstituteRowValues(const QString &statement, const QStringList &names, const vk::DataSet &rows)
{
    // Every name is checked before anything is put in.
    QList<SqlPlaceholderValue> fills;
    for (const QString &name : names)
        fills.append(RowValue(name, RowField(rows, name)));
    return FillSqlPlaceholders(statement, fills);
}

TVKTCPClient *ListNoticeTcp(TFChild &list)
{
    if (auto *main = qobject_cast<TFMain *>(list.window()))
        return main->Tcp();
    return nullptr;
}

void RunCustomAction(TFChild &list, IKQW &proxy, QAction &action)
{
    const std::optional<CustomAction> entry = FindCustomAction(FirstRowText(list, "MRPSQL"), action.data().toInt());
    // An entry that takes values from the current row has nothing to take on an empty list: it
    // ends at once, as the list's other operations do, rather than run with NULLs.
    const bool readsRow = entry && (!entry->whereFields.isEmpty() || entry->sendMessage);
    // An unknown code or an inactive Cds1 also just ends the run, with no message.
    if (!entry || !list.Cds1.active() || (readsRow && list.Cds1.isEmpty())) {
        EndRun(list);
        return;
    }
    QString statement, notices;
    try {
        // The notice's key column is checked with the others, before the statement runs.
        if (entry->sendMessage)
            notices = QStringLiteral(u"BASIC:修改;Moduleid:") + entry->messageModule + QStringLiteral(";VKI:") +
                      RowField(list.Cds1, entry->messageVKI).asString() + QLatin1Char('\r');
        statement = SubstituteRowValues(entry->statement, entry->whereFields, list.Cds1);
    } catch (const std::exception &e) {
        EndRun(list);
        vk::showException(e, &list);
        return;
    }
    const TAfterWait after(&list);
    // The server's answer is not told: the list shows what the statement did.
    proxy.ExecSQLDB(COMPANIES, statement);
    // After each blocking call MayGoOn is asked. When it answers no, the function returns at once,
    // without the requery, EndRun or notices.
    if (!after.MayGoOn())
        return;
    list.RequeryList();
    if (!after.MayGoOn())
        return;
    EndRun(list);
    // Notices go out last, after the run has ended; notices stays empty when the entry sends none.
    SendModuleNotices(notices, ListNoticeTcp(list));
}
