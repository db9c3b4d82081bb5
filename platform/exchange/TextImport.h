// Readers of text files for import into a grid: a tab-separated file whose first line names the
// columns (the fixed-layout files of the application's import layouts are read in
// client/engine/ImportLayout.h). Files are GB18030 byte texts, or UTF-8 or UTF-16 ones.
//
// The readers read a whole file before anything is stored, so a file that cannot be read changes
// nothing; they throw ExchangeError with what is wrong.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace vk {

// What a text file gave: the column names, one text per name for every row (with the number of
// the file line it came from), and texts for fields of the upper record.
struct TextImportData {
    QStringList names;
    QList<QStringList> rows;
    QList<int> lineNumbers;
    QList<QPair<QString, QString>> masterValues; // field name, text
};

// The lines of a text file as GB18030 bytes (a file saved as UTF-8 or UTF-16 is converted), without
// their "\n" and the "\r"s before it, or their "\r" in a file without any "\n"; a final line break
// ends the last line.
QList<QByteArray> textFileLines(const QByteArray &bytes);

// Every run of tabs made one tab.
QString collapseTabs(const QString &s);

// Blanks and control characters off both ends, as the import trims.
QString trimControls(const QString &s);

// A tab-separated file: the title line's names (tab runs collapsed, not trimmed); every further
// line that is not blank becomes a row of trimmed values (tab runs kept, so empty fields keep
// their places); missing values are empty, values beyond the names are dropped.
TextImportData readTabText(const QByteArray &bytes);

} // namespace vk
