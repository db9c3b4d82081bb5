// The design tool's command line, as the client writes it and the tool reads it: one text
// "#mgcnqbtqs#" + template path + "#mgcnqbtqs#" + data files, the data files being the detail
// files each followed by "," and then the master file.
#pragma once

#include <QStringList>

#include <optional>

namespace vk {

inline const QString kDravikSeparator = QStringLiteral("#mgcnqbtqs#");

struct DravikCommandLine {
    QString reportFile; // the text between the first and the second separator
    QString dataFiles;  // the text after the second separator
};

// The tool's arguments (program name first) are joined with blanks, so a line split into several
// arguments reads the same as one. Nothing when the separator is not there twice.
std::optional<DravikCommandLine> parseDravikCommandLine(const QStringList &arguments);

struct DravikDataFiles {
    QStringList details; // in order: detail 0 first
    QString master;
};
DravikDataFiles splitDravikDataFiles(const QString &dataFiles);

// The one argument the client starts the tool with.
QString dravikArgument(const QString &reportFile, const QStringList &details, const QString &master);

} // namespace vk
