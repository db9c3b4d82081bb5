// The print operation of a query-analysis list (see QueryPrint.h).
#include "modules/QueryPrint.h"

#include "modules/UChild.h"

#include "common/Captions.h"
#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "engine/PrintHandOver.h"
#include "engine/PrintTexts.h"
#include "forms/MessageBox.h"
#include "print/UnitPub.h"
#include "shell/ProxyWait.h"
#include "shell/WaitGuard.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <stdexcept>

namespace {

// Shows an error box with the error caption.
void tell(const QString &text, QWidget *parent)
{
    vk::messageBox(text, vk::CaptionError, vk::MsgButtons::Ok, vk::MsgIcon::Error, vk::ModalResult::None, true, parent);
}

} // namespace

bool WritePrintLog(const QString &step, const QString &file)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit. The log
    // therefore holds just the latest step, and a failed write leaves the previous one.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    out.write(step.toUtf8() + '\n');
    return out.commit();
}

void TFChild::PrintQuery(const QString &caption)
{
    if (!Cds1.active())
        return;
    const QString folder = PrintFolder();
    const QString log = QDir(folder).filePath(QueryPrintLogName);
    // The start step is logged before the empty check, so printing an empty list leaves only this
    // step in the log.
    WritePrintLog(QStringLiteral(u"开始"), log);
    if (Cds1.isEmpty())
        return;

    const QString reportName = ReportNameFromCaption(caption);
    const QString serverName = ReportTemplateName(FReportModule, reportName);
    // An empty template name stops the print, and the message names module number + report name +
    // ".rtm".
    if (serverName.isEmpty()) {
        tell(QStringLiteral(u"报表模板的文件名“%1”不是一个文件名，不能打印！")
                 .arg(FReportModule + reportName + QStringLiteral(".rtm")),
             this);
        return;
    }
    DataCount = 0;
    LTDName = QStringLiteral("LTDName:") + AcctName + QLatin1Char(';');
    ReportFile = QDir(folder).filePath(serverName);
    WritePrintLog(QStringLiteral(u"设置打印名"), log);

    const auto *kqw = dynamic_cast<const TKQW *>(&proxy_);
    // The address comes only from a TKQW proxy; any other proxy gives an empty one.
    const QString address = kqw ? kqw->Address : QString();
    // Recorded before the fetch, so the log tells an existing template ("下载1") from a new one
    // ("下载2").
    const bool hadTemplate = QFileInfo::exists(ReportFile);
    const TAfterWait after(this);
    const bool fetched = FetchReportTemplate(proxy_, ReportFile, serverName, address);
    // The fetch may outlast the window, so nothing of the form is touched once it cannot go on.
    if (!after.MayGoOn())
        return;
    if (!fetched) {
        WritePrintLog(QStringLiteral(u"下载不了"), log);
        return;
    }
    WritePrintLog(hadTemplate ? QStringLiteral(u"下载1") : QStringLiteral(u"下载2"), log);
    // The rows are checked again because they can change while the template is fetched.
    if (Cds1.isEmpty())
        return;

    // The preview shows exactly the rows the list holds.
    const vk::Field *billNo = Cds1.findField(QStringLiteral("FBillNo"));
    const QString documentName = billNo ? billNo->asString() : QString();
    Data = vk::Variant::fromBytes(Cds1.data());
    WritePrintLog(QStringLiteral(u"载数据"), log);

    // The busy mark is given up while the modal preview is open and taken back after it.
    bool released = false;
    PreviewSteps steps;
    steps.found = [&] { WritePrintLog(QStringLiteral(u"初始化BPL"), log); };
    steps.created = [&] {
        ProxyWait::Hide(); // the preview is used while it shows
        EndBusy();
        released = true;
    };
    steps.showing = [&] { WritePrintLog(QStringLiteral(u"准备显示"), log); };
    bool shown = false;
    try {
        shown = ShowPrintPreview(documentName, steps);
    } catch (const std::exception &e) {
        if (after.MayGoOn())
            tell(QStringLiteral(u"打印失败：") + QString::fromUtf8(e.what()), this);
    }
    if (!after.MayGoOn())
        return;
    // The busy mark is taken back only if the created step gave it up.
    if (released)
        RetakeBusy();
    // The template goes back to the server only after the preview was shown.
    if (shown && after.MayGoOn())
        UploadChangedTemplate(proxy_, ReportFile, serverName, address);
}
