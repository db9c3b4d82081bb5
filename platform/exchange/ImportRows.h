// Small pieces the sheet and text imports share.
#pragma once

#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "exchange/ExchangeColumn.h"
#include "exchange/GridImport.h"

#include <QRegularExpression>
#include <QStringList>

namespace vk::import_rows {

// Where a caption stands in a list of titles, letter case aside; -1 when it does not.
inline qsizetype indexOfCaption(const QStringList &list, const QString &caption)
{
    return list.indexOf(QRegularExpression(QRegularExpression::anchoredPattern(QRegularExpression::escape(caption)),
                                           QRegularExpression::CaseInsensitiveOption));
}

inline bool editing(const DataSet &ds)
{
    return ds.state() == DataSetState::Edit || ds.state() == DataSetState::Insert;
}

// Whether an import may write the column's field.
inline bool writable(const DataSet &ds, const ExchangeColumn &c)
{
    if (c.readOnly)
        return false;
    const Field *f = ds.findField(c.fieldName);
    return !f || !f->readOnly();
}

// Notes a value assignCell did not take.
inline void noteRefused(RefusedCells *refused, int row, const ExchangeColumn &c, const Variant &value)
{
    if (refused)
        refused->append({row, c.caption, value.toString()});
}

// Posts the record an import filled; a record the dataset refuses is dropped and the error goes on
// to the caller, so the dataset is never left half-edited. The values its row left out count only
// once it stands: a dropped row is told as the one the import stopped at.
inline void postRecord(DataSet &ds, ImportReport *report = nullptr, int row = 0, const RefusedCells &rowRefused = {})
{
    try {
        ds.post();
    } catch (...) {
        ds.cancel();
        if (report)
            report->stoppedAt = row;
        throw;
    }
    if (report)
        report->refused += rowRefused;
}

} // namespace vk::import_rows
