// Stock commands of detail lookups (see BillStockLookups.h).
#include "engine/BillStockLookups.h"

#include "engine/BillBuilders.h"
#include "engine/BillFieldDef.h"
#include "engine/BillLookups.h"

void RunStockCommands(BillBuildContext &, const BillFieldDef &, const DetailTable &, vk::DataSet &) {}
