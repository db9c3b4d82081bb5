// The client's side of template design: the report's data packets written as XML files
// ("ABC0.XML", "ABC1.XML", … for the details, "ABC.XML" for the master) and the design tool
// started on the template with them, without waiting for it. Nothing comes back but the
// template file the user saves.
#pragma once

#include <QByteArrayList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vk {

struct DesignRequest {
    QString programFolder; // where the design tool's program lies
    QString dataFolder;    // where the template and the data files are
    QString templateName;  // one file name, e.g. number + name + ".rtm"
    // The packets to write; without a master packet no file is written and the tool reads the
    // "ABC.XML" that is already there (the sample data a query definition wrote).
    std::optional<QByteArray> master;
    QByteArrayList details;
};

// Starts a program detached with an argument list (never through a shell); false when it could
// not be started. Tests put their own in place.
using ProcessStarter = std::function<bool(const QString &program, const QStringList &arguments)>;

struct DesignStart {
    QString reportFile; // the template's full path
    QString masterFile; // "ABC.XML" in the data folder
    QStringList detailFiles;
};

// Writes the files and starts the tool. A template name that is no single file name (a
// separator, "..", NUL or a control character), a file that cannot be written or a tool that
// cannot be started is told in a message box, and nothing is returned.
std::optional<DesignStart> startDesign(const DesignRequest &request, const ProcessStarter &start = {});

} // namespace vk
