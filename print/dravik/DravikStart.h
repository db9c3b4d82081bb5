// The design tool's start: the command line checked and read into ReportFile and SaveExcelFile,
// then the tool's window made. Started by hand (without the separator) it refuses.
#pragma once

#include <QStringList>

#include <memory>

namespace vk {

class TFDesigner;

// arguments: the program's, its name first. nullptr when the tool refused to start or its data
// could not be read (both told in a message box); the program then ends.
std::unique_ptr<TFDesigner> startDravik(const QStringList &arguments);

} // namespace vk
