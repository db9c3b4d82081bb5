// A field a formula names, found by name once per field list: the same few names are asked on
// every line of a fill, and a lookup by name folds and hashes the name each time.
#pragma once

#include <QString>

namespace vk {
class DataSet;
class Field;
} // namespace vk

// ds.findField(name), kept while ds's field list stands (its generation is never reused, so a
// field of a dataset gone or rebuilt is never handed out).
vk::Field *FieldByName(const vk::DataSet &ds, const QString &name);
