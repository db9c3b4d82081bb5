// The MRP window builder: the header editors of the bill's MRP module laid out
// in rows, the detail datasets of the MRP record loaded and linked to the
// header, the columns of the requirement and result grids with their lookups
// and formulas, and the user's stored column layout.
#pragma once

#include <QString>

class MrpForm;
class TKQW;
namespace vk {
class DataSet;
}

// The definition query of the MRP module whose FID is given.
QString MrpDefinitionSql(const QString &mrpModuleFid);

// The link condition of a detail table: " and "-joined pairs of index field = master
// value, text types quoted; the first " and" removed (a blank stays in front).
QString MrpLinkCondition(const QString &indexFields, const QString &masterFields, const vk::DataSet &master,
                         const vk::DataSet &definitions);

// Builds the window over its loaded Cds1. Failures of server calls raise to the caller.
void InitMRPForm(MrpForm &form, TKQW &proxy, const QString &mrpModuleFid, const QString &billKey);
