// Opening file paths from cells and editors (see OpenFilePath.h).
#include "engine/OpenFilePath.h"

#include "common/Captions.h"
#include "engine/GridExchange.h"
#include "forms/MessageBox.h"

#include <QFileInfo>
#include <QMimeDatabase>

#include <algorithm>

namespace {

// The types the desktop shows in a viewer. A type only counts by its own name,
// never by what it inherits: scripts are text too.
const char *const DocumentTypes[] = {"text/plain",
                                     "text/csv",
                                     "text/rtf",
                                     "application/rtf",
                                     "application/pdf",
                                     "application/msword",
                                     "application/vnd.ms-excel",
                                     "application/vnd.ms-powerpoint",
                                     "application/vnd.ms-works",
                                     "application/vnd.wps-office.",
                                     "application/vnd.openxmlformats-officedocument.",
                                     "application/vnd.oasis.opendocument.",
                                     "image/png",
                                     "image/jpeg",
                                     "image/gif",
                                     "image/bmp",
                                     "image/tiff",
                                     "image/webp",
                                     "audio/",
                                     "video/"};

bool documentType(const QString &name)
{
    return std::any_of(std::begin(DocumentTypes), std::end(DocumentTypes), [&](const char *type) {
        const QLatin1String t(type);
        return t.endsWith(QLatin1Char('/')) || t.endsWith(QLatin1Char('.')) ? name.startsWith(t) : name == t;
    });
}

} // namespace

bool OpensAsDocument(const QString &path)
{
    const QFileInfo file(path);
    if (file.isFile() && file.isExecutable())
        return false;
    // By name only: reading the file would tell what it holds, not what the desktop starts for it.
    return documentType(QMimeDatabase().mimeTypeForFile(file, QMimeDatabase::MatchExtension).name());
}

bool OpenFilePath(const QString &path, QWidget *parent)
{
    if (!OpensAsDocument(path) &&
        vk::messageBox(QStringLiteral(u"“%1”不是文档，可能是可执行文件，是否打开？").arg(path), vk::CaptionHint,
                       vk::MsgButtons::YesNo, vk::MsgIcon::Question, vk::ModalResult::No, true,
                       parent) != vk::ModalResult::Yes)
        return false;
    return vk::openDocument(path);
}
