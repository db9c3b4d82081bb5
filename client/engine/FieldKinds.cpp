// The table of field kinds (see FieldKinds.h).
#include "engine/FieldKinds.h"

#include <array>

namespace {

using K = FieldKind;
using E = FieldEditor;

// Where the builders part on purpose:
// - "Price" is a number in the record window as in the bill header (shown in its format), but
//   text in the MRP header, which has a number editor for "Int" only.
// - The MRP header gives every kind without an editor of its own a text editor, unknown names
//   too; the bill header and the record window give those the caption label only.
// - "uniqueidentifier" is text in the record and MRP windows, a hidden key in the bill header.
// - "Image" is a picture in the record window, on the bill's picture tab from FIndex 1000
//   on (a caption only below), text in the MRP header.
// - Formulas: the bill's columns take "Int" and "Price", the MRP's "Int" only.
// - Rows without an editor: the bill header fills "Int" and "uniqueidentifier" defaults, the MRP
//   header "Int" ones (the record window fills every row's).
// clang-format off
const std::array<FieldKindInfo, 15> Kinds{{
    {.kind = K::Other},
    {.kind = K::Int, .name = "Int", .billHeader = E::Number, .record = E::Number, .mrpHeader = E::Number,
     .billTab = HeaderTab::Totals, .billFormula = true, .mrpFormula = true, .billHiddenDefault = true,
     .mrpHiddenDefault = true},
    {.kind = K::Price, .name = "Price", .billHeader = E::Number, .record = E::Number,
     .billTab = HeaderTab::Totals, .priceRight = true, .billFormula = true},
    {.kind = K::String, .name = "String", .billHeader = E::Text, .record = E::Text,
     .billDetail = DetailColumn::Text, .quotedKey = true},
    {.kind = K::Guid, .name = "uniqueidentifier", .record = E::Text, .billHiddenDefault = true, .quotedKey = true},
    {.kind = K::Memo, .name = "Memo", .billHeader = E::Memo, .record = E::Memo, .mrpHeader = E::Memo,
     .billTab = HeaderTab::Memo},
    {.kind = K::DateTime, .name = "DateTime", .billHeader = E::Date, .record = E::Date, .mrpHeader = E::Date,
     .billDetail = DetailColumn::Date, .quotedKey = true},
    {.kind = K::ComboBox, .name = "ComboBox", .billHeader = E::Choice, .record = E::Choice, .mrpHeader = E::Choice,
     .billDetail = DetailColumn::Choice, .quotedKey = true},
    {.kind = K::LookUp, .name = "LookUP", .billHeader = E::Lookup, .record = E::Lookup, .mrpHeader = E::Lookup,
     .detailLookup = true, .mrpColumnLookup = true, .mrpStock = true, .quotedKey = true},
    {.kind = K::KeyLookUp, .name = "KeyLookUp", .billHeader = E::Lookup, .record = E::Lookup, .mrpHeader = E::Lookup,
     .keyLookup = true, .detailLookup = true, .mrpColumnLookup = true},
    {.kind = K::TreeLookUp, .name = "TreeLookUP", .billHeader = E::Tree, .record = E::Tree, .mrpHeader = E::Tree},
    {.kind = K::StorLookUp, .name = "StorLookUP", .detailLookup = true},
    {.kind = K::Image, .name = "Image", .record = E::Picture, .billTab = HeaderTab::Picture},
    {.kind = K::Select, .name = "Select"},
    {.kind = K::SelectPrice, .name = "SelectPrice"},
}};
// clang-format on

const FieldKindInfo *Match(const QString &name, Qt::CaseSensitivity cs)
{
    for (const FieldKindInfo &k : Kinds)
        if (k.kind != K::Other && name.compare(QLatin1String(k.name), cs) == 0)
            return &k;
    return &Kinds[0];
}

} // namespace

const FieldKindInfo &FieldKindRow(FieldKind kind)
{
    for (const FieldKindInfo &k : Kinds)
        if (k.kind == kind)
            return k;
    return Kinds[0];
}

FieldType FieldTypeOf(const QString &name)
{
    return {Match(name, Qt::CaseSensitive), Match(name, Qt::CaseInsensitive)->kind,
            name.contains(QLatin1String("lookup"), Qt::CaseInsensitive)};
}

bool FieldType::billFormula() const
{
    return FieldKindRow(anyCase).billFormula;
}

bool FieldType::mrpFormula() const
{
    return FieldKindRow(anyCase).mrpFormula;
}

FieldEditor BillHeaderEditor(const FieldType &type, const QString &comboBoxKey)
{
    return type.namesLookup && comboBoxKey.size() >= 3 ? FieldEditor::Choice : type->billHeader;
}

bool ChecksTrue(const QString &comboBoxKey)
{
    return comboBoxKey.contains(QLatin1String("TRUE"), Qt::CaseInsensitive);
}
