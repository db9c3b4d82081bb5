// Workbook imports into a grid's dataset.
#include "exchange/GridImport.h"

#include "dataset/DataSet.h"
#include "exchange/CellAssignment.h"
#include "exchange/ImportRows.h"

namespace vk {

using import_rows::editing;
using import_rows::indexOfCaption;
using import_rows::postRecord;
using import_rows::writable;

namespace {

// Entry 0 of the title list: no caption can be this.
const QString kNoCaption = QStringLiteral("\x01\x01");

// Entry n: the text of sheet cell (1, n), one column beyond the last used one. Blanks typed
// around a title are no part of it: "数量 " still names the quantity column.
QStringList titleList(const SheetData &sheet)
{
    QStringList list{kNoCaption};
    for (int n = 1; n <= sheet.columnCount() + 1; ++n)
        list << sheet.text(1, n).trimmed();
    return list;
}

} // namespace

int importSheetRows(const SheetData &sheet, DataSet &ds, const ExchangeColumns &columns, const ProgressLine &progress,
                    ImportReport *report)
{
    QStringList list = titleList(sheet);
    bool hasTitles = false;
    for (const ExchangeColumn &c : columns)
        hasTitles = hasTitles || list.contains(c.caption, Qt::CaseInsensitive);
    int firstRow = 2;
    if (!hasTitles) {
        firstRow = 1;
        qsizetype g = 0;
        for (qsizetype k = 1; k < list.size(); ++k) {
            while (g < columns.size() && !writable(ds, columns[g]))
                ++g;
            if (g < columns.size())
                list[k] = columns[g++].caption;
        }
    }
    // Which sheet column feeds each grid column (0 for none).
    QList<qsizetype> source;
    for (const ExchangeColumn &c : columns)
        source << (writable(ds, c) ? std::max<qsizetype>(indexOfCaption(list, c.caption), 0) : 0);
    std::vector<ListKeys> listKeys(columns.size());
    std::vector<AssignmentRules> rules;
    std::vector<Field *> fields;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        rules.push_back({.runScript = true, .asText = true, .keepOnPickMiss = false, .listKeys = &listKeys[i]});
        fields.push_back(ds.findField(columns[i].fieldName));
    }
    int appended = 0;
    for (int r = firstRow; r <= sheet.rowCount(); ++r) {
        if (progress)
            progress(r - 1, sheet.rowCount() - 1);
        // A blank row left between the lines of a sheet is no line: appended, it would be an
        // empty line saved, or refused for its required fields and end the import there.
        if (sheet.rowBlank(r))
            continue;
        ds.append();
        RefusedCells rowRefused;
        for (qsizetype i = 0; i < columns.size(); ++i) {
            if (source[i] <= 0)
                continue;
            const Variant &value = sheet.cell(r, static_cast<int>(source[i]));
            if (!assignCell(ds, columns[i], value, rules[i], fields[i]))
                import_rows::noteRefused(&rowRefused, r, columns[i], value);
        }
        postRecord(ds, report, r, rowRefused);
        ++appended;
    }
    return appended;
}

int importSheetEdits(const SheetData &sheet, const QString &keyField, const QString &editableFields, DataSet &ds,
                     const ExchangeColumns &columns, const ProgressLine &progress, ImportReport *report)
{
    const ExchangeColumn *keyColumn = nullptr;
    for (const ExchangeColumn &c : columns)
        if (!keyColumn && c.fieldName.compare(keyField, Qt::CaseInsensitive) == 0)
            keyColumn = &c;
    if (!keyColumn)
        return -1;
    const QStringList list = titleList(sheet);
    const qsizetype keyColumnIndex = list.lastIndexOf(keyColumn->caption);
    QList<qsizetype> source;
    for (const ExchangeColumn &c : columns) {
        const bool listed = editableFields.contains(u'/' + c.fieldName + u'/');
        // The key column found the record by the value it holds: written again it changes nothing,
        // except a drop-down column's, whose key no shown text stands for, and which it emptied.
        const bool key = &c == keyColumn;
        source << ((writable(ds, c) || listed) && !key ? std::max<qsizetype>(indexOfCaption(list, c.caption), 0) : 0);
    }
    const FieldType keyType = ds.fieldByName(keyField).dataType();
    const AssignmentRules rules{.runScript = true, .asText = false, .keepOnPickMiss = false};
    int changed = 0;
    for (int r = 2; r <= sheet.rowCount() && keyColumnIndex > 0; ++r) {
        Variant key;
        try {
            key = coerceToFieldType(keyType, sheet.cell(r, static_cast<int>(keyColumnIndex)));
        } catch (const std::exception &) {
            continue; // a key the field cannot hold matches no record
        }
        if (key.isNullOrUnassigned() || !ds.locate(keyField, key))
            continue;
        if (progress)
            progress(r - 1, sheet.rowCount() - 1);
        ds.edit();
        RefusedCells rowRefused;
        for (qsizetype i = 0; i < columns.size(); ++i) {
            if (source[i] <= 0)
                continue;
            const Variant &value = sheet.cell(r, static_cast<int>(source[i]));
            if (!assignCell(ds, columns[i], value, rules))
                import_rows::noteRefused(&rowRefused, r, columns[i], value);
        }
        postRecord(ds, report, r, rowRefused);
        ++changed;
    }
    return changed;
}

} // namespace vk
