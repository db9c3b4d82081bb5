// Combo, lookup combo and check box editors (see ChoiceEditors.h).
#include "grid/editors/ChoiceEditors.h"

namespace vk {

DbComboBox::DbComboBox(QWidget *parent)
    : QComboBox(parent)
    , DataEditor(this)
{
    connect(this, &QComboBox::activated, this, &DbComboBox::take);
    connect(this, &QComboBox::editTextChanged, this, [this] {
        if (isEditable() && !showing() && hasFocus())
            take();
    });
}

void DbComboBox::setItems(const QStringList &texts, const QStringList &keys)
{
    clear();
    addItems(texts);
    keys_ = keys;
    refresh();
}

void DbComboBox::showPopup()
{
    savedTag_ = controlTag(this);
    setControlTag(this, kDroppedDownTag);
    QComboBox::showPopup();
}

void DbComboBox::hidePopup()
{
    QComboBox::hidePopup();
    if (controlTag(this) == kDroppedDownTag)
        setControlTag(this, savedTag_);
}

void DbComboBox::showValue(const Variant &value)
{
    const QString stored = value.toString();
    const int i = keys_.isEmpty() ? findText(stored) : static_cast<int>(keys_.indexOf(stored));
    if (isEditable()) { // typed text is put back even under the same index
        setCurrentIndex(i);
        if (i < 0)
            setEditText(stored);
    } else if (i != currentIndex()) { // the same one repaints all the same
        setCurrentIndex(i);
    }
}

void DbComboBox::take()
{
    const int i = currentIndex();
    const bool typed = isEditable() && currentText() != itemText(i);
    if (typed)
        writeValue(currentText());
    else if (i >= 0)
        writeValue(i < keys_.size() ? keys_[i] : itemText(i));
}

DbLookupCombo::DbLookupCombo(QWidget *parent)
    : LookupEditor({}, 80, parent)
    , DataEditor(this)
{
    connect(this, &LookupEditor::keyPicked, this, [this](const Variant &key) { writeValue(key); });
    connect(this, &LookupEditor::droppedDown, this, [this](bool open) {
        if (open) {
            savedTag_ = controlTag(this);
            setControlTag(this, kDroppedDownTag);
        } else if (controlTag(this) == kDroppedDownTag) {
            setControlTag(this, savedTag_);
        }
    });
}

void DbLookupCombo::showValue(const Variant &value)
{
    setKey(value);
}

DbCheckBox::DbCheckBox(QWidget *parent)
    : QCheckBox(parent)
    , DataEditor(this)
{
    connect(this, &QCheckBox::clicked, this, [this](bool on) {
        const Field *f = field();
        if (f && f->dataType() == FieldType::Boolean)
            writeValue(on);
        else
            writeValue(on ? checked_ : unchecked_);
    });
}

void DbCheckBox::setValues(const QString &checked, const QString &unchecked)
{
    checked_ = checked;
    unchecked_ = unchecked;
    refresh();
}

void DbCheckBox::showValue(const Variant &value)
{
    const Field *f = field();
    bool on = false;
    if (!value.isNullOrUnassigned())
        on = f && f->dataType() == FieldType::Boolean ? value.toBool()
                                                      : value.toString().compare(checked_, Qt::CaseInsensitive) == 0;
    setChecked(on);
}

} // namespace vk
