// Where the detail lines hand over to the formulas: the footer formulas of a
// grid after a line was deleted. The formulas bring the work; until then the
// footer totals the grid keeps itself stand.
#include "bills/UBill.h"

void TFBILL::FooterFormulasAfterDelete(vk::DataSet &) {}
