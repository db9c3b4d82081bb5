// Readers of workbooks: the first worksheet of an .xlsx (zip and XML) or .xls (BIFF) file as
// typed cells: numbers as doubles, dates and times as date-times (either date system), texts,
// booleans, and the cached values of formulas.
//
// Each reads the whole sheet or throws ExchangeError naming the file, so a caller that reads
// first and writes afterwards never changes anything for a damaged, truncated or hostile file.
#pragma once

#include "exchange/SheetData.h"

#include <QByteArray>
#include <QString>

#include <atomic>

namespace vk {

// A reader given a stop flag looks at it between rows and texts; once another thread sets it,
// the reader gives up with ReadStopped.
using ReadStop = std::atomic<bool>;

// The largest workbook or text file an import reads.
constexpr qint64 kMaxImportFileBytes = 256 * 1024 * 1024;

// An .xlsx workbook held in memory; ExchangeError without a file name (callers add it). A large
// worksheet is read on several threads from parallelFrom bytes on.
constexpr qsizetype kParallelSheetBytes = 4 * 1024 * 1024;
SheetData readXlsxBytes(const QByteArray &bytes, qsizetype parallelFrom = kParallelSheetBytes,
                        const ReadStop *stop = nullptr);
SheetData readXlsxFile(const QString &fileName, const ReadStop *stop = nullptr);
SheetData readXlsFile(const QString &fileName, const ReadStop *stop = nullptr);
// Picks the reader by the file's first bytes (zip or compound document), whatever the name says.
SheetData readWorkbookFile(const QString &fileName, const ReadStop *stop = nullptr);

// True for a spreadsheet number format that shows a date or a time: the built-in ids for dates
// and times, and codes with date or time letters outside quotes, escapes and brackets.
bool isDateNumberFormat(int id, const QString &code);

} // namespace vk
