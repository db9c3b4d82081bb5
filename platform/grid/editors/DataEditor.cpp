// What the data-aware editors share (see DataEditor.h).
#include "grid/editors/DataEditor.h"

#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

namespace vk {

namespace {
const char *const kUpdateDataStr = "UpdateDataStr";
const char *const kTag = "Tag";
}

QString updateDataStr(const QObject *control)
{
    return control->property(kUpdateDataStr).toString();
}
void setUpdateDataStr(QObject *control, const QString &script)
{
    control->setProperty(kUpdateDataStr, script);
}
int controlTag(const QObject *control)
{
    return control->property(kTag).toInt();
}
void setControlTag(QObject *control, int tag)
{
    control->setProperty(kTag, tag);
}

PickRequests *PickRequests::of(QWidget *window)
{
    window = window->window();
    auto *hub = window->findChild<PickRequests *>(QString(), Qt::FindDirectChildrenOnly);
    return hub ? hub : new PickRequests(window);
}

void PickRequests::enable(QWidget *control)
{
    // One filter per application serves every control; it asks the control's window at the time.
    static PickRequests *filter = new PickRequests(nullptr);
    control->installEventFilter(filter);
}

bool PickRequests::eventFilter(QObject *watched, QEvent *event)
{
    const bool pick = (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F7) ||
                      event->type() == QEvent::MouseButtonDblClick;
    if (pick)
        if (auto *w = qobject_cast<QWidget *>(watched)) {
            emit of(w)->requested(w);
            return true;
        }
    return false;
}

class DataEditor::Link : public DataSetObserver {
public:
    explicit Link(DataEditor *owner)
        : owner_(owner)
    {}
    void dataSetChanged(DataSet &, Change change, int) override { owner_->changed(change); }
    void dataSetDestroyed(DataSet &) override
    {
        owner_->ds_ = nullptr;
        owner_->field_ = nullptr;
        owner_->fieldsGeneration_ = 0;
        owner_->refresh();
    }

private:
    DataEditor *owner_;
};

DataEditor::DataEditor(QWidget *self)
    : self_(self)
    , link_(std::make_unique<Link>(this))
{
    setUpdateDataStr(self, QString());
    setControlTag(self, 0);
    PickRequests::enable(self);
}

DataEditor::~DataEditor()
{
    if (ds_)
        ds_->removeObserver(link_.get());
}

void DataEditor::setDataField(DataSet *ds, const QString &fieldName)
{
    if (ds_)
        ds_->removeObserver(link_.get());
    ds_ = ds;
    fieldName_ = fieldName;
    field_ = nullptr;
    fieldsGeneration_ = 0;
    if (ds_)
        ds_->addObserver(link_.get());
    refresh();
}

Field *DataEditor::field() const
{
    if (!ds_ || !ds_->active())
        return nullptr;
    // A name the dataset lacks is remembered too (generation 0 is never handed out).
    if (fieldsGeneration_ != ds_->fieldsGeneration()) {
        field_ = ds_->findField(fieldName_);
        fieldsGeneration_ = ds_->fieldsGeneration();
    }
    return field_;
}

Variant DataEditor::currentValue() const
{
    Field *f = field();
    if (f && (!ds_->isEmpty() || ds_->state() == DataSetState::Insert)) {
        try {
            return f->value();
        } catch (const std::exception &) {
            // a value that cannot be read shows empty
        }
    }
    return Variant::null();
}

void DataEditor::refresh()
{
    Field *f = field();
    const Variant v = currentValue();
    shown_ = v;
    hasShown_ = true;
    showing_ = true;
    showValue(v);
    showing_ = false;
    // Only a change of the field's read-only state moves the enabled state: a window's own lock
    // (the user's rights) outlives the posts and reloads that refresh the editor.
    const bool readOnly = f && f->readOnly();
    if (appliedReadOnly_ != int(readOnly)) {
        appliedReadOnly_ = int(readOnly);
        self_->setEnabled(!readOnly);
    }
}

void DataEditor::changed(DataSetObserver::Change change)
{
    using C = DataSetObserver::Change;
    if (writing_)
        return; // our own value coming back
    switch (change) {
    case C::RowChanged: {
        // Another field of the row changed: a header of many editors redraws only the one.
        if (userEditing())
            return;
        if (hasShown_) {
            // Only calculated and lookup fields follow the others.
            const Field *set = ds_->fieldBeingSet();
            const Field *f = field();
            if ((set && set != f && (!f || f->fieldKind() == FieldKind::Data)) || currentValue() == shown_)
                return;
        }
        refresh();
        break;
    }
    case C::StateChanged:
        if (userEditing())
            return;
        [[fallthrough]];
    case C::Reset:
        // A load or a post tells the current row next: the editor shows it once, then.
        if (ds_->currentChangeFollows())
            return;
        refresh();
        break;
    case C::CurrentChanged: refresh(); break;
    default: break;
    }
}

bool DataEditor::writeValue(const Variant &entered)
{
    Field *f = field();
    if (!f || showing_)
        return false;
    Variant value = entered;
    if (updateData_) {
        UpdateData u{entered.isNullOrUnassigned() ? QString() : entered.toString(), entered};
        updateData_(u);
        if (u.handled || !field()) {
            refresh();
            return false;
        }
        value = u.useText ? Variant(u.text) : u.value;
        f = field();
    }
    writing_ = true;
    try {
        if (ds_->state() != DataSetState::Edit && ds_->state() != DataSetState::Insert)
            ds_->edit();
        f->setValue(value);
        lastError_.clear();
    } catch (const AbortError &) {
        lastError_.clear();
        writing_ = false;
        refresh();
        return false;
    } catch (const std::exception &e) {
        lastError_ = QString::fromUtf8(e.what());
        writing_ = false;
        refresh();
        return false;
    }
    writing_ = false;
    return true;
}

} // namespace vk
