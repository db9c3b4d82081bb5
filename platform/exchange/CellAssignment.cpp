#include "exchange/CellAssignment.h"

#include "dataset/DataSet.h"
#include "dataset/Field.h"

#include <optional>

namespace vk {

namespace {

// Every shown text of a list with a text display field and its key, read once in the list's
// order, so that the first row showing a text gives its key as a search would.
void indexList(const ExchangeColumn &column, ListKeys &known)
{
    known.read = true;
    const DataSet &list = *column.listDataSet;
    const Field *shown = list.findField(column.listDisplayField);
    const std::vector<Field *> keys = list.fieldList(column.listKeyFields);
    if (!shown || keys.empty() || !isTextFieldType(shown->dataType()))
        return;
    for (int i = 0, n = list.recordCount(); i < n; ++i) {
        const Bookmark row = list.rowAt(i);
        const Variant text = list.valueAt(row, shown->index());
        if (text.isNull() || known.keys.contains(text.toString()))
            continue;
        Variant key;
        if (keys.size() == 1) {
            key = list.valueAt(row, keys[0]->index());
        } else {
            VariantList parts;
            for (const Field *f : keys)
                parts.append(list.valueAt(row, f->index()));
            key = Variant::array(parts);
        }
        known.keys.insert(text.toString(), key);
    }
    known.indexed = true;
}

// The key a drop-down list stores for a shown text; Null when no row shows it.
Variant listKey(const ExchangeColumn &column, const Variant &value, bool stripLineFeeds, ListKeys *known)
{
    Variant shown = value;
    if (stripLineFeeds && value.isString())
        shown = value.toString().remove(u'\n').remove(u'\r');
    if (known && shown.isString()) {
        if (!known->read)
            indexList(column, *known);
        if (known->indexed)
            return known->keys.value(shown.toString(), Variant::null());
    }
    return column.listDataSet->lookup(column.listDisplayField, shown, column.listKeyFields);
}

void storeKeyIn(const std::vector<Field *> &fields, const Variant &key)
{
    if (fields.size() == 1) {
        fields[0]->setValue(key);
        return;
    }
    for (std::size_t i = 0; i < fields.size(); ++i)
        fields[i]->setValue(key.isArray() && static_cast<qsizetype>(i) < key.arrayCount() ? key.at(i)
                                                                                          : Variant::null());
}

void storeKey(DataSet &ds, const QString &keyFieldNames, const Variant &key)
{
    storeKeyIn(ds.fieldList(keyFieldNames), key);
}

// A drop-down column's key fields, found in the dataset once per import when the rules keep them.
void storeListKey(DataSet &ds, const ExchangeColumn &column, const Variant &key, ListKeys *known)
{
    if (!known) {
        storeKey(ds, column.keyFieldNames, key);
        return;
    }
    if (!known->keyFieldsFound) {
        known->keyFields = ds.fieldList(column.keyFieldNames);
        known->keyFieldsFound = true;
    }
    storeKeyIn(known->keyFields, key);
}

bool blank(const Variant &value)
{
    return value.isNullOrUnassigned() || value.toString().trimmed().isEmpty();
}

// A text a list does not show stores no key: the cell is not taken, though its field is emptied.
bool found(const Variant &key, const Variant &value)
{
    return !key.isNullOrUnassigned() || blank(value);
}

void storeValue(Field &field, const Variant &value, bool asText)
{
    // A number or date read into a field that holds no text goes as it is: its text would only be
    // read back into the same value, less exactly.
    if (!asText || ((value.isNumeric() || value.isDateTime()) && !isTextFieldType(field.dataType()))) {
        field.setValue(value);
        return;
    }
    const QString text = value.toString();
    // An empty text clears a field that holds no text, as typing nothing does.
    if (text.isEmpty() && !isTextFieldType(field.dataType()))
        field.clear();
    else
        field.setAsString(text);
}

} // namespace

bool assignCell(DataSet &ds, const ExchangeColumn &column, const Variant &value, const AssignmentRules &rules,
                Field *knownField)
{
    try {
        const bool hasList = column.listDataSet != nullptr;
        std::optional<Variant> scriptKey;
        if (rules.runScript && column.onUpdateData) {
            scriptKey = hasList ? listKey(column, value, rules.stripLineFeeds, rules.listKeys) : value;
            column.onUpdateData(*scriptKey);
        }
        if (hasList) {
            // The key the script was given, when it was read from the list's index by the same text:
            // the index does not follow what the script changes, so a second search finds the same.
            const bool sameKey =
                scriptKey && value.isString() && !rules.stripLineFeeds && rules.listKeys && rules.listKeys->indexed;
            const Variant key = sameKey ? *scriptKey : listKey(column, value, false, rules.listKeys);
            storeListKey(ds, column, key, rules.listKeys);
            return found(key, value);
        }
        Field &field = knownField ? *knownField : ds.fieldByName(column.fieldName);
        if (field.fieldKind() == FieldKind::Lookup) {
            const Variant key =
                field.lookupDataSet()->lookup(field.lookupResultField(), value, field.lookupKeyFields());
            storeKey(ds, field.keyFields(), key);
            return found(key, value);
        }
        if (column.keyList.isEmpty()) {
            storeValue(field, value, rules.asText);
            return true;
        }
        const qsizetype n = column.pickList.indexOf(value.toString());
        if (n >= 0 && n < column.keyList.size()) {
            field.setAsString(column.keyList[n]);
            return true;
        }
        if (!rules.keepOnPickMiss)
            storeValue(field, QString(), true);
        return blank(value);
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace vk
