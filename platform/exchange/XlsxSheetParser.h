// The worksheet part of an .xlsx reader (inside the exchange library): its rows and typed cells.
#pragma once

#include "exchange/SheetData.h"

#include <QStringList>

#include <atomic>
#include <limits>
#include <vector>

class QXmlStreamReader;

namespace vk {

struct XlsxSheetContext {
    bool date1904;
    QString part;                            // for messages
    const QStringList &strings;              // the shared strings
    const std::vector<bool> &dateStyles;     // per cell style: shows a date
    const std::atomic<bool> *stop = nullptr; // looked at before each row
    // The characters the cells' shared texts may take together, each text counted at every use,
    // and the words that name that limit in the refusal.
    qint64 sharedTextBudget = std::numeric_limits<qint64>::max();
    QString budgetBound = {};
};

// Parses the sheet part into sheet. A part of at least parallelFrom bytes is cut at row starts and
// the pieces are read on several threads; whatever a piece cannot read alone (an unnumbered row,
// a cut through a comment ...) sends the whole part through one reader, whose verdict counts.
void parseXlsxSheet(const QByteArray &bytes, const XlsxSheetContext &context, SheetData &sheet, qsizetype parallelFrom);

// ExchangeError naming the part when the reader stopped at an error.
void checkXlsxXml(const QXmlStreamReader &xml, const QString &part);
// The text of the <si> or <is> element just started: its <t> and the <t> of its runs, without
// phonetic runs.
QString readXlsxStringItem(QXmlStreamReader &xml);

} // namespace vk
