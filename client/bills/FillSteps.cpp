// Shared steps of the bill window's long fills (see FillSteps.h).
#include "bills/FillSteps.h"

#include "bills/UBill.h"

#include "connection/Delay.h"
#include "dataset/Field.h"
#include "grid/DataGrid.h"
#include "grid/GridColumns.h"

#include <QPointer>

namespace fill {

void Step(TFBILL &bill, int row, int count)
{
    // Delay(1) pumps messages and may destroy the window, so the guard is checked before Closed()
    // touches it.
    const QPointer<TFBILL> alive(&bill);
    bill.LongUpStep(row, count);
    Delay(1);
    if (!alive || bill.Closed())
        throw vk::AbortError();
    bill.Panel4->repaint();
}

bool FireColumn(TFBILL &bill, vk::DataGrid *grid, const QString &field, const vk::Variant &value)
{
    if (!grid)
        return false;
    const int column = grid->columns().indexOfField(field);
    if (column < 0)
        return false;
    QString text = value.isNullOrUnassigned() ? QString() : value.toString();
    vk::Variant v = value;
    bool useText = false, handled = false;
    // The handler works on local copies; only CallColumnUpdate's own result comes back.
    return bill.CallColumnUpdate(*grid, column, text, v, useText, handled);
}

vk::Variant RowValues(const vk::DataSet &ds, const QStringList &fields)
{
    // One field gives its bare value; several give an array in list order, and an empty list gives
    // an empty array.
    if (fields.size() == 1)
        return ds.fieldByName(fields.front()).value();
    vk::VariantList values;
    for (const QString &f : fields)
        values << ds.fieldByName(f).value();
    return vk::Variant::array(values);
}

QStringList Names(const QString &list)
{
    QStringList out;
    // Items are trimmed: " A / /B" gives A and B.
    for (const QString &name : list.split(QLatin1Char('/')))
        if (!name.trimmed().isEmpty())
            out << name.trimmed();
    return out;
}

bool Editing(const vk::DataSet &ds)
{
    return ds.state() == vk::DataSetState::Edit || ds.state() == vk::DataSetState::Insert;
}

// Begin and end pair only when on; the guarded pointer lets the destructor skip the end once the
// window is gone.
Batch::Batch(TFBILL &bill, bool on, bool fillPostsLines)
    : bill_(&bill)
    , on_(on)
{
    if (on_)
        bill.BeginFillBatch(fillPostsLines);
}

Batch::~Batch()
{
    if (on_ && bill_)
        bill_->EndFillBatch();
}

void EditRow(vk::DataSet &ds)
{
    if (!Editing(ds))
        ds.edit();
}

} // namespace fill
