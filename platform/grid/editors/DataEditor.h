// Data-aware editors: controls bound to a field of a dataset. Each shows the current record's
// value and writes the user's value back (the dataset goes into edit state; posting is left to
// the window or to the cursor moving on). One small class per kind of field, all with the same
// two duties; this file holds what they share:
//  - the binding (DataEditor), told of every change of the dataset;
//  - the properties windows set on every control: the script text "UpdateDataStr" and "Tag"
//    (dynamic properties, so a window can treat its controls alike); a combo whose list is
//    dropped down carries Tag 999 until it closes;
//  - pick requests: F7 or a double click on an editor asks the window (PickRequests::of) to
//    offer a pick list.
#pragma once

#include "dataset/DataSet.h"
#include "grid/UpdateData.h"

#include <QObject>
#include <QPointer>

class QWidget;

namespace vk {

inline constexpr int kDroppedDownTag = 999;

QString updateDataStr(const QObject *control);
void setUpdateDataStr(QObject *control, const QString &script);
int controlTag(const QObject *control);
void setControlTag(QObject *control, int tag);

// The window's pick requests: one hub per window, found (or made) by PickRequests::of.
class PickRequests : public QObject {
    Q_OBJECT
public:
    static PickRequests *of(QWidget *window);
    // Makes F7 and double clicks on the control ask for a pick.
    static void enable(QWidget *control);

signals:
    void requested(QWidget *control);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};

class DataEditor {
public:
    explicit DataEditor(QWidget *self);
    virtual ~DataEditor();
    DataEditor(const DataEditor &) = delete;
    DataEditor &operator=(const DataEditor &) = delete;

    // Binds the control to a field (by name, ignoring case); nullptr unbinds. The dataset must
    // outlive the control or be unbound first.
    void setDataField(DataSet *ds, const QString &fieldName);
    DataSet *dataSet() const { return ds_; }
    const QString &fieldName() const { return fieldName_; }
    Field *field() const;
    // The reason the last value was refused ("" when it was taken).
    const QString &lastError() const { return lastError_; }
    // Shows the current record's value again.
    void refresh();
    // Told of every value the user enters before it is stored (see UpdateData.h).
    void setUpdateDataHook(UpdateDataHook hook) { updateData_ = std::move(hook); }

protected:
    // Shows a value (Null when there is no record or no field).
    virtual void showValue(const Variant &value) = 0;
    // True while the user is typing into it: a change elsewhere in the row does not overwrite it.
    virtual bool userEditing() const { return false; }
    // Writes the user's value: edit state, then the field. False (with lastError) when refused.
    bool writeValue(const Variant &value);
    bool showing() const { return showing_; }

private:
    class Link;
    friend class Link;
    void changed(DataSetObserver::Change change);
    Variant currentValue() const;

    QWidget *self_;
    std::unique_ptr<Link> link_;
    DataSet *ds_ = nullptr;
    QString fieldName_;
    // The bound field as last found: every change of the row asks for it.
    mutable Field *field_ = nullptr;
    mutable quint64 fieldsGeneration_ = 0;
    QString lastError_;
    UpdateDataHook updateData_;
    Variant shown_;            // the value shown last: a change elsewhere in the row leaves it alone
    int appliedReadOnly_ = -1; // the field's read-only state the enabled state was last set by
    bool hasShown_ = false;
    bool showing_ = false;
    bool writing_ = false;
};

} // namespace vk
