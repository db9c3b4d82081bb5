// GridColumn: what a grid column shows and how it edits, as a window configures it from its
// definitions: the bound field, title ("A|B" stacks titles), width, visibility, alignment,
// display pattern, key/pick lists, a lookup drop-down, the footer, and the attributes windows
// keep per column (script text, formula text, file-path flag, last entered text, tag, colour
// rule, may-show flag).
#pragma once

#include "grid/UpdateData.h"

#include <QList>
#include <QRgb>
#include <QString>
#include <QStringList>
#include <Qt>

namespace vk {

class DataSet;

enum class FooterKind : quint8 {
    None,
    Sum,    // of the visible rows' values
    Count,  // rows whose value is not Null
    Avg,    // sum / count
    Custom, // footerText, set by the window (see DataGrid::setFooterText)
};

// A drop-down list of another dataset's rows: the user picks a row, the column's field (or
// dataField) takes the row's keyField value and the cell shows its resultField. The list shows
// listFields ("CODE;NAME") and narrows while the user types.
// A column of the drop-down list with its own width and background.
struct DropDownColumn {
    QString field;
    int width = 0;
    QRgb color = 0; // 0: the list's own background
};

struct ColumnLookup {
    DataSet *list = nullptr;
    QString keyField;
    QString listFields;  // empty: keyField and resultField
    QString resultField; // empty: the key itself is shown
    QString dataField;   // empty: the column's field
    // When set, the list shows these columns in place of listFields.
    QList<DropDownColumn> dropDownColumns;
    int dropDownWidth = 0; // 0: as wide as the list's columns need (3 to 5 column widths)

    bool isSet() const { return list != nullptr && !keyField.isEmpty(); }
};

struct GridColumn {
    QString fieldName;
    QString title; // empty: the field's display label
    int width = 80;
    bool visible = true;
    Qt::Alignment alignment = {}; // none: numbers right, the rest left
    QString displayFormat;        // empty: the field's
    bool readOnly = false;

    // Stored keys and the texts shown for them, in step; the editor offers the texts.
    QStringList keyList;
    QStringList pickList;
    ColumnLookup lookup;
    bool titleFilter = false; // a drop-down in the title filters the rows by this column

    FooterKind footer = FooterKind::None;
    QString footerFormat; // empty: the column's display pattern
    QString footerText;   // Custom footers; literal text after a total otherwise not shown

    QString script;  // field script text; "DateTime" edits the column as a date
    QString formula; // formula text
    bool filePath = false;
    QString lastText; // the text last entered in the column
    int tag = 0;
    QString colorRule;           // the user's cell colour rule text, kept as stored
    bool mayShow = true;         // the user may see the column (the display settings offer it)
    UpdateDataHook onUpdateData; // told of an entered value before the grid stores it

    GridColumn() = default;
    explicit GridColumn(QString field, QString caption = {}, int w = 80)
        : fieldName(std::move(field))
        , title(std::move(caption))
        , width(w)
    {}

    bool editsAsDate() const { return script.compare(u"DateTime", Qt::CaseInsensitive) == 0; }
    bool hasKeyList() const { return !pickList.isEmpty(); }
    // The pick-list text for a stored key; the key itself when it is not listed.
    QString pickTextFor(const QString &key) const;
    // The key stored for a pick-list text; the text itself when it is not listed.
    QString keyFor(const QString &pickText) const;
    // The title split into its stacked parts ("Amount|Tax" -> {"Amount", "Tax"}).
    QStringList titleParts(const QString &fallback) const;
};

} // namespace vk
