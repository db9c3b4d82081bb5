// The kinds of definition fields (FDataType: "Int", "String", … "SelectPrice")
// and what each window builder makes of a kind: the bill header, the bill's
// detail columns, the record window and the MRP window. One table holds it, so
// the builders pick by the same kind; where they differ, the table says so.
#pragma once

#include <QString>

enum class FieldKind {
    Other, // a name no kind has: each builder's fallback below
    Int,
    Price,
    String,
    Guid, // "uniqueidentifier"
    Memo,
    DateTime,
    ComboBox,
    LookUp,
    KeyLookUp,
    TreeLookUp,
    StorLookUp,
    Image,
    Select,
    SelectPrice,
};

// The editor a header or record field gets. A choice is a check box when its
// key list holds "TRUE" (ChecksTrue), a combo box otherwise.
enum class FieldEditor { None, Number, Text, Memo, Date, Choice, Lookup, Tree, Picture };

// The tab a bill header field of FIndex 1000 and above goes to.
enum class HeaderTab { None, Totals, Memo, Picture };

// What a bill detail column of the kind adds to a plain column.
enum class DetailColumn { Plain, Text, Choice, Date };

struct FieldKindInfo {
    FieldKind kind = FieldKind::Other;
    const char *name = "";                      // as the definition tables spell it
    FieldEditor billHeader = FieldEditor::None; // see BillHeaderEditor
    FieldEditor record = FieldEditor::None;
    FieldEditor mrpHeader = FieldEditor::Text;
    HeaderTab billTab = HeaderTab::None;
    DetailColumn billDetail = DetailColumn::Plain;
    bool priceRight = false;        // hidden or locked without the price right (not in the MRP window)
    bool keyLookup = false;         // lists the lookup's own rows, filtered as typed
    bool detailLookup = false;      // a bill detail column gets its lookup dataset
    bool mrpColumnLookup = false;   // an MRP column chooses from its lookup list
    bool mrpStock = false;          // an MRP lookup of KQTY is the stock column
    bool billFormula = false;       // a bill detail formula column (the name in any case)
    bool mrpFormula = false;        // an MRP formula column (the name in any case)
    bool billHiddenDefault = false; // a bill header row without editor still takes its default
    bool mrpHiddenDefault = false;  // likewise in the MRP header
    bool quotedKey = false;         // a link value of the kind is quoted
};

// A definition's type name as the builders read it: the kind of its exact
// spelling (no trimming, case counts: " String" and "string" are Other), the
// kind the name gives in any case, and whether "lookup" stands in it (any case).
struct FieldType {
    const FieldKindInfo *info;
    FieldKind anyCase;
    bool namesLookup;

    const FieldKindInfo *operator->() const { return info; }
    bool is(FieldKind k) const { return info->kind == k; }
    bool billFormula() const;
    bool mrpFormula() const;
};

FieldType FieldTypeOf(const QString &name);
const FieldKindInfo &FieldKindRow(FieldKind kind);

// The bill header's editor: a lookup name with a key list of 3 or more
// characters is a choice; otherwise the kind's.
FieldEditor BillHeaderEditor(const FieldType &type, const QString &comboBoxKey);
// A choice whose key list holds "TRUE" (any case) is a check box.
bool ChecksTrue(const QString &comboBoxKey);
