// A two-level workbook imported into a bill: its upper records and their lines.
#pragma once

#include "exchange/ExchangeColumn.h"
#include "exchange/SheetData.h"

namespace vk {

class DataSet;

// Row 1 marks each sheet column "MAS" (the upper record) or not (the lines), row 2 holds the
// captions, data from row 3; a new value in sheet column 1 posts the upper record and starts the
// next one. The upper record is left in insert or edit state for the window to save.
void importSheetBill(const SheetData &sheet, DataSet &master, const ExchangeColumns &masterColumns, DataSet &detail,
                     const ExchangeColumns &detailColumns);

} // namespace vk
