// The design tool's start (see DravikStart.h).
#include "dravik/DravikStart.h"

#include "print/DravikCommandLine.h"
#include "dravik/TFDesigner.h"
#include "print/UnitPub.h"

#include "forms/MessageBox.h"
#include "forms/Translations.h"

namespace vk {

std::unique_ptr<TFDesigner> startDravik(const QStringList &arguments)
{
    installChineseTranslations(); // 确定/取消/是/否 on the buttons of Qt's boxes, the refusal's first
    const auto line = parseDravikCommandLine(arguments);
    if (!line) {
        messageBox(QStringLiteral("你不可以直接打开这功能!"), QStringLiteral("警告"), MsgButtons::Ok, MsgIcon::Warning);
        return nullptr;
    }
    ReportFile = line->reportFile;
    SaveExcelFile = line->dataFiles;
    try {
        return std::make_unique<TFDesigner>();
    } catch (const std::exception &e) {
        showException(e);
        return nullptr;
    }
}

} // namespace vk
