// The tree beside a module list: the rows of the lookup module of a
// tree-lookup list field, read when the list is built.
#pragma once

#include "modules/ListQuery.h"

class IKQW;
class TFChild;

// Reads the tree rows and shows the tree; a module that is not found leaves
// the list without a tree. sysDb holds the system tables (ids 1 to 99).
void LoadListTree(TFChild &form, IKQW &proxy, const ListTree &tree, const QString &sysDb);

// Reads the tree rows again when the tree shows the list's own module (a
// record of it changed), keeping the tree on the same row number when it still exists.
void ReloadListTree(TFChild &form, IKQW &proxy);
