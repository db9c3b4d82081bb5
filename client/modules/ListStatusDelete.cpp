// The standard-bill list's delete (see ListStatusDelete.h).
#include "modules/ListStatusDelete.h"

#include "modules/CustomActions.h"
#include "modules/ListRuleHost.h"
#include "modules/ListRunEnd.h"
#include "modules/UChild.h"

#include "common/Captions.h"
#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "dataset/Field.h"
#include "definitions/BillDataSql.h"
#include "engine/BillDataSource.h"
#include "engine/FieldKinds.h"
#include "engine/MetadataLookups.h"
#include "forms/MessageBox.h"
#include "protocol/SqlQuote.h"
#include "rules/ModuleNotices.h"
#include "rules/RunRules.h"
#include "rules/StatusBatch.h"
#include "shell/ProxyWait.h"
#include "runtime/ShellCaches.h"
#include "shell/WaitGuard.h"

#include <QAction>
#include <QRegularExpression>

#include <optional>

namespace {

// The first row's value of a column, matched without regard to case; empty without one.
QString FirstValue(const vk::DataSet &rows, const QString &column)
{
    // Only the columns are searched by name; the value always comes from row 0, so a definition
    // with several rows yields just its first. No matching column or no rows gives an empty
    // string.
    for (int i = 0; i < rows.fieldCount(); ++i) {
        const vk::Field &f = rows.field(i);
        if (f.fieldName().compare(column, Qt::CaseInsensitive) == 0)
            return rows.isEmpty() ? QString() : rows.valueAt(rows.rowAt(0), i).toString().trimmed();
    }
    return {};
}

// The value of column in the first row whose match column equals value.
QString ValueWhere(const vk::DataSet &rows, const QString &match, const QString &value, const QString &column)
{
    // Both columns must exist, or the result is empty. BillTableDelete reads an empty type as a
    // table that is not the module's.
    const vk::Field *m = rows.findField(match);
    const vk::Field *c = rows.findField(column);
    if (!m || !c)
        return {};
    // Rows are tried in order and the first trimmed, case-insensitive match wins; later rows with
    // the same value are never read.
    for (int r = 0; r < rows.recordCount(); ++r) {
        const vk::Bookmark row = rows.rowAt(r);
        if (rows.valueAt(row, m->index()).toString().trimmed().compare(value, Qt::CaseInsensitive) == 0)
            return rows.valueAt(row, c->index()).toString().trimmed();
    }
    return {};
}

// True only when some row of the list definition has FTableType exactly "FTableName" (the master)
// and an FFiled of FStatus in any case. DeleteBill reads and guards the stored status only then.
bool HasStatus(const vk::DataSet &definition)
{
    const vk::Field *type = definition.findField(QStringLiteral("FTableType"));
    const vk::Field *field = definition.findField(QStringLiteral("FFiled"));
    if (!type || !field)
        return false;
    for (int r = 0; r < definition.recordCount(); ++r) {
        const vk::Bookmark row = definition.rowAt(r);
        if (definition.valueAt(row, type->index()).toString() == QLatin1String("FTableName") &&
            definition.valueAt(row, field->index())
                    .toString()
                    .compare(QStringLiteral("FStatus"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Returns one row per TClassBillEntry type of the module, mapped to the TClassBill column that
// names that table. The FCdss2 to FCdss6 slots count only when their Enabled flag is 1. DISTINCT
// drops repeated rows and the outer filter drops slots with no name. The module number goes in
// through QuotedSql.
QString TablesSql(const QString &module)
{
    return QStringLiteral(
               "SELECT AA FROM (SELECT DISTINCT CASE WHEN TClassBillEntry.FTableType = 'FTableName' THEN "
               "TClassBill.FTableName WHEN TClassBillEntry.FTableType = 'FCdss' THEN TClassBill.FCdss WHEN "
               "(FCdss2Enabled=1 and TClassBillEntry.FTableType = 'FCdss2') THEN TClassBill.FCdss2 WHEN "
               "(FCdss3Enabled=1 and TClassBillEntry.FTableType = 'FCdss3') THEN TClassBill.FCdss3 WHEN "
               "(FCdss4Enabled=1 and TClassBillEntry.FTableType = 'FCdss4') THEN TClassBill.FCdss4 WHEN "
               "(FCdss5Enabled=1 and TClassBillEntry.FTableType = 'FCdss5') THEN TClassBill.FCdss5 WHEN "
               "(FCdss6Enabled=1 and TClassBillEntry.FTableType = 'FCdss6') THEN TClassBill.FCdss6 END as AA , "
               "TClassBillEntry.FTableType FROM TClassBill INNER JOIN TClassBillEntry ON TClassBill.FID = "
               "TClassBillEntry.FID where TClassBill.FNumber=") +
           QuotedSql(module) + QStringLiteral(") as T where not AA is null");
}

// The module's bill definition, through the definitions cache the bill window fills.
void ReadBillDefinition(TKQW &proxy, const QString &module, vk::DataSet &definition)
{
    // The cache is optional; without ShellCaches the source is built with a null cache pointer.
    ShellCaches *caches = Caches.get();
    BillDataSource source(proxy, caches ? &caches->BillDefCache : nullptr, nullptr);
    definition.setData(source.Definition(module, zelvo::defs::BillDefinitionQuery(module)).toBytes());
}

} // namespace

QString BillTableDelete(const QString &table, const QString &condition, const vk::DataSet &listDefinition,
                        const vk::DataSet &billDefinition, const vk::DataSet &row)
{
    // The table's type is the FTableType of the list-definition row whose FTableName equals the
    // table. A table with no such row gives no statement.
    const QString type = ValueWhere(listDefinition, QStringLiteral("FTableName"), table, QStringLiteral("FTableType"));
    if (type.isEmpty())
        return {};
    const QString keys = condition.trimmed();
    // The master table takes the key condition verbatim as its where clause.
    if (type == QLatin1String("FTableName"))
        return QStringLiteral("delete from ") + table + QStringLiteral(" where ") + keys;
    // Only the first of the index fields names the bill.
    const QString indexField =
        FirstValue(billDefinition, type + QStringLiteral("IndexField")).section(QLatin1Char(';'), 0, 0);
    if (indexField.isEmpty())
        return {};
    // A condition that starts with "VKI" has those three letters replaced by the index field. For
    // example, "VKI='A1'" with index field FBillID becomes "FBillID='A1'".
    if (keys.startsWith(QLatin1String("VKI")))
        return QStringLiteral("delete from ") + table + QStringLiteral(" where ") + indexField + keys.mid(3);
    const QString master = FirstValue(billDefinition, type + QStringLiteral("Master"));
    // Otherwise the value comes from the current row's link column. When the type's Master names a
    // dataset other than Ds1, that dataset's FC…MasterField column is used; otherwise the type's
    // own MasterField is used.
    const QString masterField =
        !master.isEmpty() && master != QLatin1String("Ds1")
            ? FirstValue(billDefinition, QStringLiteral("FC") + master + QStringLiteral("MasterField"))
            : FirstValue(billDefinition, type + QStringLiteral("MasterField"));
    const vk::Field *source = row.findField(masterField);
    // A missing link column, or a current row set with no rows, gives no statement for this table.
    if (!source || row.isEmpty())
        return {};
    const QString text = source->asString().trimmed();
    QString value;
    // The index field's FDataType in the list definition decides quoting; a quotedKey type always
    // sends the text quoted.
    if (FieldTypeOf(ValueWhere(listDefinition, QStringLiteral("FFiled"), indexField, QStringLiteral("FDataType")))
            ->quotedKey) {
        value = QuotedSql(text);
    } else {
        // A number goes as the number it is; anything else can name no row.
        bool number = false;
        const double n = text.toDouble(&number);
        // Text that parses as a number goes out bare with up to 17 significant digits, enough to
        // keep a double exact: "42" stays 42 and "1.5e2" becomes 150. Any other text is quoted.
        value = number ? QString::number(n, 'g', 17) : QuotedSql(text);
    }
    return QStringLiteral("delete from ") + table + QStringLiteral(" where ") + indexField + QStringLiteral(" = ") +
           value;
}

void DeleteBill(TFChild &list, TKQW &proxy, QAction &action, const QString &key, const QString &condition)
{
    // Every server call and dialog below is followed by a MayGoOn check; when it is false the
    // function returns without another step.
    const TAfterWait after(&list);
    const QString module = list.FModuleID;
    const QString word = action.toolTip();
    // The delete holds only while the bill keeps the status it was decided on.
    std::optional<int> status;
    // The status is read only when the list has an FStatus field. A stored status above 0 refuses
    // the delete before the question is asked.
    if (HasStatus(list.CDS)) {
        status = StoredBillStatus(proxy, module, condition);
        if (!after.MayGoOn())
            return;
        if (*status > 0) {
            EndRun(list);
            ListBox(list, QStringLiteral(u"单据已经审核不能删除!"), vk::MsgIcon::None);
            return;
        }
    }
    // The run ends before the modal question, and the busy mark is retaken only after a yes.
    EndRun(list);
    const bool yes = vk::messageBox(QStringLiteral(u"是否删除Y/N?"), vk::CaptionHint, vk::MsgButtons::YesNo,
                                    vk::MsgIcon::Question, vk::ModalResult::No, true, &list) == vk::ModalResult::Yes;
    if (!after.MayGoOn() || !yes)
        return;
    list.RetakeBusy();
    if (!after.MayGoOn())
        return;
    // The list's rows are checked again after the question and the busy mark; an inactive or empty
    // list ends the run with nothing sent.
    if (!list.Cds1.active() || list.Cds1.isEmpty()) {
        EndRun(list);
        return;
    }
    StatusBatch batch;
    if (status)
        batch.add("ExecSQL", BillStatusGuard(proxy, module, condition, *status));
    QString notices;
    const vk::Field *beforeSave = list.CDS.active() ? list.CDS.findField(QStringLiteral("BeforeSave")) : nullptr;
    // BeforeSave rules run only when the first row of the list definition has a non-blank
    // BeforeSave value. A refusal ends the run with nothing sent, and the rules' notices are kept
    // for after the delete.
    if (beforeSave && !list.CDS.isEmpty() &&
        !list.CDS.valueAt(list.CDS.rowAt(0), beforeSave->index()).toString().trimmed().isEmpty()) {
        // The linked MRP document's delete (MRPDelete) comes with these rules' statements.
        ListRuleHost host(list, proxy);
        QString rules;
        const bool may = RunBeforeSaveRules(module, word, key, rules, notices, host);
        if (!after.MayGoOn())
            return;
        if (!may) {
            EndRun(list);
            return;
        }
        batch.add("ExecSQL", rules);
    }
    const QStringList tables =
        proxy.GetList(TablesSql(module)).split(QRegularExpression(QStringLiteral("\r\n|\r|\n")), Qt::SkipEmptyParts);
    if (!after.MayGoOn())
        return;
    vk::DataSet definition;
    ReadBillDefinition(proxy, module, definition);
    if (!after.MayGoOn())
        return;
    // From the last table to the first: the master comes first, so its lines go before it.
    for (qsizetype i = tables.size() - 1; i >= 0; --i)
        batch.add("ExecSQL", BillTableDelete(tables[i].trimmed(), condition, list.CDS, definition, list.Cds1));
    QString error;
    // The guard, the rules and every table's delete go out in this one send.
    const bool deleted = batch.send(proxy, error);
    if (!after.MayGoOn())
        return;
    if (!deleted) {
        // A failure is told three ways: a bill changed elsewhere (the list is requeried unless it
        // refreshes by itself), an unknown outcome (the server's text is shown as is), or a plain
        // failure named by the action's tooltip.
        const bool changed = ChangedMeanwhile(error);
        // Another desktop changed the bill: the list shows it as it stands now.
        if (changed && !list.FAutoRefresh)
            list.RequeryList();
        if (!after.MayGoOn())
            return;
        EndRun(list);
        ListBox(list,
                changed                 ? BillChangedMeanwhile
                : OutcomeUnknown(error) ? error
                                        : QStringLiteral(u"提交") + word + QStringLiteral(u"不成功！"),
                vk::MsgIcon::Warning);
        return;
    }
    // The rules' lines stay beside the list's own.
    if (list.Cds1.findField(QStringLiteral("VKI"))) {
        // The caption is the action text before "(", so "Delete(D)" gives "Delete". The notice
        // line reads MESSAGE:caption;Moduleid:module;VKI:key and ends with a carriage return.
        const QString caption = action.text().section(QLatin1Char('('), 0, 0);
        notices += QStringLiteral("MESSAGE:") + caption + QStringLiteral(";Moduleid:") + module +
                   QStringLiteral(";VKI:") + key + QLatin1Char('\r');
    }
    WriteSysLog(proxy, module, word, 0, condition);
    if (!after.MayGoOn())
        return;
    // A list that refreshes by itself is not requeried here.
    if (!list.FAutoRefresh)
        list.RequeryList();
    if (!after.MayGoOn())
        return;
    EndRun(list);
    // Notices are sent only after a successful delete and after the run has ended.
    SendModuleNotices(notices, ListNoticeTcp(list));
}
