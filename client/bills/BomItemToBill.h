// Bill-of-material fills: the child rows of a table (a bill of material's components, or
// any table of child rows) read for an entered value and merged into a detail dataset by
// a key field, copied numbers and key-list values run through their columns' handlers.
#pragma once

#include "windowparts/FieldScript.h"

#include <QString>

struct HeaderRun;
struct ColumnRun;

// The header lookup combo's form: conditions from "dataset.field" sources.
fieldscript::Step BomItemToBillHeader(HeaderRun &run, const QString &params);
// The key-lookup column's form: an item without "." is the entered value of the column.
fieldscript::Step BomItemToBillColumn(ColumnRun &run, const QString &params);

// The statement of a fill: the new key, the GetFileds columns ("/" for ",", "//" for "/"),
// the conditions (a null source compares with the sentinel key) and the order.
struct BomCondition {
    QString column;
    QString text;
    bool null = false;
};
QString BomItemSql(const QString &params, const QList<BomCondition> &conditions);
