// The layout of the bill window's detail grids after the build: size-set
// titles from the second detail's rows, and the user's saved layout.
#pragma once

class BillForm;
namespace vk {
class DataSet;
}

// Columns of the size fields named by Cdss2's FSetSizeID rows take the size
// in their title (after the part up to the first "|") and become editable.
void ApplySizeSets(BillForm &form, vk::DataSet &cds);
// Applies the user's GridSeting rows: order, shown columns (never a column
// the user may not see), colour rules and widths of shown columns. Unknown
// grids and field indexes are skipped.
void SetGridIndex(BillForm &form);
