// The bill window's column update-data handlers by name, for callers that
// enter a value in the user's place (the copy of a bill).
#include "bills/UBill.h"

void TFBILL::SetColumnHandler(const QString &name, ColumnHandler handler)
{
    columnHandlers_.insert(name, std::move(handler));
}

bool TFBILL::RunColumnHandler(const QString &name, vk::DataGrid &grid, const QString &field, const QString &text,
                              const vk::Variant &value)
{
    const ColumnHandler handler = columnHandlers_.value(name);
    if (!handler)
        return false;
    handler(grid, field, text, value);
    return true;
}
