// Text-file imports into a grid's dataset.
#include "exchange/GridImport.h"

#include "dataset/DataSet.h"
#include "exchange/CellAssignment.h"
#include "exchange/ExchangeError.h"
#include "exchange/ImportRows.h"

namespace vk {

int importTextRows(const TextImportData &data, DataSet &ds, const ExchangeColumns &columns, bool specFile,
                   const ProgressLine &progress, ImportReport *report)
{
    DataSet *master = ds.masterSource();
    if (specFile && !data.masterValues.isEmpty()) {
        // Checked before anything is stored, so a wrong layout changes nothing.
        if (!master || (master->state() != DataSetState::Edit && master->state() != DataSetState::Insert))
            throw ExchangeError(QStringLiteral("the upper record is not being edited"));
        for (const auto &[field, text] : data.masterValues)
            if (!master->findField(field))
                throw ExchangeError(QStringLiteral("the upper record has no field %1").arg(field));
    }
    QList<qsizetype> source;
    for (const ExchangeColumn &c : columns) {
        const Field *f = ds.findField(c.fieldName);
        const bool writable = !c.readOnly && !(f && f->readOnly());
        source << (writable ? import_rows::indexOfCaption(data.names, c.caption) : -1);
    }
    if (specFile)
        for (const auto &[field, text] : data.masterValues)
            master->fieldByName(field).setAsString(text);
    const AssignmentRules rules{.runScript = true, .asText = specFile, .keepOnPickMiss = false};
    for (qsizetype r = 0; r < data.rows.size(); ++r) {
        if (progress)
            progress(specFile ? data.lineNumbers[r] : static_cast<int>(r) + 1, -1);
        ds.append();
        RefusedCells rowRefused;
        for (qsizetype i = 0; i < columns.size(); ++i)
            if (source[i] >= 0 && source[i] < data.rows[r].size() &&
                !assignCell(ds, columns[i], data.rows[r][source[i]], rules))
                import_rows::noteRefused(&rowRefused, data.lineNumbers.value(r), columns[i], data.rows[r][source[i]]);
        import_rows::postRecord(ds, report, data.lineNumbers.value(r), rowRefused);
    }
    return static_cast<int>(data.rows.size());
}

} // namespace vk
