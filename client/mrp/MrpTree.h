// The MRP window's requirement tree: the requirement grid's rows by their "keys"/"pans"
// links, every node open.
#pragma once

#include "grid/GridTree.h"

using MrpTreeModel = vk::GridTreeModel;

class MrpTreeView : public vk::GridTreeView {
public:
    explicit MrpTreeView(vk::DataGrid &grid, QWidget *parent = nullptr)
        : vk::GridTreeView(grid, QStringLiteral("keys"), QStringLiteral("pans"), true, parent)
    {}
};
