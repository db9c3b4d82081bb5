// The drill-down from a list row. In a query list a row naming another query
// module opens that query with the row's values; a picker confirms; other
// lists run their modify operation; a column's "ClickQuery(" script opens a
// stored sub-query over the row's values.
#include "modules/UChild.h"
#include "modules/ListActionCodes.h"

#include "modules/ChildForm.h"
#include "modules/ModalListForm.h"
#include "modules/QueryAnalysis.h"
#include "modules/QueryParams.h"
#include "modules/UReportParams.h"

#include "common/Captions.h"
#include "connection/Delay.h"
#include "connection/LoginContext.h"
#include "dataset/Field.h"
#include "engine/MetadataLookups.h"
#include "forms/Form.h"
#include "forms/MessageBox.h"
#include "grid/DataGrid.h"
#include "grid/GridColumns.h"
#include "protocol/CallText.h"
#include "serverapi/IKQW.h"
#include "shell/ModuleOpener.h"
#include "shell/ProxyWait.h"
#include "shell/WaitGuard.h"
#include "protocol/SqlQuote.h"

#include <QAction>
#include <QPointer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

constexpr int kConfirm = 7; // ActOK's code, shared with the export

void inform(const QString &text, QWidget *parent)
{
    vk::messageBox(text, vk::CaptionHint, vk::MsgButtons::Ok, vk::MsgIcon::Information, vk::ModalResult::None, true,
                   parent);
}

QString sysText(IKQW &proxy, const QString &sql)
{
    const vk::Variant v = proxy.GetVarDB(DBNAME, sql);
    return v.isNullOrUnassigned() ? QString() : v.toString().trimmed();
}

} // namespace

QAction *TFChild::ToolAction(int code) const
{
    for (QAction *a : ToolBar1->actions())
        if (a->data().isValid() && a->data().toInt() == code)
            return a;
    return nullptr;
}

void TFChild::DBGridEh1DblClick()
{
    if (BeginBusy())
        return;
    // The row's module is the window's module only while the drill-down works
    // on it; the layout and later operations stay with the window's own.
    struct RestoreModule {
        QPointer<TFChild> window;
        const QString own;
        ~RestoreModule()
        {
            if (window)
                window->FModuleID = own;
        }
    } restore{this, FModuleID};
    const TAfterWait after(this);
    try {
        const bool query = FModuleClass == QueryAnalysisClass;
        QString rowClass;
        if (query && Cds1.active()) {
            if (const vk::Field *f = Cds1.findField(QStringLiteral("Moduleid")))
                FModuleID = f->asString().trimmed();
            if (FModuleID.isEmpty() || FModuleID == FReportModule) {
                EndBusy();
                return;
            }
            vk::Variant msgs;
            const bool may = proxy_.CheckRight(VkUser, FModuleID, QStringLiteral(u"浏览"), msgs);
            if (!after.MayGoOn())
                return;
            if (!may) {
                EndBusy();
                inform(QStringLiteral(u"你没有权限进入 ") + FModuleID, this);
                return;
            }
            rowClass = sysText(proxy_, QStringLiteral("select module_Class from module where module_id_s=") +
                                           QuotedSql(FModuleID));
            if (!after.MayGoOn())
                return;
            if (rowClass == QueryAnalysisClass) {
                OpenLinkedQuery();
                return;
            }
        }
        // A modal list confirms (a picker's "确定" first, before an export of the
        // same code); every other list modifies the row.
        QAction *action = nullptr;
        if (!main_ && !query)
            action = ToolBar1->actions().contains(ActOK) ? ActOK : ToolAction(kConfirm);
        if (!action)
            action = ToolAction(ListAction::Modify);
        if (action) {
            EndBusy();
            action->trigger();
            ProxyWait::Hide();
            return;
        }
        if (OpenColumnQuery())
            return;
        // A row of a bill or record module opens no window from the list: the user is told.
        if (!rowClass.isEmpty()) {
            EndBusy();
            RowModuleNotAvailable(rowClass);
            return;
        }
        EndBusy();
    } catch (...) {
        // The row is left as it was; the window works on.
        ProxyWait::Hide();
        if (after.MayGoOn())
            EndBusy();
    }
}

void TFChild::RowModuleNotAvailable(const QString &moduleClass)
{
    ModuleOpenRequest request;
    request.moduleId = FModuleID;
    const TAfterWait after(this);
    request.moduleName =
        sysText(proxy_, QStringLiteral("select module_name_s from module where module_id_s=") + QuotedSql(FModuleID));
    if (!after.MayGoOn())
        return;
    request.moduleClass = moduleClass;
    if (const vk::Field *key = Cds1.findField(QStringLiteral("VKI")))
        request.billKey = key->asString();
    inform(NotAvailableText(request), this);
}

void TFChild::OpenLinkedQuery()
{
    ProxyWait wait;
    const TAfterWait after(this);
    const QString name =
        sysText(proxy_, QStringLiteral("select module_name_s from module where module_id_s=") + QuotedSql(FModuleID));
    if (!after.MayGoOn())
        return;
    ModalListForm form(proxy_, FModuleID + QLatin1Char(' ') + name);
    TFChild &linked = *form.list;
    InitChildForm(linked, proxy_, 0);
    if (!after.MayGoOn())
        return;
    const QByteArray current = linked.Cds1.active() ? linked.Cds1.data() : QByteArray();
    // Without parameters the query runs here and the window shows its rows.
    const auto rows = RunParamQuery(proxy_, linked.FReportModule, current, linked.FParamDialog, false, &linked);
    if (!after.MayGoOn())
        return;
    if (rows)
        linked.SetPacket(*rows);
    if (TFTReport *dialog = linked.FParamDialog) {
        // This query's own values first, then the row's, by field name.
        const auto copy = [dialog](const vk::DataSet &from) {
            for (int i = 0; i < from.fieldCount(); ++i) {
                const vk::Field &f = from.field(i);
                if (vk::Field *to = dialog->Cds1.findField(f.fieldName()))
                    to->setValue(f.value());
            }
        };
        if (FParamDialog && FParamDialog->Cds1.active())
            copy(FParamDialog->Cds1);
        copy(Cds1);
        dialog->FAutoConfirm = true;
    }
    ProxyWait::Hide();
    form.showModal();
    if (after.MayGoOn())
        EndBusy();
}

bool TFChild::OpenColumnQuery()
{
    const int column = DBGridEh1->currentColumn();
    if (column < 0 || column >= DBGridEh1->columns().count() || !Cds1.active() || Cds1.isEmpty())
        return false;
    const QString script = DBGridEh1->columns().at(column).script;
    const QString head = QStringLiteral("ClickQuery(");
    if (!script.startsWith(head))
        return false;
    QString args = script.mid(head.size());
    if (const qsizetype end = args.indexOf(QLatin1String(");")); end >= 0)
        args.truncate(end);
    args += QLatin1Char(',');
    const QString bill = GetParamValue(args, QStringLiteral("QueryBill"));
    const QStringList params = GetParamValue(args, QStringLiteral("SetParamS")).split(QLatin1Char('/'));
    const QStringList keys = GetParamValue(args, QStringLiteral("KeyParamS")).split(QLatin1Char('/'));

    ProxyWait wait;
    const TAfterWait after(this);
    const QString caption =
        sysText(proxy_, QStringLiteral("select FBillNo+' '+FName from sysQuery where FBillNo=") + QuotedSql(bill));
    if (!after.MayGoOn())
        return true;
    ModalListForm form(proxy_, caption);
    TFChild &sub = *form.list;
    InitChildForm(sub, proxy_, 0);
    if (!after.MayGoOn())
        return true;
    // The row's values go in as literals: a value cannot end its quotes.
    QList<QueryParamValue> values;
    for (int i = 0; i < params.size() && i < keys.size(); ++i)
        if (const vk::Field *f = Cds1.findField(keys.at(i)); f && !params.at(i).isEmpty())
            values.append({params.at(i), f->dataType(), f->value()});
    const vk::Variant text = StoredQueryText(proxy_, bill);
    if (!after.MayGoOn())
        return true;
    if (!text.isNullOrUnassigned()) {
        // Placeholders left unfilled give no rows; the window then runs its own query.
        const vk::Variant rows = proxy_.OpenData(FillQueryParams(text.toString(), values));
        if (!after.MayGoOn())
            return true;
        if (rows.isBytes() && !rows.toBytes().isEmpty())
            sub.SetPacket(rows.toBytes());
    }
    ProxyWait::Hide();
    form.showModal();
    Delay(1);
    if (after.MayGoOn())
        EndBusy();
    return true;
}
