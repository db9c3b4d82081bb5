// The print of a query-analysis list (TFChild::PrintQuery): the rows the list
// shows, through the template named after the print action, with a one-line
// log that names the last step the print reached.
#pragma once

#include <QString>

inline const QString QueryPrintLogName = QStringLiteral("QprintLog.txt");

// Rewrites the log file with the one step text; false when it cannot be written.
bool WritePrintLog(const QString &step, const QString &file);
