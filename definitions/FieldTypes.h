// The field types of module definitions ("Int", "String", … "SelectPrice")
// and what each one means where the definitions become SQL: the column a
// field of the type gets in its table, the column it gives when a lookup
// stores it, and how a filter condition writes a value of it. One table holds
// it all, so the table generator and the list filters never disagree.
#pragma once

#include <QString>
#include <QStringList>

namespace zelvo::defs {

// The column of a field.
enum class ColumnKind {
    None,     // computed or read elsewhere: no column
    Number,   // [int], [Decimal](18,n) or [Float] by the display format
    String,   // [nvarchar](FLong), or [varbinary](FLong) for the format "*"
    Memo,     // [nvarchar](FLong)
    Named,    // a column of the type's own name ([DateTime], [Image], [uniqueidentifier])
    ComboBox, // by the key lines: [Int], [bit] or [nvarchar](FLong)
    Lookup,   // the type of the field the lookup stores
};

// A value in a filter condition on a field of the type.
enum class ConditionKind {
    Number,  // checked, unquoted
    Pattern, // quoted; "like" compares by pattern
    Exact,   // quoted; "like" compares for equality
};

struct FieldTypeRule {
    QString name;
    ColumnKind column;
    ColumnKind asLookupTarget; // the column of a field whose lookup ends on one of this type
    ConditionKind condition;
    bool computed; // an expression, never stored
};

// The fourteen field types in the designer's order ("Int" first).
const QList<FieldTypeRule> &FieldTypeRules();
// The rule of a type, without regard to case; nullptr when unknown.
const FieldTypeRule *FieldTypeRuleOf(const QString &dataType);

// The type names in the designer's order.
const QStringList &DataTypes();
// The position of a field type in DataTypes(), without regard to case; -1 when unknown.
int DataTypeIndex(const QString &dataType);

} // namespace zelvo::defs
