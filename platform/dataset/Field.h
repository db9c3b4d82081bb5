// Field: one column of a dataset as the windows see it: its name and type, display properties,
// the value of the current record, and a change event that can be detached and re-attached.
// Data fields are stored; calculated fields are stored per row and filled by the dataset's
// onCalcFields; lookup fields read another dataset through key fields.
#pragma once

#include "dataset/FieldType.h"

#include <QHash>

#include <functional>

namespace vk {

class DataSet;
class Field;

enum class FieldKind : quint8 { Data, Calculated, Lookup };

// What a window sets on a data field (flags, display, tag, change handler): kept by name when
// the dataset loads rows again, as a field defined once keeps it whatever rows come.
struct FieldSettings {
    QString name;
    bool required = false, readOnly = false, visible = true;
    QString displayLabel, displayFormat;
    int displayWidth = 0, tag = 0;
    std::function<void(Field &)> onChange;
};

class Field {
public:
    using ChangeHandler = std::function<void(Field &)>;
    ~Field();
    Field(const Field &) = delete;
    Field &operator=(const Field &) = delete;

    DataSet &dataSet() const { return *ds_; }
    const QString &fieldName() const { return def_.name; }
    FieldType dataType() const { return def_.type; }
    FieldKind fieldKind() const { return kind_; }
    int index() const { return index_; } // position in the dataset's field list
    int size() const { return def_.size; }
    int precision() const { return def_.precision; }
    const FieldDef &def() const { return def_; }

    bool required() const { return def_.required; }
    void setRequired(bool v) { def_.required = v; }
    bool readOnly() const { return def_.readOnly; }
    void setReadOnly(bool v) { def_.readOnly = v; }
    bool visible() const { return visible_; }
    void setVisible(bool v);
    // The label shown in headers; the field name when none is set.
    QString displayLabel() const { return displayLabel_.isEmpty() ? def_.name : displayLabel_; }
    void setDisplayLabel(const QString &v);
    int displayWidth() const { return displayWidth_ > 0 ? displayWidth_ : defaultDisplayWidth(); }
    void setDisplayWidth(int v) { displayWidth_ = v; }
    // Number formats "#,##0.00" (sections "positive;negative;zero", ";;;" shows nothing) and
    // date formats "yyyy-mm-dd hh:nn:ss".
    const QString &displayFormat() const { return displayFormat_; }
    void setDisplayFormat(const QString &v);
    int tag() const { return tag_; }
    void setTag(int v) { tag_ = v; }
    FieldSettings settings() const;
    void applySettings(const FieldSettings &s);

    // Lookup fields: for the record's keyFields values, the lookupResultField of the row of
    // lookupDataSet whose lookupKeyFields hold the same values.
    DataSet *lookupDataSet() const { return lookupDataSet_; }
    const QString &keyFields() const { return keyFields_; }
    const QString &lookupKeyFields() const { return lookupKeyFields_; }
    const QString &lookupResultField() const { return lookupResultField_; }
    void setLookup(DataSet *lookupDataSet, const QString &keyFields, const QString &lookupKeyFields,
                   const QString &lookupResultField);

    // The value of the current record (of the edit buffer while editing). Null on an empty dataset.
    Variant value() const;
    // Needs the dataset in edit or insert state (or computing a calculated field); the value is
    // converted to the field's type (VariantError when it does not fit). Fires the change event.
    void setValue(const Variant &v);
    // setValue, left out where it would change nothing: the field was set in this edit and holds
    // the value already, held the same way; the views wait for a reset already; no change
    // handler; no detail linked. A fill's line formulas write the same amount on every handler.
    void setValueIfChanged(const Variant &v);
    bool isNull() const { return value().isNullOrUnassigned(); }
    void clear() { setValue(Variant::null()); }
    // The value before the pending changes of this row were made.
    Variant oldValue() const;

    QString asString() const { return value().toString(); }
    void setAsString(const QString &v) { setValue(v); }
    int asInteger() const;
    qint64 asLargeInt() const;
    double asFloat() const;
    bool asBoolean() const;
    Currency asCurrency() const;
    QDateTime asDateTime() const;
    QByteArray asBytes() const;
    // The value as shown: formatted with displayFormat; "" for Null.
    QString displayText() const;

    const ChangeHandler &onChange() const { return onChange_; }
    // An empty handler detaches; keep the old one to re-attach it.
    void setOnChange(ChangeHandler h) { onChange_ = std::move(h); }

private:
    friend class DataSet;
    Field(DataSet *ds, FieldDef def, FieldKind kind, int index, int column)
        : ds_(ds)
        , def_(std::move(def))
        , kind_(kind)
        , index_(index)
        , column_(column)
    {}
    int defaultDisplayWidth() const;

    DataSet *ds_;
    FieldDef def_;
    FieldKind kind_;
    int index_;
    int column_; // store column; -1 for lookup fields
    bool visible_ = true;
    QString displayLabel_;
    int displayWidth_ = 0;
    QString displayFormat_;
    int tag_ = 0;
    DataSet *lookupDataSet_ = nullptr;
    QString keyFields_, lookupKeyFields_, lookupResultField_;
    // Results by key text, valid while the lookup dataset's changeVersion() stays the same.
    mutable QHash<QString, Variant> lookupCache_;
    mutable quint64 lookupVersion_ = ~0ull;
    Variant lookupValue(const VariantList &keys) const;
    ChangeHandler onChange_;
};

// Formats a value with a display format (see Field::displayFormat); the plain text when empty.
QString formatDisplayValue(FieldType type, const Variant &value, const QString &format);

} // namespace vk
