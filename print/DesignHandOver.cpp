// The design hand-over (see DesignHandOver.h).
#include "print/DesignHandOver.h"

#include "print/DravikCommandLine.h"

#include "dataset/DataSet.h"
#include "forms/MessageBox.h"
#include "report/ReportTemplate.h"

#include <QDir>
#include <QProcess>

namespace vk {

namespace {
const QString kCaption = QStringLiteral("设计");

// Shows the warning and returns false, so callers can return its result directly.
bool refuse(const QString &message)
{
    messageBox(message, kCaption, MsgButtons::Ok, MsgIcon::Warning);
    return false;
}

// Loads the packet into a DataSet and saves it to the file; any std::exception becomes a message
// naming the file, and false.
bool writePacket(const QByteArray &packet, const QString &fileName)
{
    try {
        DataSet ds;
        ds.setData(packet);
        ds.saveToFile(fileName);
        return true;
    } catch (const std::exception &e) {
        return refuse(QStringLiteral("数据文件 %1 写入失败: %2").arg(fileName, QString::fromUtf8(e.what())));
    }
}
} // namespace

std::optional<DesignStart> startDesign(const DesignRequest &request, const ProcessStarter &start)
{
    // The name comes from row data and definitions: it must stay one file in the data folder.
    if (!validTemplateFileName(request.templateName)) {
        refuse(QStringLiteral("报表文件名“%1”不能含有路径分隔符、“..”或控制字符。").arg(request.templateName));
        return std::nullopt;
    }
    const QDir folder(request.dataFolder);
    DesignStart out;
    out.reportFile = folder.filePath(request.templateName);
    // Set even without a master packet, since the tool then reads the ABC.XML already in the
    // folder.
    out.masterFile = folder.filePath(QStringLiteral("ABC.XML"));
    if (request.master) {
        // Details are written before the master, named by their index in request.details; the
        // first failure stops with nothing returned, and files already written remain.
        for (qsizetype i = 0; i < request.details.size(); ++i) {
            out.detailFiles.append(folder.filePath(QStringLiteral("ABC%1.XML").arg(i)));
            if (!writePacket(request.details[i], out.detailFiles.last()))
                return std::nullopt;
        }
        if (!writePacket(*request.master, out.masterFile))
            return std::nullopt;
    }
    const QString program = QDir(request.programFolder).filePath(QStringLiteral("Dravik"));
    const QStringList arguments{dravikArgument(out.reportFile, out.detailFiles, out.masterFile)};
    // The starter given by tests is used when set; otherwise the tool is started detached and not
    // waited for.
    const bool started = start ? start(program, arguments) : QProcess::startDetached(program, arguments);
    if (!started) {
        refuse(QStringLiteral("无法启动设计程序 %1。").arg(program));
        return std::nullopt;
    }
    return out;
}

} // namespace vk
