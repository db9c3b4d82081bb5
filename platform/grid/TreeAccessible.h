// How a tree view shows to assistive tools: a table of titles and cells as Qt's own tree shows
// one (rows in the order they are shown, children under open parents only), with the open
// in-place editor inside the cell it edits, which Qt's leaves out.
#pragma once

#include <QModelIndex>

class QWidget;

namespace vk {

// A tree's delegate that tells which editor is open on a cell.
class InPlaceEditors {
public:
    virtual ~InPlaceEditors() = default;
    // The editor open on the tree's cell, or null.
    virtual QWidget *editorAt(const QModelIndex &index) const = 0;
};

// Installs the trees' accessible interface; once is enough, more is harmless.
void installTreeAccessibility();

} // namespace vk
