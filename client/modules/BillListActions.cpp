// Print and design from the standard-bill list (see BillListActions.h).
#include "modules/BillListActions.h"
#include "modules/ListActionCodes.h"

#include "modules/BillListReads.h"
#include "modules/ListRunEnd.h"
#include "modules/UChild.h"

#include "connection/LoginContext.h"
#include "dataset/Field.h"
#include "engine/PrintHandOver.h"
#include "print/UnitPub.h"
#include "serverapi/IKQW.h"
#include "shell/ProxyWait.h"
#include "shell/WaitGuard.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>

namespace {

vk::ProcessStarter &DesignStarter()
{
    static vk::ProcessStarter start;
    return start;
}

void PrintRow(TFChild &list, IKQW &proxy, QAction *action)
{
    if (list.FModuleClass != QStringLiteral(u"标准单据")) {
        EndRun(list);
        return;
    }
    PrintRequest request;
    request.moduleId = list.FModuleID;
    request.actionCaption = action->text();
    // The module name: the list's caption after its number.
    const QString caption = list.windowTitle();
    const qsizetype blank = caption.indexOf(QLatin1Char(' '));
    request.billTitle = (blank < 0 ? QString() : caption.mid(blank + 1)).left(50);
    request.header = &list.Cds1;
    request.owner = &list;
    if (auto *server = dynamic_cast<TKQW *>(&proxy))
        request.serverAddress = server->Address;
    // The list has no data lock: the mark holds while the data are read and is given up before
    // the preview package loads.
    bool released = false;
    request.beforePreview = [&list, &released] {
        released = true;
        EndRun(list);
    };
    const TAfterWait after(&list);
    const PrintOutcome outcome = ActPrintExecute(proxy, request, nullptr);
    if (!after.MayGoOn())
        return;
    if (!released) {
        EndRun(list);
        return;
    }
    if (outcome != PrintOutcome::Shown || PrintCount <= 0)
        return;
    // The printed bills' counts changed.
    list.RetakeBusy();
    if (!after.MayGoOn())
        return;
    list.RequeryList();
    if (after.MayGoOn())
        list.EndBusy();
}

void DesignRow(TFChild &list)
{
    const vk::Field &billNo = list.Cds1.fieldByName(QStringLiteral("FBillNo"));
    vk::DesignRequest request;
    request.programFolder = QCoreApplication::applicationDirPath();
    request.dataFolder = PrintFolder();
    request.templateName = billNo.asString() + QStringLiteral(u"打印.rtm");
    EndRun(list);
    if (const auto started = vk::startDesign(request, DesignStarter())) {
        ReportFile = started->reportFile;
        SaveExcelFile = started->masterFile;
    }
}

} // namespace

bool IsBillListAction(int code)
{
    return code == ListAction::Print || code == ListAction::Design || IsBillListRead(code);
}

void RunBillListAction(TFChild &list, IKQW &proxy, QAction *action)
{
    if (!list.Cds1.active() || list.Cds1.isEmpty()) {
        EndRun(list);
        return;
    }
    try {
        if (action->data().toInt() == ListAction::Print)
            PrintRow(list, proxy, action);
        else
            DesignRow(list);
    } catch (const std::exception &) {
        // A list without FBillNo cannot name a template: the run just ends.
        EndRun(list);
    }
}

void SetDesignStarter(vk::ProcessStarter start)
{
    DesignStarter() = std::move(start);
}

const vk::ProcessStarter &DesignStarterOfLists()
{
    return DesignStarter();
}
