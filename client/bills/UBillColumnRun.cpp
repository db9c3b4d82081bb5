// The bill window's column update-data handlers by name, for callers that
// enter a value in the user's place (the copy of a bill).
#include "bills/UBill.h"

#include "grid/DataGrid.h"
#include "grid/GridColumns.h"
#include "grid/UpdateData.h"

void TFBILL::SetColumnHandler(const QString &name, ColumnHandler handler)
{
    columnHandlers_.insert(name, std::move(handler));
}

bool TFBILL::RunColumnHandler(const QString &name, vk::DataGrid &grid, const QString &field, const QString &text,
                              const vk::Variant &value)
{
    if (const ColumnHandler handler = columnHandlers_.value(name)) {
        handler(grid, field, text, value);
        return true;
    }
    using Builtin = void (TFBILL::*)(vk::DataGrid &, int, vk::UpdateData &);
    static const QMap<QString, Builtin> builtins{
        {QStringLiteral("ColumnUpdateData"), &TFBILL::ColumnUpdateData},
        {QStringLiteral("ColumnComboBoxUpdateData"), &TFBILL::ColumnComboBoxUpdateData},
    };
    const Builtin builtin = builtins.value(name);
    const int column = grid.columns().indexOfField(field);
    if (!builtin || column < 0)
        return false;
    vk::UpdateData data;
    data.text = text;
    data.value = value;
    (this->*builtin)(grid, column, data);
    return true;
}
