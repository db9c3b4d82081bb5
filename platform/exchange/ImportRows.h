// Small pieces the sheet and text imports share.
#pragma once

#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "exchange/ExchangeColumn.h"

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

// Posts the record an import filled; a record the dataset refuses is dropped and the error goes on
// to the caller, so the dataset is never left half-edited.
inline void postRecord(DataSet &ds)
{
    try {
        ds.post();
    } catch (...) {
        ds.cancel();
        throw;
    }
}

} // namespace vk::import_rows
