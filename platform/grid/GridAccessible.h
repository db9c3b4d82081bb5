// How a data grid shows to assistive tools: a table of titles, row headers and cells as Qt's own
// table shows one, with what Qt's leaves out: each row's check box (named, ticked or not, ticked
// by its action) inside the row's header, and the open cell editor inside the cell it edits.
#pragma once

namespace vk {

class DataGrid;

// Installs the grids' accessible interfaces, and the trees' (a tree may edit through a grid's
// editors); once is enough, more is harmless.
void installGridAccessibility();
// Tells assistive tools that a row's tick changed.
void announceRowCheck(DataGrid *grid, int row);

} // namespace vk
