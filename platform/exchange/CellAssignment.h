// The one way imports store a value read from a file into a grid column's field: the column's
// field script first, then a drop-down list's key, a lookup field's key, the value itself, or the
// key of a pick-list text. A failure stays with the one cell.
#pragma once

#include "exchange/ExchangeColumn.h"

#include <QHash>

#include <vector>

namespace vk {

class DataSet;
class Field;

struct AssignmentRules {
    bool runScript = true;       // call the column's onUpdateData first
    bool asText = true;          // store the value's text (else the value itself)
    bool keepOnPickMiss = false; // a text not in the pick list: keep the field (else empty it)
    bool stripLineFeeds = false; // line feeds out of the text before the drop-down lookup
    // The column's drop-down keys by shown text, kept across the rows of one import: the list
    // stays as it is meanwhile, and a search of it per cell is most of an import's time.
    struct ListKeys *listKeys = nullptr;
};

struct ListKeys {
    bool read = false;            // the list was looked at
    bool indexed = false;         // every shown text of the list is in keys
    QHash<QString, Variant> keys; // shown text -> key (of the first row that shows it)
    // The target's fields that take the key, found once (the import's dataset keeps its fields).
    bool keyFieldsFound = false;
    std::vector<Field *> keyFields;
};

// Stores value into column's field of ds's current record (in edit or insert state). False when
// the cell could not be stored (an unknown text, a value the field refuses ...).
// field: the column's field when the caller has looked it up already.
bool assignCell(DataSet &ds, const ExchangeColumn &column, const Variant &value, const AssignmentRules &rules,
                Field *field = nullptr);

} // namespace vk
