// The stock commands of a detail lookup's field script: "GetStorBefore("
// reloads the stock rows net of what the open bill has stored, "SetStorFrom("
// adjusts them by the bill's current lines. Both run once, while the window
// is built.
#pragma once

#include <QString>
#include <QStringList>

struct BillBuildContext;
struct BillFieldDef;
struct DetailTable;
namespace vk {
class DataSet;
}

// The statement of "GetStorBefore(": args is the command's argument text
// (ended by ","), stockTable the lookup's table, stockFields the lookup
// dataset's fields in order, billTable the table of the summed slot and
// billKey the header's key. Several update fields keep a row when any of
// them is not zero.
QString StorBeforeSql(const QString &args, const QString &stockTable, const QStringList &stockFields,
                      const QString &billTable, const QString &billKey);

// Adjusts the lookup rows by the detail rows: for every detail row whose key
// the lookup holds, the lookup's shown value := its value followed by the
// formula tail, in which ":" + field stands for the row's value (in
// brackets, C-locale, 0 when null). Raises on an unknown field.
void ApplyStorFrom(vk::DataSet &list, const vk::DataSet &details, const QString &lookupFieldName,
                   const QString &displayField, const QString &tail);

// Runs the commands of the row's script on its lookup dataset.
void RunStockCommands(BillBuildContext &ctx, const BillFieldDef &def, const DetailTable &t, vk::DataSet &list);
