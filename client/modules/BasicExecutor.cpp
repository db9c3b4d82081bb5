// The basic-data executor's table, and its export and print (see BasicExecutor.h).
#include "modules/BasicExecutor.h"
#include "modules/ListActionCodes.h"

#include "modules/BasicEditOpeners.h"
#include "modules/CustomActions.h"
#include "modules/UChild.h"

#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "dataset/Field.h"
#include "engine/BillKeyCondition.h"
#include "engine/GridExchange.h"
#include "engine/MetadataLookups.h"
#include "engine/PrintHandOver.h"
#include "forms/MessageBox.h"
#include "grid/DataGrid.h"
#include "print/UnitPub.h"
#include "protocol/SqlQuote.h"
#include "serverapi/IKQW.h"
#include "shell/ProxyWait.h"
#include "shell/WaitGuard.h"

#include <QAction>
#include <QCheckBox>
#include <QPointer>

#include <map>

namespace {

using Operation = void (*)(TFChild &, IKQW &, QAction &);

// The current row number is kept and put back after the export only if it still lies between 1 and
// the new record count; an inactive list gives 0, which restores nothing.
void ExportList(TFChild &list, IKQW &, QAction &)
{
    const int recNo = list.Cds1.active() ? list.Cds1.recNo() : 0;
    // No notice replaces the rows while they are written.
    list.RefreshB->setChecked(false);
    EndBasicRun(list);
    const QPointer<TFChild> alive(&list);
    vk::GridExportRequest request;
    request.kind = vk::GridExportKind::AllRows;
    try {
        list.ExportGrid(request);
    } catch (const std::exception &) {
        // The export has said what failed.
    }
    if (!alive)
        return;
    // Notice refresh is switched back on after the export whatever its state was before.
    list.RefreshB->setChecked(true);
    if (recNo > 0 && list.Cds1.active() && recNo <= list.Cds1.recordCount())
        list.Cds1.setRecNo(recNo);
}

// The print road with an empty key condition, for a module whose bill type is a standard bill.
void PrintList(TFChild &list, IKQW &proxy, QAction &action)
{
    // Only a module whose TClassBill type is the standard-bill text prints; any other ends the run
    // silently.
    const QString billType = proxy
                                 .GetVarDB(DBNAME, QStringLiteral("select FBillType from TClassBill where FNumber=") +
                                                       QuotedSql(list.FModuleID))
                                 .toString();
    if (billType != QStringLiteral(u"标准单据")) {
        EndBasicRun(list);
        return;
    }
    PrintRequest request;
    request.moduleId = list.FModuleID;
    request.actionCaption = action.text();
    const QString caption = list.windowTitle();
    // The bill title is the window title after its first space, cut to 50 characters: "M01
    // Customers" gives "Customers", and a title with no space gives an empty title.
    const qsizetype blank = caption.indexOf(QLatin1Char(' '));
    request.billTitle = (blank < 0 ? QString() : caption.mid(blank + 1)).left(50);
    request.header = &list.Cds1;
    request.emptyKeyCondition = true;
    request.owner = &list;
    if (auto *server = dynamic_cast<TKQW *>(&proxy))
        request.serverAddress = server->Address;
    EndBasicRun(list);
    const TAfterWait after(&list);
    const PrintOutcome outcome = ActPrintExecute(proxy, request, nullptr);
    // The list is requeried under the busy state only when the print was shown and PrintCount is
    // positive.
    if (!after.MayGoOn() || outcome != PrintOutcome::Shown || PrintCount <= 0)
        return;
    list.RetakeBusy();
    if (!after.MayGoOn())
        return;
    list.RequeryList();
    if (after.MayGoOn())
        list.EndBusy();
}

// Adapts an opener taking (list, action) to the Operation signature; the proxy argument is dropped
// because each opener uses list.Proxy().
template <void (*Opener)(TFChild &, QAction &)>
void EditOperation(TFChild &list, IKQW &, QAction &action)
{
    Opener(list, action);
}

struct Entry {
    Operation run;
    // When true, ExecuteBasic ends the run and does nothing if Cds1 is inactive or empty.
    bool needsRow;
};

const std::map<int, Entry> &Operations()
{
    // Keyed by the action's data code and built once; a code missing here goes to RunCustomAction.
    static const std::map<int, Entry> table{
        {3, {EditOperation<BasicAddRecords>, false}},
        {4, {EditOperation<BasicModifyRecord>, true}},
        {5, {BasicDeleteRecord, true}},
        {7, {ExportList, false}},
        {ListAction::Print, {PrintList, true}},
        {12, {EditOperation<BasicCopyRecord>, true}},
        {13, {EditOperation<BasicPictureView>, true}},
        {15, {BasicDesignReport, true}},
        {18, {BasicDetailTables, true}},
    };
    return table;
}

} // namespace

void EndBasicRun(TFChild &list)
{
    ProxyWait::Hide();
    list.EndBusy();
}

QString BasicActionCaption(const QAction &action)
{
    const QString text = action.text();
    const qsizetype at = text.indexOf(QLatin1Char('('));
    // Text before the first "(": "Delete(D)" gives "Delete", and text without "(" is returned
    // whole.
    return at < 0 ? text : text.left(at);
}

QString BasicTableName(TFChild &list, IKQW &proxy)
{
    if (auto *server = dynamic_cast<TKQW *>(&proxy))
        return GetModuleTableName(*server, list.FModuleID, QStringLiteral("FTableName"));
    // Without a TKQW the table name is read straight from TClassBill and trimmed.
    return proxy
        .GetVarDB(DBNAME,
                  QStringLiteral("select FTableName from TClassBill where FNumber=") + QuotedSql(list.FModuleID))
        .toString()
        .trimmed();
}

QString BasicRowCondition(TFChild &list, IKQW &proxy)
{
    if (!list.Cds1.active() || list.Cds1.isEmpty())
        return {};
    // A list with an FID column is addressed by it alone, so FID 17 gives "FID=17" and a null FID
    // gives an empty condition; otherwise the module's key fields build the condition from the
    // current row.
    if (const vk::Field *fid = list.Cds1.findField(QStringLiteral("FID"))) {
        if (fid->isNull())
            return {};
        return QStringLiteral("FID=") + QString::number(fid->value().toInt64());
    }
    return KeyConditionOf(proxy.GetList(KeyFieldsSql(list.FModuleID)), list.Cds1);
}

void ExecuteBasic(TFChild &list, IKQW &proxy, QAction &action)
{
    const auto &table = Operations();
    const auto it = table.find(action.data().toInt());
    const bool hasRow = list.Cds1.active() && !list.Cds1.isEmpty();
    // Every code without a meaning here is the module's own (MRPSQL).
    const Entry entry = it != table.end() ? it->second : Entry{RunCustomAction, true};
    // hasRow was taken before the check, so rowless operations such as add and export still run on
    // an empty list.
    if (entry.needsRow && !hasRow) {
        EndBasicRun(list);
        return;
    }
    const TAfterWait after(&list);
    try {
        entry.run(list, proxy, action);
    } catch (const std::exception &e) {
        // An exception is shown only while the list can still be touched, after the run has been
        // ended.
        if (!after.MayGoOn())
            return;
        EndBasicRun(list);
        vk::showException(e, &list);
    }
}
