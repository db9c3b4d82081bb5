// The column of a detail definition row: its field or lookup, extras,
// footer, titles, edit rights, handlers and the user's width.
#pragma once

struct BillBuildContext;
struct BillFieldDef;
struct DetailTable;
namespace vk {
class DataSet;
}

// Adds the row's column to the table's grid; returns the column's width.
// gridReadOnly stays true while every column so far is locked.
int AddDetailColumn(BillBuildContext &ctx, const BillFieldDef &def, const DetailTable &t, vk::DataSet *list,
                    bool &gridReadOnly);
