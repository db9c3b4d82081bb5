// The stock commands of a detail lookup's field script: "GetStorBefore("
// reloads the stock rows net of what the open bill has stored, "SetStorFrom("
// adjusts them by the bill's current lines. Both run once, while the window
// is built.
#pragma once

#include <QString>

struct BillBuildContext;
struct BillFieldDef;
struct DetailTable;
namespace vk {
class DataSet;
}

void RunStockCommands(BillBuildContext &ctx, const BillFieldDef &def, const DetailTable &t, vk::DataSet &list);
