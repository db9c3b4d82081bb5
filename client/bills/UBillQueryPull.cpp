// The query pull of a bar-code editor: not provided yet.
#include "bills/UBill.h"

void TFBILL::QueryPull(QWidget &)
{
}
