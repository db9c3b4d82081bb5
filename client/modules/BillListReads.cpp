// Export and query analysis from the standard-bill list (see BillListReads.h).
#include "modules/BillListReads.h"
#include "modules/ListActionCodes.h"

#include "modules/ChildForm.h"
#include "modules/ModalListForm.h"
#include "modules/QueryAnalysis.h"
#include "modules/ListRunEnd.h"
#include "modules/UChild.h"

#include "engine/GridExchange.h"
#include "engine/MetadataLookups.h"
#include "grid/DataGrid.h"
#include "serverapi/IKQW.h"
#include "shell/ProxyWait.h"

#include <QAction>
#include <QCheckBox>
#include <QPointer>

namespace {

void SetAutoRefresh(TFChild &list, bool on)
{
    list.RefreshB->setChecked(on);
    list.FAutoRefresh = list.RefreshB->isChecked();
}

void ExportList(TFChild &list)
{
    // No notice replaces the rows while they are written; afterwards 消息更新
    // is ticked, whatever it was before.
    SetAutoRefresh(list, false);
    ProxyWait::Hide();
    QPointer<TFChild> alive(&list);
    vk::GridExportRequest request;
    request.kind = vk::GridExportKind::AllRows;
    try {
        list.ExportGrid(request);
    } catch (const std::exception &) {
        // The export has said what failed; the list goes on as it was.
    }
    if (!alive)
        return;
    SetAutoRefresh(list, true);
    list.EndBusy();
}

QString QueryName(const QAction *action)
{
    const QString text = action->text();
    const qsizetype at = text.indexOf(QStringLiteral("(&"));
    return at < 0 ? text : text.left(at);
}

void AnalyseBill(TFChild &list, IKQW &proxy, QAction *action, const QString &keyCondition)
{
    // The bill's own query belongs to standard bills (the module's bill type, not its list class).
    const QPointer<TFChild> alive(&list);
    const bool standard = GetBillType(proxy, list.FModuleID) == QStringLiteral(u"标准单据");
    if (!alive)
        return;
    if (!standard) {
        EndRun(list);
        return;
    }
    ModalListForm form(proxy, list.FModuleID + QStringLiteral("BILL ") + QueryName(action));
    TFChild &query = *form.list;
    query.FModuleClass = QueryAnalysisClass;
    InitChildForm(query, proxy, 0);
    // The bill's condition stands in the stored query; its rows come at once.
    QString sql = query.FListSelect;
    sql.replace(QStringLiteral(":WhereStr"), keyCondition, Qt::CaseInsensitive);
    const vk::Variant rows = proxy.OpenData(sql);
    if (rows.isBytes() && !rows.toBytes().isEmpty())
        query.SetPacket(rows.toBytes());
    EndRun(list);
    form.showModal();
}

} // namespace

bool IsBillListRead(int code)
{
    return code == ListAction::Export || code == ListAction::Query;
}

void RunBillListRead(TFChild &list, IKQW &proxy, QAction *action, const QString &keyCondition)
{
    if (!list.Cds1.active() || list.Cds1.isEmpty()) {
        EndRun(list);
        return;
    }
    if (action->data().toInt() == ListAction::Export) {
        ExportList(list);
        return;
    }
    QPointer<TFChild> alive(&list);
    try {
        AnalyseBill(list, proxy, action, keyCondition);
    } catch (const std::exception &) {
        // A bill without its query module: nothing to show.
        if (alive)
            EndRun(list);
    }
}
