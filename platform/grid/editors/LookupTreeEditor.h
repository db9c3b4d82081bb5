// A data-aware drop-down tree: the user picks a row of a lookup dataset whose rows name their
// parent by key, and the editor writes the row's key into its field and shows its display field.
#pragma once

#include "grid/TreeList.h"
#include "grid/editors/DataEditor.h"

namespace vk {

class DbLookupTree : public LookupTreeEdit, public DataEditor {
    Q_OBJECT
public:
    explicit DbLookupTree(QWidget *parent = nullptr);
    // A read-only tree shows its value and opens no list. (The text itself is never typed.)
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return readOnly_; }

protected:
    void showValue(const Variant &value) override;
    void keyPressEvent(QKeyEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;

private:
    bool readOnly_ = false;
};

} // namespace vk
