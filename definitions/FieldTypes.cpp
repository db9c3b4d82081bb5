#include "definitions/FieldTypes.h"

namespace zelvo::defs {

const QList<FieldTypeRule> &FieldTypeRules()
{
    using C = ColumnKind;
    using V = ConditionKind;
    static const QList<FieldTypeRule> rules{
        {QStringLiteral("Int"), C::Number, C::Number, V::Number, false},
        {QStringLiteral("String"), C::String, C::String, V::Pattern, false},
        {QStringLiteral("DateTime"), C::Named, C::Named, V::Exact, false},
        // A key lookup stores the key's text.
        {QStringLiteral("KeyLookUp"), C::Lookup, C::Memo, V::Exact, false},
        {QStringLiteral("LookUP"), C::Lookup, C::None, V::Pattern, false},
        {QStringLiteral("ComboBox"), C::ComboBox, C::ComboBox, V::Pattern, false},
        {QStringLiteral("Image"), C::Named, C::Named, V::Exact, false},
        {QStringLiteral("Memo"), C::Memo, C::Memo, V::Exact, false},
        {QStringLiteral("uniqueidentifier"), C::Named, C::Named, V::Exact, false},
        {QStringLiteral("TreeLookUP"), C::Lookup, C::None, V::Exact, false},
        {QStringLiteral("Select"), C::None, C::None, V::Exact, true},
        {QStringLiteral("Price"), C::Number, C::Number, V::Number, false},
        {QStringLiteral("StorLookUP"), C::None, C::None, V::Exact, false},
        {QStringLiteral("SelectPrice"), C::None, C::None, V::Number, true},
    };
    return rules;
}

const FieldTypeRule *FieldTypeRuleOf(const QString &dataType)
{
    const int i = DataTypeIndex(dataType);
    return i < 0 ? nullptr : &FieldTypeRules()[i];
}

const QStringList &DataTypes()
{
    static const QStringList names = [] {
        QStringList out;
        for (const FieldTypeRule &r : FieldTypeRules())
            out << r.name;
        return out;
    }();
    return names;
}

int DataTypeIndex(const QString &dataType)
{
    const QStringList &types = DataTypes();
    for (int i = 0; i < types.size(); ++i)
        if (types[i].compare(dataType, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace zelvo::defs
