// The footer entries of a bill's conditional columns: "master dataset/grid!field" separated by
// ";" (empty entries skipped), read on every posted or scrolled line.
#pragma once

#include <QString>

// Whether an entry begins with prefix (a dataset name and "/"). Told by a search of the whole
// text for prefix at its start or after a ";", where every entry begins: no walk of the entries.
inline bool FooterEntriesName(const QString &entries, const QString &prefix)
{
    return entries.startsWith(prefix) || entries.contains(QLatin1Char(';') + prefix);
}
