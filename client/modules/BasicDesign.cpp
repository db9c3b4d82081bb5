// Designing a report of the report-definition list: the row's report data
// statements are run with its sample key, their packets written for the design
// tool, and the tool started on the template named number + name + ".rtm".
#include "modules/BasicExecutor.h"
#include "modules/BillListActions.h"
#include "modules/UChild.h"

#include "common/Captions.h"
#include "connection/LoginContext.h"
#include "connection/StartupConfig.h"
#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "print/DesignHandOver.h"
#include "engine/PrintHandOver.h"
#include "engine/PrintTexts.h"
#include "forms/MessageBox.h"
#include "print/UnitPub.h"
#include "protocol/SqlQuote.h"
#include "serverapi/IKQW.h"
#include "shell/WaitGuard.h"

#include <QAction>
#include <QCoreApplication>

#include <stdexcept>

namespace {

QByteArray OpenPacket(IKQW &proxy, const QString &statement)
{
    const vk::Variant data = proxy.OpenDataDB(COMPANIES, statement);
    if (!data.isBytes() || data.toBytes().isEmpty())
        throw std::runtime_error(QStringLiteral(u"报表的数据语句没有返回数据：\r%1").arg(statement).toStdString());
    return data.toBytes();
}

} // namespace

void BasicDesignReport(TFChild &list, IKQW &proxy, QAction &)
{
    const QString number = list.Cds1.fieldByName(QStringLiteral("FNumber")).asString();
    const QString name = list.Cds1.fieldByName(QStringLiteral("FName")).asString();
    const TAfterWait after(&list);
    const vk::Variant row =
        proxy.OpenDataDB(DBNAME, QStringLiteral("SELECT * FROM sysreport WHERE FNumber = ") + QuotedSql(number) +
                                     QStringLiteral(" and FName=") + QuotedSql(name));
    if (!after.MayGoOn())
        return;
    vk::DataSet report;
    if (row.isBytes())
        report.setData(row.toBytes());
    if (!report.active() || report.isEmpty()) {
        EndBasicRun(list);
        return;
    }
    const vk::Field *sample = report.findField(QStringLiteral("FDefaultInterID"));
    // The print's rules: the company row first, "%S" is the sample key; the print count is not run.
    ReportDataText text;
    QString bad;
    if (!SplitReportDataText(report.fieldByName(QStringLiteral("FSQLString")).asString(),
                             sample ? sample->asString() : QString(), QStringLiteral(u"单据名"), &text, &bad))
        throw std::runtime_error(
            QStringLiteral(u"报表“%1”的打印次数语句中有不能识别的“%2”").arg(name, bad).toStdString());
    vk::DesignRequest request;
    request.programFolder = ProgramDir();
    request.dataFolder = PrintFolder();
    request.templateName = number + name + QStringLiteral(".rtm");
    for (const QString &statement : text.details) {
        request.details << OpenPacket(proxy, statement);
        if (!after.MayGoOn())
            return;
    }
    request.master = OpenPacket(proxy, text.master);
    if (!after.MayGoOn())
        return;
    EndBasicRun(list);
    if (const auto started = vk::startDesign(request, DesignStarterOfLists())) {
        ReportFile = started->reportFile;
        SaveExcelFile = started->masterFile;
    }
}
