// The print hand-over (see PrintHandOver.h).
#include "engine/PrintHandOver.h"

#include "common/Captions.h"
#include "connection/Delay.h"
#include "connection/FileTimes.h"
#include "connection/LoginContext.h"
#include "connection/StartupConfig.h"
#include "dataset/DataSet.h"
#include "engine/PrintTexts.h"
#include "forms/MessageBox.h"
#include "print/FormClasses.h"
#include "print/UnitPub.h"
#include "protocol/CallText.h"
#include "protocol/SqlQuote.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QStandardPaths>

#include <memory>
#include <stdexcept>

namespace {

const QString PreviewPackage = QStringLiteral("Lumeno.so");
const QString PreviewClass = QStringLiteral("TFprint");
constexpr double OneSecond = 1.0 / 86400.0;

void tell(const QString &text)
{
    vk::messageBox(text, vk::CaptionError, vk::MsgButtons::Ok, vk::MsgIcon::Error);
}

// Releases the data lock and then the busy mark on every way out.
class WindowHold {
public:
    explicit WindowHold(PrintWindowGuard *window)
        : window_(window)
    {
        if (window_)
            window_->Lock();
    }
    ~WindowHold()
    {
        if (window_) {
            window_->UnLock();
            window_->EndBusy();
        }
    }
    WindowHold(const WindowHold &) = delete;
    WindowHold &operator=(const WindowHold &) = delete;

private:
    PrintWindowGuard *window_;
};

// The data text's statements into Datas and Data; false (after a message) when one gives no packet.
bool openPrintData(IKQW &proxy, const ReportDataText &text)
{
    DataCount = 0;
    Datas = vk::VariantList(20);
    for (const QString &statement : text.details) {
        const vk::Variant packet = proxy.OpenDataDB(COMPANIES, statement);
        if (!packet.isBytes()) {
            tell(QStringLiteral(u"报表的数据语句没有返回数据，不能打印：\r") + statement);
            return false;
        }
        if (DataCount >= Datas.size())
            Datas.append(vk::Variant());
        Datas[DataCount++] = packet;
    }
    Data = proxy.OpenDataDB(COMPANIES, text.master);
    if (!Data.isBytes()) {
        tell(QStringLiteral(u"报表的数据语句没有返回数据，不能打印：\r") + text.master);
        return false;
    }
    return true;
}

PrintOutcome runPrint(IKQW &proxy, const PrintRequest &request)
{
    // Every call below waits; a header whose window went is not read again.
    const bool held = !request.owner.isNull();
    const auto gone = [&] { return held && request.owner.isNull(); };
    const QString key = request.header && !request.emptyKeyCondition
                            ? BuildKeyCondition(proxy, request.moduleId, *request.header)
                            : QString();
    const QString billType = proxy
                                 .GetVarDB(DBNAME, QStringLiteral("select FBillType from TClassBill where FNumber=") +
                                                       QuotedSql(request.moduleId))
                                 .toString();
    if (gone())
        return PrintOutcome::Refused;
    if (billType != QStringLiteral(u"标准单据"))
        return PrintOutcome::Refused;
    const QString reportName = ReportNameFromCaption(request.actionCaption);
    const QString serverName = ReportTemplateName(request.moduleId, reportName);
    if (serverName.isEmpty()) {
        tell(QStringLiteral(u"报表模板的文件名“%1”不是一个文件名，不能打印！")
                 .arg(request.moduleId + reportName + QStringLiteral(".rtm")));
        return PrintOutcome::Failed;
    }
    ReportFile = QDir(PrintFolder()).filePath(serverName);
    if (!request.header || request.header->isEmpty())
        return PrintOutcome::Refused;
    if (!FetchReportTemplate(proxy, ReportFile, serverName, request.serverAddress))
        return PrintOutcome::Failed;
    if (gone())
        return PrintOutcome::Refused;
    LTDName = QStringLiteral("LTDName:") + AcctName + QLatin1Char(';');

    const vk::Variant stored =
        proxy.GetVar(QStringLiteral("SELECT FSQLString FROM ") + BracketName(DBNAME) +
                     QStringLiteral(".dbo.sysreport WHERE FNumber = ") + QuotedSql(request.moduleId) +
                     QStringLiteral(" And FName = ") + QuotedSql(reportName));
    if (stored.toString().trimmed().isEmpty()) {
        tell(QStringLiteral(u"模块%1没有报表“%2”的数据语句，不能打印！").arg(request.moduleId, reportName));
        return PrintOutcome::Failed;
    }
    ReportDataText text;
    QString bad;
    if (!SplitReportDataText(stored.toString(), key, request.billTitle, &text, &bad)) {
        tell(QStringLiteral(u"报表“%1”的打印次数语句中有不能识别的“%2”，不能打印！").arg(reportName, bad));
        return PrintOutcome::Failed;
    }
    if (!openPrintData(proxy, text))
        return PrintOutcome::Failed;
    if (gone())
        return PrintOutcome::Refused;

    const vk::Field *billNo = request.header->findField(QStringLiteral("FBillNo"));
    const QString document = billNo ? billNo->asString() : QString();
    if (request.beforePreview)
        request.beforePreview();
    if (!ShowPrintPreview(document))
        return PrintOutcome::Failed;
    if (PrintCount > 0 && text.hasPrintCount && !proxy.ExecSQL(text.printCount))
        tell(QStringLiteral(u"打印次数没有记下：\r") + text.printCount);
    UploadChangedTemplate(proxy, ReportFile, serverName, request.serverAddress);
    return PrintOutcome::Shown;
}

} // namespace

PrintOutcome ActPrintExecute(IKQW &proxy, const PrintRequest &request, PrintWindowGuard *window)
{
    Delay(100);
    if (window && window->TryBeginBusy())
        return PrintOutcome::Refused;
    WindowHold hold(window);
    try {
        return runPrint(proxy, request);
    } catch (const std::exception &e) {
        tell(QStringLiteral(u"打印失败：") + QString::fromUtf8(e.what()));
        return PrintOutcome::Failed;
    }
}

QString BuildKeyCondition(IKQW &proxy, const QString &moduleId, const vk::DataSet &header)
{
    const QString lines = proxy.GetList(
        QStringLiteral(" SELECT CASE WHEN TClassBillEntry.FDataType in "
                       "('String','ComboBox','DateTime','LookUP','uniqueidentifier') THEN 'String' else "
                       "TClassBillEntry.FDataType End +' '+TClassBillEntry.FFiled FROM TClassBillEntry INNER JOIN "
                       "TClassBill ON TClassBillEntry.FID = TClassBill.FID WHERE     (TClassBillEntry.FIsSetFiled = "
                       "1) AND (TClassBill.FNumber = N") +
        QuotedSql(moduleId) + QStringLiteral(") and TClassBillEntry.FTableType='FTableName'"));
    QString condition;
    for (const QString &line : lines.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        const qsizetype blank = line.indexOf(QLatin1Char(' '));
        const QString kind = line.left(blank);
        const QString name = blank < 0 ? QString() : line.mid(blank + 1);
        const vk::Field *field = header.findField(name);
        if (!field)
            throw std::runtime_error(QStringLiteral(u"单据没有关键字段%1").arg(name).toStdString());
        condition += QStringLiteral(" and ") + name + QLatin1Char('=') +
                     (kind == QLatin1String("String") ? QuotedSql(field->asString()) : field->asString());
    }
    return condition.mid(4);
}

QString PrintFolder()
{
    const QString program = ProgramDir();
    if (QFileInfo(program).isWritable())
        return program;
    const QString user = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(user);
    return user;
}

bool FetchReportTemplate(IKQW &proxy, const QString &localFile, const QString &serverName, const QString &pathName)
{
    if (QFileInfo::exists(localFile)) {
        // A newer copy replaces the local one; when that download fails the local one serves.
        if (proxy.CheckFile(serverName, GetFileModifyTime(localFile), pathName))
            proxy.DownFile(localFile, serverName, OneSecond, true, pathName);
    } else if (!proxy.DownFile(localFile, serverName, OneSecond, true, pathName) || !QFileInfo::exists(localFile)) {
        tell(QStringLiteral(u"报表模板“%1”不能从服务器下载，不能打印！").arg(serverName));
        return false;
    }
    return true;
}

bool ShowPrintPreview(const QString &documentName, const PreviewSteps &steps)
{
    // Only the installed package is loaded, never one from a folder the downloads write to.
    QLibrary package(QDir(QCoreApplication::applicationDirPath()).filePath(PreviewPackage));
    if (!package.load()) {
        tell(QStringLiteral(u"打印预览“%1”不能加载：%2").arg(PreviewPackage, package.errorString()));
        return false;
    }
    struct ClearDocumentName {
        ~ClearDocumentName() { SaveExcelFile.clear(); }
    } clear;
    SaveExcelFile = documentName;
    const FormClassFactory create = FindFormClass(PreviewClass);
    if (!create) {
        tell(QStringLiteral(u"打印预览“%1”中没有窗体%2").arg(PreviewPackage, PreviewClass));
        return false;
    }
    if (steps.found)
        steps.found();
    PrintCount = 0;
    UPdateFile = false;
    Delay(100);
    std::unique_ptr<QDialog> form(create(nullptr));
    if (steps.created)
        steps.created();
    Delay(100);
    if (steps.showing)
        steps.showing();
    vk::execModal(form.get());
    return true;
}

void UploadChangedTemplate(IKQW &proxy, const QString &localFile, const QString &serverName, const QString &pathName)
{
    if (!UPdateFile || proxy.CheckFile(serverName, GetFileModifyTime(localFile), pathName))
        return;
    if (!proxy.UpFile(localFile, serverName, pathName))
        tell(QStringLiteral(u"报表模板“%1”的修改没有上传到服务器。").arg(serverName));
}
