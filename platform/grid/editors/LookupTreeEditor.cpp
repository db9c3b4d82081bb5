// The data-aware drop-down tree (see LookupTreeEditor.h).
#include "grid/editors/LookupTreeEditor.h"

#include <QKeyEvent>

namespace vk {

DbLookupTree::DbLookupTree(QWidget *parent)
    : LookupTreeEdit(parent)
    , DataEditor(this)
{
    connect(this, &LookupTreeEdit::keyPicked, this, [this](const Variant &key) {
        if (!readOnly_)
            writeValue(key);
    });
}

void DbLookupTree::setReadOnly(bool readOnly)
{
    readOnly_ = readOnly;
    if (readOnly)
        closeDropDown();
}

void DbLookupTree::showValue(const Variant &value)
{
    setKey(value);
}

void DbLookupTree::keyPressEvent(QKeyEvent *e)
{
    // Tab and the window's own keys pass; nothing opens or picks.
    if (readOnly_ && e->key() != Qt::Key_Tab && e->key() != Qt::Key_Backtab) {
        e->ignore();
        return;
    }
    LookupTreeEdit::keyPressEvent(e);
}

void DbLookupTree::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (readOnly_) {
        QLineEdit::mouseDoubleClickEvent(e);
        return;
    }
    LookupTreeEdit::mouseDoubleClickEvent(e);
}

} // namespace vk
