// Small datasets shared by the dataset tests.
#pragma once

#include "dataset/DataSet.h"

#include <gtest/gtest.h>

namespace vk::test {

// ID integer (required), NAME string(20), QTY float, CODE string(10), ON boolean, DAY date.
inline void makeItems(DataSet &ds)
{
    ds.createDataSet({{"ID", FieldType::Integer, 0, true},
                      {"NAME", FieldType::String, 20},
                      {"QTY", FieldType::Float},
                      {"CODE", FieldType::String, 10},
                      {"ON", FieldType::Boolean},
                      {"DAY", FieldType::Date}});
    ds.appendRecord({1, "apple", 5.0, "A1", true, QDate(2024, 1, 1)});
    ds.appendRecord({2, "Banana", 0.0, "B2", false, QDate(2024, 2, 1)});
    ds.appendRecord({3, "cherry", 12.5, "A12", true, QDate(2024, 3, 1)});
    ds.appendRecord({4, "date", Variant::null(), Variant::null(), Variant::null(), Variant::null()});
    ds.appendRecord({5, "O'Neil", -2.0, "C", false, QDate(2023, 12, 31)});
    ds.mergeChangeLog();
}

// The values of one field over the visible rows, in order, as text.
inline QStringList column(DataSet &ds, const QString &field)
{
    QStringList out;
    Bookmark keep = ds.bookmark();
    for (ds.first(); !ds.eof(); ds.next())
        out.append(ds.fieldByName(field).asString());
    if (ds.bookmarkValid(keep))
        ds.gotoBookmark(keep);
    return out;
}

} // namespace vk::test
