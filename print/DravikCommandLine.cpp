// The design tool's command line (see DravikCommandLine.h).
#include "print/DravikCommandLine.h"

namespace vk {

std::optional<DravikCommandLine> parseDravikCommandLine(const QStringList &arguments)
{
    // Joining puts the program name first, so the separators are found in the text after it.
    const QString line = arguments.join(u' ');
    const qsizetype first = line.indexOf(kDravikSeparator);
    if (first < 0)
        return std::nullopt;
    const qsizetype from = first + kDravikSeparator.size();
    const qsizetype second = line.indexOf(kDravikSeparator, from);
    if (second < 0)
        return std::nullopt;
    return DravikCommandLine{line.mid(from, second - from), line.mid(second + kDravikSeparator.size())};
}

// The last comma-separated entry is the master and the rest are details. Example: "a,b,m" gives
// details a and b and master m; "m" gives no details.
DravikDataFiles splitDravikDataFiles(const QString &dataFiles)
{
    DravikDataFiles out;
    out.details = dataFiles.split(u',');
    out.master = out.details.takeLast();
    return out;
}

// Each detail is followed by a comma. Example: details d0 and d1 with master m give the separator,
// the report path, the separator, then "d0,d1,m".
QString dravikArgument(const QString &reportFile, const QStringList &details, const QString &master)
{
    QString files;
    for (const QString &detail : details)
        files += detail + u',';
    return kDravikSeparator + reportFile + kDravikSeparator + files + master;
}

} // namespace vk
