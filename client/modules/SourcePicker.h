// The modal picker of source rows that bills use: the source module's list
// window in mode 1 (or 2 for a red bill) with row check boxes.
#pragma once

// Installs it for the source picks of client/rules.
void InstallSourcePicker();
